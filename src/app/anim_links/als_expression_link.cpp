#include "app/anim_links/als_expression_link.h"

#include "anim/als/machine/als_expression.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "interfaces/morph/morph_interface.h"

namespace {

void play_expression(actor* owner, resource_key key) {
  if (owner == nullptr) return;
  generic_interface* gi = interface_table_get(owner->interfaces, interface_type_morph);
  if (gi != nullptr) static_cast<morph_interface*>(gi)->set_expression_anim(key);
}

}  // namespace

void install_als_expression_services() {
  als_expression_services s{};
  s.set_expression_anim = play_expression;
  als_expressions.install(s);
}

void remove_als_expression_services() { als_expressions.reset(); }
