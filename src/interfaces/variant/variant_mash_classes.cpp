/*
 * Makes one mash_bind_class call per class, with no table behind it: a further interface class
 * needs its own include and its own line here.
 */
#include "interfaces/variant/variant_mash_classes.h"

#include "interfaces/card_interface.h"
#include "interfaces/morph/morph_interface.h"
#include "interfaces/towing_interface.h"
#include "interfaces/variant/variant_interface.h"
#include "resources/classes/mash_class_glue.h"

void bind_variant_mash_classes() {
  mash_bind_class<variant_interface>();
  mash_bind_class<simple_variant_interface>();
  mash_bind_class<card_interface>();
  mash_bind_class<morph_interface>();
  mash_bind_class<towing_interface>();
}
