/*
 * Forwards an expression key to the owner's morph interface, which is looked up and not created
 * here.
 */
#include "app/anim_links/als_expression_link.h"

#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "interfaces/morph/morph_interface.h"

void als_play_expression(actor* owner, resource_key key) {
  if (owner == nullptr) return;
  generic_interface* gi = interface_table_get(owner->interfaces, interface_type_morph);
  // The empty key is passed on too, because it ends the playing expression.
  if (gi != nullptr) static_cast<morph_interface*>(gi)->set_expression_anim(key);
}
