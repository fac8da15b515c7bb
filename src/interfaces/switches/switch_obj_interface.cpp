/*
 * Holds a switch's starting values, enabled and web targetable, and decides whether a given user
 * may flick it. The on-demand function supplies its interface table with a factory for such a
 * default switch.
 */
#include "interfaces/switches/switch_obj_interface.h"

#include "entity/interface_tables/entity_interface_table.h"

#include "core/strings/string_hash.h"
#include "entity/model/entity_base.h"

switch_obj_interface::switch_obj_interface()
    : ai_link(nullptr),
      words_16{},
      flick_animation(string_hash("HIT_SWITCH").value),
      state(0),
      last_user(0),
      radius_mod(2.5f),
      switch_flags(flag_enabled | flag_web_targetable) {}

bool switch_obj_interface::can_be_used_by(const entity_base* user) const {
  if ((switch_flags & flag_enabled) == 0) return false;
  // Refusal needs both bits: 0x29 stops here, while 0x21 and 0x28 go on to the hero test.
  if ((switch_flags & (flag_single_use | flag_no_use)) == (flag_single_use | flag_no_use)) return false;
  if (user == nullptr || (switch_flags & flag_ignore_hero) == 0) return true;
  return (user->flags2 & entity_base::flags2_hero) == 0;
}

switch_obj_interface* create_switch_obj_interface_on_demand(entity_base* e) {
  return static_cast<switch_obj_interface*>(interface_table_get_or_create(
      e, interface_type_switch_obj, []() -> generic_interface* { return new switch_obj_interface(); }));
}
