#include "ai/combat/moves/move_start.h"

// update_move_params runs once per move start, after the move's script is
// bound and before the combat lock barrier: the values it copies stay fixed
// for the move, and the outcome flags it shifts are filled again by the
// move's hits.

#include <cstdint>

#include "ai/combat/targets/combat_own_targets.h"
#include "ai/combat/moves/move_script.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/combat_hero_services.h"
#include "ai/framework/combat/combat_state.h"
#include "ai/framework/combat/combat_state_internal.h"
#include "ai/framework/combat/combo_move_data.h"
#include "ai/framework/combat/cpu_combat_inode.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "core/locks/recursive_lock.h"
#include "core/math/scalar/random.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_names.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"
#include "resources/mash/mash_info.h"

using namespace combat_detail;

namespace {

// Standing flags a move holds while it plays (the three bits of each triple
// are: the whole move, until the window opens, until it closes).
constexpr uint32_t standing_flag_no_snap = 0x800;
constexpr uint32_t standing_flag_not_job_managed = 0x1000;
constexpr uint32_t standing_flag_manage = 0x1;
constexpr uint32_t standing_flag_standing = 0x2;

// The modes of the time-dilation step: 0 the world, 1 the actor, 2 every
// target; the move names one, 3 (its default) meaning the actor's usual.
constexpr int32_t default_time_dilation_mode = 3;

// The cpu brain's state word at a move start: which bits the move class
// sets and which the start clears.
constexpr uint32_t cpu_window_opened = 0x4;
constexpr uint32_t cpu_class_a = 0x8;
constexpr uint32_t cpu_class_c = 0x10;
constexpr uint32_t cpu_class_b = 0x200;
constexpr uint32_t cpu_cleared_at_start = 0x20 | 0x40 | 0x80 | 0x100;

float move_float(const combo_move_data* m, const char* name, float fallback) {
  return m->params().get_float(compute_string_hash(name), fallback, nullptr);
}

vector3d move_vector(const combo_move_data* m, const char* name, const vector3d& fallback) {
  vector3d v = fallback;
  m->params().get_vector3d(&v, compute_string_hash(name), &fallback, nullptr);
  return v;
}

bool any_flag(const combo_move_data* m, combo_move_flag a, combo_move_flag b, combo_move_flag c) {
  return m != nullptr && (m->flag(a) || m->flag(b) || m->flag(c));
}

void set_bits(uint32_t& word, uint32_t bits, bool on) {
  if (on)
    word |= bits;
  else
    word &= ~bits;
}

}  // namespace


float combat_unit_random() { return random_unit_float(); }

void combat_state::update_move_params(const combo_move_data* m, bool) {
  actor* self = get_actor();
  ai_core* core = ai_core_of(self);
  const bool hero = self != nullptr && self->is_hero();

  // 1. The move's own numbers; without a move they keep their values.
  int32_t mode = default_time_dilation_mode;
  if (m != nullptr) {
    delay_standing = move_float(m, "delay_standing", 0.0f);
    target_exit_speed = move_float(m, "target_exit_speed", 0.0f);
    target_exit_direction = move_vector(m, "target_exit_vector", vector3d(0.0f, 1.0f, 0.0f));
    jump_exit_speed = move_float(m, "jump_exit_speed", 0.0f);
    jump_exit_direction = move_vector(m, "jump_exit_vector", vector3d(0.0f, 1.0f, 0.0f));
    keep_velocity_on_jump_exit = m->flag(5, 12) ? 1 : 0;
    keep_target_velocity_on_exit = m->flag(5, 13) ? 1 : 0;
    delay_hit_dilation = m->flag(6, 13) ? 1 : 0;
    single_hit_dilation = m->flag(6, 14) ? 1 : 0;
    mode = m->params().get_int(compute_string_hash("time_dilation_mode"), default_time_dilation_mode, nullptr);
  }
  time_dilation_mode = mode;
  if (mode < 0 || mode >= 3) time_dilation_mode = hero ? 0 : 1;

  // 2. Standing.
  if (standing_interface* si = self != nullptr ? find_standing_interface(self) : nullptr) {
    set_bits(si->flags, standing_flag_no_snap, any_flag(m, {3, 6}, {3, 7}, {5, 0}));
    if (any_flag(m, {3, 8}, {3, 9}, {5, 1})) {
      si->flags |= standing_flag_not_job_managed;
      si->clear_standing();
      started_on_ground = 0;
    } else {
      si->flags &= ~standing_flag_not_job_managed;
    }
    if ((si->flags & standing_flag_manage) != 0 && !(m != nullptr && m->flag(combo_move_flags::keep_standing)))
      si->manage_standing(0.01f, (si->flags & standing_flag_standing) != 0, 2.0f);
  }

  // 3, 4. The window closes without end_attack_window; the outcome shifts.
  attack_event_raised = 0;
  attack_window_open = 0;
  prev_attack_connected = attack_connected;
  prev_attack_dodged = attack_dodged;
  prev_attack_blocked = attack_blocked;
  prev_attack_missed = attack_missed;
  attack_connected = attack_dodged = attack_blocked = attack_missed = attack_applied = 0;
  left_ground = 0;
  launched = 0;
  direct_hit[0] = direct_hit[1] = 0;

  // 5, 6. Pending weapon work and the weapons of the move.
  ignore_death_protection = move_flag(m, 2, 22) ? 1 : 0;
  draw_weapons_pending = move_flag(m, 2, 5) ? 1 : 0;
  holster_weapons_pending = move_flag(m, 2, 6) ? 1 : 0;
  if (weapon_pair != nullptr) {
    *weapon_pair = combat_weapon_pair{};
    if (m != nullptr) {
      m->get_weapon_to_use(&weapon_pair->weapon_to_use);
      m->get_weapon_to_use_2(&weapon_pair->weapon_to_use_2);
    }
  }
  alternate_weapon_index = 0;
  if (hit_entities != nullptr) hit_entities->clear();

  // 7. A timed attack due at once opens its window this frame.
  if (m != nullptr && m->flag(combo_move_flags::timed_attack) && m->get_attack_time() < 0.0001f) {
    if (self != nullptr) self->raise_event(event_id::ATTACK_BEGIN);
    attack_event_raised = 1;
  }

  // 8. The exit the move asks for, when this state routes it.
  pending_exit = static_cast<int32_t>(NO_EXIT);
  if (m != nullptr) {
    struct requested_exit {
      combo_move_flag flag;
      uint32_t code;
    };
    static constexpr requested_exit exits[4] = {
        {combo_move_flags::exit_to_transition, EXIT_WITH_TRANSITION},
        {combo_move_flags::exit_to_crawl, EXIT_WITH_CRAWL},
        {combo_move_flags::exit_to_jump, EXIT_WITH_JUMP},
        {combo_move_flags::exit_to_active_swing, EXIT_WITH_ACTIVE_SWING},
    };
    for (const requested_exit& e : exits)
      if (m->flag(e.flag) && handles_exit_code(e.code, false)) {
        pending_exit = static_cast<int32_t>(e.code);
        break;
      }
  }

  // 9. No combat hits on the actor while the move says so.
  if (damage_interface* d = damage_interface_of(self))
    set_bits(d->flags, damage_flag_invulnerable,
             m != nullptr && (m->flag(combo_move_flags::invulnerable_during_move) ||
                              m->flag(combo_move_flags::invulnerable_until_window_end)));

  // 10. The actor's body.
  if (physical_interface* ph = self != nullptr ? find_physical_interface(self) : nullptr) {
    set_bits(ph->flags, physical_flag_gravity_suppressed, any_flag(m, {3, 11}, {3, 12}, {5, 2}));
    if (m != nullptr && m->flag(combo_move_flags::cancel_velocity_on_start)) {
      const vector3d d = move_vector(m, "self_cancel_velocity_dir", vector3d(0.0f, 0.0f, 0.0f));
      if (vector3d_dot(d, d) > 0.0001f)
        ph->cancel_velocity(d, m->flag(combo_move_flags::self_cancel_forced));
      else
        ph->cancel_velocity(vector3d(0.0f, 0.0f, 0.0f), true);
    }
    if (m != nullptr && move_float(m, "jump_launch_force", 0.0f) != 0.0f &&
        !m->flag(combo_move_flags::launch_on_action)) {
      launched = launch_jump(m) ? 1 : 0;
      started_on_ground = 0;
    }
  }

  // 11. The script rebuilds the target lists; other fighters' jobs read
  // them under the combat lock, so it runs under it.
  if (callbacks[combat_callback::update_target_lists] >= 0 && move_script_instance_of(this) != nullptr) {
    recursive_lock_guard guard(combat_lock());
    update_move_values(m, als_of_core(core), 0.0f);
    move_script_call(this, combat_callback::update_target_lists).targets().array(contact_list).values().run();
  }

  // 12. The first target, as the notices below name it.
  const entity_handle first = own_first_target(*this);

  // 13. The recovery time, varied around the move's value.
  if (m != nullptr) {
    const float base = move_float(m, "recovery_time", -1.0f);
    if (base >= 0.0f) {
      const float variance = move_float(m, "recovery_time_var", 0.0f);
      recovery_time = base + (2.0f * combat_unit_random() - 1.0f) * variance;
    }
  }

  const bool class_a = move_flag(m, 1, 25);
  const bool class_b = move_flag(m, 2, 30);
  const bool class_c = move_flag(m, 1, 29);

  // 14. The hero's player interface.
  if (self != nullptr && player_interface_of(self) != nullptr) {
    combat_hero().set_move_start(self, class_a, class_b, class_c, first);
    if (recovery_time > combat_hero().get_recovery_time(self)) combat_hero().set_recovery_time(self, recovery_time);
  }

  // 15. The AI brain.
  if (cpu_combat_inode* cpu = ai_cpu_combat_of(core)) {
    uint32_t& w = cpu->state_word;
    w &= ~cpu_window_opened;
    set_bits(w, cpu_class_a, class_a);
    set_bits(w, cpu_class_b, class_b);
    set_bits(w, cpu_class_c, class_c);
    w &= ~cpu_cleared_at_start;
    cpu->current_target = first;
    // The script reads the moves of each class started so far in its first
    // two numbers.
    if (class_a) cpu->add_to_counter_0(1);
    if (class_b) cpu->add_to_counter_1(1);
  }

  // 16. A threat the hero should hear of.
  if (m != nullptr && m->flag(combo_move_flags::threat_ping) && self != nullptr) {
    bool involved = hero;
    if (!involved)
      for (entity_handle h : own_targets(*this)) {
        const entity_base* e = resolve(h);
        if (e != nullptr && e->is_hero()) {
          involved = true;
          break;
        }
      }
    if (involved) combat_hero().trigger_threat_ping(self, combat_threat_ping_kind);
  }

  // 17. The AI's combat flag.
  if (core != nullptr) set_bits(core->flags, core_flag_ai_combat_move, move_flag(m, 2, 1));
}

void combat_state::unmash(mash_info& info, void* owner, uint32_t section) {
  enhanced_state::unmash(info, owner, section);
  // move_script_key and attack_sound hold no pointers; the strength-test
  // timer and the spring need nothing either.
  combat_weapon_pair* loaded = nullptr;
  if (read_weapon_pair_array(&loaded, 2, info, this, section)) {
    // The state owns the pair it made; the loaded one lies in the image.
    weapon_pair_in_image = 1;
    weapon_pair = loaded;
  }
}
