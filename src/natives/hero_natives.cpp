/*
 * Gives scripts one native that hands a number to the game hero's player interface. The call takes
 * its argument off the stack first and then looks the hero up afresh, so no hero pointer is kept
 * between calls.
 */
#include "natives/hero_natives.h"

#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "interfaces/effects/ise_effect_services.h"
#include "interfaces/player/player_interface.h"
#include "script/library/script_native_frame.h"
#include "script/vm/script_library.h"

namespace {

constexpr uint32_t n = script_slot_bytes;

// The game's hero's player interface, or null: no hero, or a hero without
// interface 11.
player_interface* hero_player() {
  entity_base* hero = ise_game().hero();
  // The table is asked before the fetch because the static_cast below checks nothing itself.
  if (hero == nullptr || !interface_table_has_player(hero)) return nullptr;
  return static_cast<player_interface*>(entity_get_interface(hero, interface_type_player));
}

// (fraction): the hero's upgrades as the story's progress gives them.
class slf__quellan_set_rpg_progress__num__t final : public script_library_function {
 public:
  explicit slf__quellan_set_rpg_progress__num__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, n);
    if (at == nullptr) return true;
    // The number goes on unclamped, so 1.5 or -1.0 arrives as the script gave it.
    if (player_interface* pi = hero_player()) pi->set_rpg_progress(script_native_num(at, 0));
    return true;
  }
};

const script_core_native all[] = {
    script_native_entry<slf__quellan_set_rpg_progress__num__t>("slf__quellan_set_rpg_progress__num__t"),
};

}  // namespace

std::span<const script_core_native> hero_natives() { return all; }
