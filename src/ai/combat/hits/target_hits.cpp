// One hit of a combat move on one target, in a fixed order: the attacker/
// victim pair, the victim's protection, the script's veto, the window's
// primary target, the dodge, the block, the hit pause and dilation, the
// damage (the engine's or the script's), effects, the victim's brain and the
// velocities of both.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ai/combat/hits/ai_attack_pairs.h"
#include "ai/combat/hits/attack_hit.h"
#include "ai/combat/moves/move_camera.h"
#include "ai/combat/hits/attack_hit_effects.h"
#include "ai/combat/moves/move_script.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/combat_state.h"
#include "ai/framework/combat/combat_state_internal.h"
#include "ai/framework/combat/combo_move_data.h"
#include "ai/framework/combat/cpu_combat_inode.h"
#include "ai/locomotion/als_inode.h"
#include "ai/teams/ai_team_relations.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/als_variable_names.h"
#include "core/locks/recursive_lock.h"
#include "core/math/scalar/saturating_trunc.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"
#include "interfaces/base/team_numbers.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "interfaces/time_interface.h"

using namespace combat_detail;

static_assert(sizeof(void*) == 4, "hit_target's words carry pointers");

namespace {

// Victim damage flags the hit reads and writes.
constexpr uint32_t damage_flag_protected_from_combat = 0x10000000;
constexpr uint32_t damage_flag_hero_only = 0x40000000;
constexpr uint32_t damage_flag_hit_in_combat = 0x8000000;
// The victim's second entity flag word: not to be hit by combat moves.
constexpr uint32_t flags2_no_combat_hits = 0x4000;
// Attempts at the attacker/victim pair before the hit gives up.
constexpr int pair_attempts = 10;
// Teams numbered 0-19; 20 is none.
// The combat brain's state word after a hit.
constexpr uint32_t brain_window_bit = 0x20;
constexpr uint32_t brain_hit_bit = 0x80;
// What a "HIT_PAUSE" without its own value lasts.
constexpr float default_hit_pause = 0.15f;
// The slow-down of a hit-dilation mark that names no level of its own.
constexpr time_dilation_record default_hit_dilation{0.15f, 0.125f, 0.0f, 0.0f, 0.0f};
// The type codes of a mark's value.
constexpr uint32_t event_value_float = 2;
constexpr uint32_t event_value_int = 4;

template <typename T>
T* from_word(uint32_t w) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(w));
}

cpu_combat_inode* as_brain(info_node* n) {
  return n != nullptr && n->is_a(cpu_combat_inode::mash_class_hash) ? static_cast<cpu_combat_inode*>(n) : nullptr;
}

string_hash move_hash(const combo_move_data* m, const char* name, const char* fallback) {
  const uint32_t f = string_hash(fallback).value;
  uint32_t v = f;
  if (m != nullptr) m->params().get_hash(&v, string_hash(name).value, f, nullptr);
  return string_hash(v != 0 ? v : f);
}

vector3d velocity_with_pending(physical_interface* ph) {
  vector3d v(0.0f, 0.0f, 0.0f);
  if (ph == nullptr) return v;
  ph->get_velocity(v);
  return vector3d_add(v, ph->pending_velocity_change);
}

// The larger in magnitude of two components; b on a tie.
float larger_magnitude(float a, float b) { return std::fabs(a) > std::fabs(b) ? a : b; }

// The attacker/victim pair as this hit holds it: released only while held,
// so a re-acquire that failed is never given back.
struct held_pair {
  ai_core* attacker = nullptr;
  ai_core* victim = nullptr;
  bool held = false;

  bool acquire() {
    held = ai_attack_pair_acquire_retry(attacker, victim, pair_attempts, nullptr);
    return held;
  }
  void release() {
    if (!held) return;
    ai_attack_pair_release(attacker, victim);
    held = false;
  }
};

// One of the window's hit marks on the combat layer: whether the current
// state's animation has it, whether it has been reached (or passed) and the
// value the mark carries (type 0: none).
struct hit_mark {
  bool present = false;
  bool reached = false;
  als::event_value value{0, 0};

  bool carries_float() const { return value.type == event_value_float; }
  bool carries_int() const { return value.type == event_value_int; }
  float as_float() const {
    float f = 0.0f;
    std::memcpy(&f, &value.value, sizeof f);
    return f;
  }
  int32_t as_int() const { return static_cast<int32_t>(value.value); }
};

hit_mark read_hit_mark(als_inode* als, int32_t layer, const char* name) {
  hit_mark m;
  if (als == nullptr) return m;
  bool found = false;
  const float ahead = als->get_state_event_time(string_hash(name).value, layer, -1.0f, &found, 0, &m.value);
  m.present = found;
  m.reached = found && ahead <= 0.0f;
  return m;
}

}  // namespace

bool combat_state::reorder_primary_target(entity_base* target, const combo_move_data* m) {
  const uint32_t handle = target->handle;
  recursive_lock_guard guard(combat_lock());
  if (target_list == nullptr) return false;
  if (array_count(target_list) == 0) {
    array_push_word(target_list, handle);
  } else {
    if (m->flag(combo_move_flags::continues_self_sync[0]) || array_word(target_list, 0) == handle) return false;
    std::vector<uint32_t> order{handle};
    for (uint32_t i = 0; i < array_count(target_list); ++i)
      if (array_word(target_list, i) != handle) order.push_back(array_word(target_list, i));
    const int32_t max_targets = m->params().get_int(string_hash("max_targets").value, 1, nullptr);
    if (static_cast<int64_t>(order.size()) > max_targets) order.pop_back();
    array_clear(target_list);
    for (uint32_t h : order) array_push_word(target_list, h);
  }
  return true;
}

bool combat_state::hit_target(entity_base* target, const combo_move_data* m, uint32_t als_word, uint32_t cpu_word,
                              uint32_t point_word) {
  als_inode* als = from_word<als_inode>(als_word);
  cpu_combat_inode* controller = as_brain(from_word<info_node>(cpu_word));
  const vector3d* hit_point = from_word<vector3d>(point_word);
  const int32_t layer = get_combat_layer();
  actor* self = get_actor();
  ai_core* victim_ai = target != nullptr && target->is_actor() ? ai_core_of(target) : nullptr;
  attack_missed = 1;

  held_pair pair{get_ai_core(), victim_ai, false};
  const bool paired = pair.attacker != nullptr && victim_ai != nullptr;
  if (paired && !pair.acquire()) return false;

  damage_interface* d = target != nullptr ? damage_interface_of(target) : nullptr;
  const bool valid = target != nullptr && target != self && d != nullptr &&
                     (d->flags & damage_flag_protected_from_combat) == 0 &&
                     ((self != nullptr && self->is_hero()) || (d->flags & damage_flag_hero_only) == 0) &&
                     (target->flags2 & flags2_no_combat_hits) == 0;
  // Damage and kind are asked also of a target that cannot be hit: a
  // script's callbacks see every candidate.
  static const string_hash damage_name("damage");
  const int32_t damage = m != nullptr && m->flag(combo_move_flags::damage_from_param)
                             ? m->params().get_int(damage_name.value, 0, nullptr)
                             : get_damage(m, target);
  const int32_t damage_type = get_damage_type(m, target);
  vector3d blast(0.0f, 0.0f, 0.0f);
  if (target != nullptr) get_blast_vector(&blast, m, target->handle);

  bool result = false;
  bool dodged = false;
  if (valid) {
    float allow = 1.0f;
    move_script_call(this, combat_callback::allow_target_hit).entity(target).targets().values().run_for_number(&allow);
    if (allow > 0.0001f) result = true;
  }
  if (result) {
    if (hit_entities != nullptr && hit_entities->empty()) {
      // The primary target's animation variables follow it (outside the
      // combat lock the reorder holds).
      if (m != nullptr && m->flag(combo_move_flags::force_first_target_hit_as_primary_target) &&
          reorder_primary_target(target, m) && als != nullptr)
        update_als_primary_target_params(als, target);
      if (als != nullptr) als->set_float_param(als_var::COMBAT_FIRST_TARGET_HIT_THIS_FRAME, 1.0f, 0);
    }
    if (hit_entities != nullptr && (m == nullptr || !m->flag(combo_move_flags::repeat_hits)))
      hit_entities->push_back(target->handle);
    // TODO(hero): the hero's record of hit entities (record_hero_hits).

    dodged = try_target_dodge(target, chain_size, m, 0, 0, 4, controller);
    result = !dodged;
    if (dodged) {
      if (als != nullptr) als->set_float_param(als_var::COMBAT_ATTACK_DODGED, 1.0f, 0);
      if (m != nullptr) {
        const vector3d at = position_of(target);
        play_move_sound(m, target, move_hash(m, "dodged_sound_group", "dodge"), &at,
                        callbacks[combat_callback::spawn_dodged_sound], 0);
      }
    } else {
      if (m != nullptr && m->flag(combo_move_flags::self_sync_end_before_apply_only)) {
        // The sync's end locks the partners' AI itself: the pair is let go
        // around it. Without the pair again the hit ends here.
        const bool had_pair = pair.held;
        pair.release();
        end_self_sync(false);
        if (had_pair && !pair.acquire()) return false;
      }
      if (m != nullptr && m->flag(combo_move_flags::target_sync_end_before_apply_only)) end_target_sync(false);
      attack_connected = 1;
      attack_missed = 0;
      const als::state_machine* machine = als != nullptr ? als->get_layer_machine(layer) : nullptr;
      const quat3_record* ground_react = state_hit_react(machine, false, target);
      const quat3_record* air_react = state_hit_react(machine, true, target);
      const bool blocked = try_target_block(target, chain_size, m, ground_react, 0, 0, 4, controller);
      attack_blocked = blocked ? 1 : 0;
      if (ai_core* mine = get_ai_core()) mine->flags |= core_flag_attack_connected;

      const hit_mark pause = read_hit_mark(als, layer, "HIT_PAUSE");
      if (pause.reached && self != nullptr) {
        const float duration = pause.carries_float() ? pause.as_float() : default_hit_pause;
        if (self->anim_controller != nullptr)
          self->anim_controller->set_hit_pause(machine != nullptr ? machine->get_anim_time() : 0.0f, duration);
        if (ai_core* mine = get_ai_core()) mine->play_hit_pause_effect();
      }
      struct scope_mark {
        const char* name;
        int32_t scope;
      };
      static constexpr scope_mark marks[] = {{"HIT_DILATION", hit_dilation_scope::fighter},
                                             {"HIT_DILATION_TARGET", hit_dilation_scope::targets},
                                             {"HIT_DILATION_WORLD", hit_dilation_scope::world}};
      for (const scope_mark& sm : marks) {
        const hit_mark hm = read_hit_mark(als, layer, sm.name);
        if (!hm.present) continue;
        if (hm.reached && delay_hit_dilation == 0) {
          // A mark carrying an integer names its level; any other slows by
          // the plain record.
          if (hm.carries_int()) {
            apply_hit_dilation(hm.as_int(), sm.scope);
          } else {
            set_scope_time_dilation(*this, sm.scope, default_hit_dilation);
          }
          if (ai_core* mine = get_ai_core()) mine->play_hit_pause_effect();
        } else {
          // The mark's own event applies it when the animation gets there.
          hit_dilation_allowed = 1;
        }
      }
      if (als != nullptr) {
        als->set_float_param(als_var::COMBAT_HIT_TARGET, 1.0f, 0);
        als->set_float_param(als_var::COMBAT_ATTACK_CONNECTED, 1.0f, 0);
        als->set_float_param(als_var::COMBAT_ATTACK_MISSED, 0.0f, 0);
        als->set_float_param(als_var::COMBAT_ATTACK_DODGED, 0.0f, 0);
        als->set_float_param(als_var::COMBAT_ATTACK_BLOCKED, blocked ? 1.0f : 0.0f, 0);
      }

      int32_t dealt = 0;
      if (!blocked) {
        set_move_value(39, static_cast<float>(damage));
        set_move_value(40, static_cast<float>(damage_type));
        float scripted = static_cast<float>(damage);
        move_script_call call(this, combat_callback::hit_target);
        if (call) {
          // The script owns the damage: nothing is applied here.
          call.entity(target).targets().values().run_for_number(&scripted);
          dealt = saturating_trunc(scripted + 0.5f);
        } else {
          const uint32_t my_team = ai_core_get_team(get_ai_core());
          const uint32_t their_team = ai_core_get_team(victim_ai);
          const bool spared = m != nullptr && m->flag(combo_move_flags::spare_liked_teams) && victim_ai != nullptr &&
                              my_team != no_team && their_team != no_team && ai_team_likes(my_team, their_team);
          if (!spared) dealt = deal_damage(self, target, m, damage, damage_type, blast, ground_react, air_react);
        }
        if (m != nullptr && m->flag(1, 10) && (d->flags & damage_flag_in_combat) != 0)
          d->flags |= damage_flag_hit_in_combat;
        ai_team_raise_gauge_a(get_ai_core(), 1.0f);
        if (victim_ai != nullptr) ai_team_raise_gauge_b(victim_ai, 1.0f);
      }
      set_move_value(39, static_cast<float>(dealt));

      const vector3d at = hit_point != nullptr ? *hit_point : position_of(target);
      if (m != nullptr) play_hit_fx(m, self, target, &at, dealt, blocked);
      if (blocked) {
        move_script_call(this, combat_callback::spawn_blocked_fx).entity(target).vector(at).values().run();
      } else {
        play_attack_hit_effects(self, target, als, at);
      }
      if (!blocked)
        if (cpu_combat_inode* brain = ai_cpu_combat_of(victim_ai)) brain->on_hit_received(self, m, 0, 0, 4, dealt);
      if (controller != nullptr) {
        controller->state_word = (controller->state_word & ~brain_window_bit) | brain_hit_bit;
        controller->set_last_attack_blocked(blocked);
      }
      // TODO(hero): the hit prop and its nearest "SYNC" member for the
      // hero's player interface.
    }
  }

  if (m != nullptr && (result || (dodged && m->flag(combo_move_flags::push_on_dodge))))
    apply_hit_velocities(target, m);
  pair.release();
  return result;
}

void combat_state::apply_hit_velocities(entity_base* target, const combo_move_data* m) {
  actor* self = get_actor();
  const vector3d zero(0.0f, 0.0f, 0.0f);
  physical_interface* theirs = find_physical_interface(target);
  physical_interface* mine = self != nullptr ? find_physical_interface(self) : nullptr;
  auto cancel = [&](physical_interface* ph, bool stop, bool by_dir, vector3d dir, bool forced) {
    if (ph == nullptr) return;
    if (stop) {
      ph->cancel_velocity(zero, true);
    } else if (by_dir && vector3d_length_squared(dir) > 0.0001f) {
      ph->cancel_velocity(dir, forced);
    }
  };
  vector3d target_dir = zero, self_dir = zero;
  bool found_target = false, found_self = false;
  m->get_target_cancel_velocity_dir(&target_dir, &found_target);
  m->get_self_cancel_velocity_dir(&self_dir, &found_self);
  cancel(theirs, m->flag(combo_move_flags::stop_target), found_target, target_dir,
         m->flag(combo_move_flags::target_cancel_forced));
  cancel(mine, m->flag(combo_move_flags::stop_self), found_self, self_dir, m->flag(combo_move_flags::self_cancel_forced));

  if (!m->flag(combo_move_flags::match_velocities) || mine == nullptr) return;
  const standing_interface* my_standing = find_standing_interface(self);
  const standing_interface* their_standing = find_standing_interface(target);
  if (my_standing != nullptr && my_standing->is_standing()) return;
  if (their_standing != nullptr && their_standing->is_standing()) return;
  const vector3d a = velocity_with_pending(mine);
  const vector3d b = velocity_with_pending(theirs);
  if (vector3d_length_squared(b) < 0.01f) {
    mine->cancel_velocity(zero, true);
    return;
  }
  const vector3d common(larger_magnitude(a.x, b.x), a.y > b.y ? a.y : b.y, larger_magnitude(a.z, b.z));
  mine->apply_force(vector3d_sub(common, a), false);
  if (theirs != nullptr) theirs->apply_force(vector3d_sub(common, b), false);
}
