// The weapon step of an open attack window (see move_weapon_fire.h).

#include "ai/combat/moves/move_weapon_fire.h"

#include "ai/combat/targets/combat_own_targets.h"
#include "ai/combat/moves/move_script.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/combat_state.h"
#include "ai/framework/combat/combat_state_internal.h"
#include "ai/framework/combat/combo_move_data.h"
#include "ai/framework/combat/cpu_combat_inode.h"
#include "ai/weapons/ai_fire_weapon.h"
#include "ai/weapons/ai_weapon_inode.h"
#include "ai/weapons/ai_weapon_interfaces.h"
#include "ai/weapons/ai_weapon_services.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"

using namespace combat_detail;

namespace {

// The controller's hit results, which a shot does not keep.
constexpr uint32_t controller_hit_results = 0x20 | 0x80 | 0x100;

// Ties a shot kind to the script callback asked about it and to the two core parameters the
// script's target and point are read back from.
struct shot_setup {
  int32_t kind;
  combat_callback::index callback;
  const char* target_param;
  const char* position_param;
};

constexpr shot_setup gun_shot{combat_shot_kind::gun, combat_callback::set_gun_fire_info, "COMBAT_GUN_FIRE_TARGET",
                              "COMBAT_GUN_FIRE_POS"};
constexpr shot_setup rocket_shot{combat_shot_kind::rocket, combat_callback::set_rocket_fire_info,
                                 "COMBAT_ROCKET_FIRE_TARGET", "COMBAT_ROCKET_FIRE_POS"};
constexpr shot_setup grenade_shot{combat_shot_kind::grenade, combat_callback::set_grenade_fire_info,
                                  "COMBAT_GRENADE_FIRE_TARGET", "COMBAT_GRENADE_FIRE_POS"};

// Row 2 of the world matrix is the forward axis; an entity without a matrix gives +Z.
vector3d forward_of(const entity_base* e) {
  if (e == nullptr || e->world_po == nullptr) return vector3d(0.0f, 0.0f, 1.0f);
  return vector3d(e->world_po->m[2][0], e->world_po->m[2][1], e->world_po->m[2][2]);
}

}  // namespace

// Returns true when a ready weapon's hold-fire branch is reached, even if the other weapon fired
// in the same call. The early exit below returns false and leaves the hit results as they were.
bool combat_state::fire_move_weapons(const combo_move_data* m, als_inode*, cpu_combat_inode* controller,
                                     bool window_started) {
  // Runs ahead of the null checks, so it is reached even when the move is null.
  if (window_started) draw_pending_weapons(m);
  actor* self = get_actor();
  // The weapon module is behaviour-module kind 32: without one no actor has
  // weapons.
  if (self == nullptr || m == nullptr || ai_weapon_inode_of(self) == nullptr) return false;
  const combat_weapon_item* items[2] = {nullptr, nullptr};
  if (weapon_pair != nullptr) {
    items[0] = ai_weapon_combat_item(self, weapon_pair->weapon_to_use.value);
    items[1] = ai_weapon_combat_item(self, weapon_pair->weapon_to_use_2.value);
  }

  // Handles that no longer resolve are passed over; with none left the target stays 0.
  uint32_t first_target = 0;
  for (entity_handle h : own_targets(*this))
    if (resolve(h) != nullptr) {
      first_target = h;
      break;
    }

  bool hold = false;
  bool shot_made = false;
  // With alternation on, just the slot matching alternate_weapon_index is considered; otherwise
  // both are, slot 0 first.
  const bool alternating = m->flag(combo_move_flags::alternate_weapons);
  for (int32_t i = 0; i < 2; ++i) {
    if (alternating && i != alternate_weapon_index) continue;
    const combat_weapon_item* item = items[i];
    entity_base* weapon = item != nullptr ? resolve(item->weapon) : nullptr;
    if (weapon == nullptr || item->ready == 0) continue;
    const bool burst = m->flag(combo_move_flags::fire_burst[i]);
    const shot_setup* shot = nullptr;
    // The flags are tested in order, so gun wins over rocket, rocket over grenade, and hold
    // applies when none of them is set.
    if (m->flag(combo_move_flags::fire_gun[i])) {
      if (!weapon_has_gun(weapon)) continue;
      // The window's first call ignores the cool-down; later calls fire again once it has run down
      // to zero.
      if (!window_started && weapon_gun_cool_down(weapon) > 0.0f) continue;
      shot = &gun_shot;
    } else if (m->flag(combo_move_flags::fire_rocket[i]) || m->flag(combo_move_flags::fire_grenade[i])) {
      shot = m->flag(combo_move_flags::fire_rocket[i]) ? &rocket_shot : &grenade_shot;
      // Thrown shots go out once per window. Leaving before shot_made is set keeps a weapon that
      // cannot throw from advancing the alternation.
      if (!weapon_has_thrown(weapon) || !window_started) continue;
      shot_made = true;
    } else if (m->flag(combo_move_flags::hold_fire[i])) {
      hold = true;
      continue;
    } else {
      // No shot flag means a plain shot, made without asking the script.
      if (!window_started) continue;
      shot_made = true;
      fire_weapon(self, weapon->handle, item->shot_kind, burst, first_target, combat_no_fire_position);
    }
    if (shot != nullptr) {
      uint32_t target = first_target;
      vector3d point = combat_no_fire_position;
      float answer = 0.0f;
      move_script_call(this, shot->callback)
          .number(static_cast<float>(i))
          .entity(resolve(first_target))
          .vector(forward_of(weapon))
          .targets()
          .values()
          .run_for_number(&answer);
      ai_core* core = get_ai_core();
      // The script answers with a number, so above 0.5 counts as yes. The default passed for the
      // target is then 0, not first_target.
      if (answer > 0.5f && core != nullptr) {
        core->params.get_entity(&target, string_hash(shot->target_param).value, 0, nullptr);
        core->params.get_vector3d(&point, string_hash(shot->position_param).value, &combat_no_fire_position,
                                  nullptr);
      }
      fire_weapon(self, weapon->handle, shot->kind, burst, target, point);
    }
    // Reached just after a shot; the continues above skip it, so a holding or cooling weapon stays
    // drawn.
    if (m->flag(combo_move_flags::holster_after_fire[i])) ai_weapon_holster_combat_item(self, item);
  }
  // Flipped after the loop: going from 0 to 1 inside it would let slot 1 match as well and fire
  // both weapons in one call.
  if (shot_made && alternating) alternate_weapon_index = alternate_weapon_index == 0 ? 1 : 0;
  // A hold keeps the dodged, blocked and missed results for later calls; otherwise they are
  // cleared here, even if nothing was fired.
  if (!hold) {
    attack_dodged = 0;
    attack_blocked = 0;
    attack_missed = 0;
    if (controller != nullptr) controller->state_word &= ~controller_hit_results;
  }
  return hold;
}
