// A combat move's work in each frame it plays: its script callbacks and
// playback speed, its timed attack, the attack window and the hits (or the
// weapons) while it is open, and, every frame, the gravity the move asks for
// and the actor's time exemption.

#include <cmath>
#include <vector>

#include "ai/combat/moves/combat_anim_vars.h"
#include "ai/combat/targets/combat_own_targets.h"
#include "ai/combat/targets/combat_target_search.h"
#include "ai/combat/moves/move_script.h"
#include "ai/framework/combat/combat_state.h"
#include "ai/framework/combat/combat_state_internal.h"
#include "ai/framework/combat/combo_move_data.h"
#include "ai/framework/combat/cpu_combat_inode.h"
#include "ai/locomotion/als_inode.h"
#include "anim/als/definition/als_attack_volume.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/als_variable_names.h"
#include "ai/combat/hits/attack_volume.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/interface_tables/generic_interface.h"
#include "entity/model/entity_base.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "interfaces/time_interface.h"

using namespace combat_detail;

namespace {

// The victim-protection bit a move's start may raise in the actor's damage
// flags.
constexpr uint32_t damage_flag_protected_from_combat = 0x10000000;
// Bits of the combat brain's state word the window raises.
constexpr uint32_t brain_window_bits = 0x4 | 0x20;
// Flags a move's start raises and its window clears.
constexpr uint32_t standing_flag_window_a = 0x800;
constexpr uint32_t standing_flag_window_b = 0x1000;
constexpr uint32_t physical_flag_window = 0x200;

cpu_combat_inode* as_brain(info_node* n) {
  return n != nullptr && n->is_a(cpu_combat_inode::mash_class_hash) ? static_cast<cpu_combat_inode*>(n) : nullptr;
}

float move_float(const combo_move_data* m, uint32_t name, float fallback) {
  return m != nullptr ? m->params().get_float(name, fallback, nullptr) : fallback;
}

string_hash move_hash(const combo_move_data* m, uint32_t name, uint32_t fallback) {
  uint32_t v = fallback;
  if (m != nullptr) m->params().get_hash(&v, name, fallback, nullptr);
  return string_hash(v != 0 ? v : fallback);
}

// A weapon name of the move's pair: "None" (what a move without one reads)
// names none, as 0 does.
bool names_weapon(string_hash name) { return name.value != 0 && name.value != name_hash("None"); }

const als::state_machine* layer0_of(als_inode* als) { return als != nullptr ? als->get_layer_machine(0) : nullptr; }

// Seconds since each of the two marks last passed in the current animation
// of layer 0, -1 for one that has not.
void times_since_marks(als_inode* als, const uint32_t (&names)[2], float (&since)[2]) {
  since[0] = since[1] = -1.0f;
  const als::state_machine* m = layer0_of(als);
  if (m == nullptr) return;
  float t[2];
  bool found[2] = {false, false};
  m->get_times_since_events(names, 2, t, found);
  for (int i = 0; i < 2; ++i)
    if (found[i]) since[i] = t[i];
}

void clear_window_flags(entity_base* self, const combo_move_data* m, uint32_t word, uint32_t bit_a, uint32_t bit_b,
                        uint32_t bit_physical) {
  if (m == nullptr || self == nullptr) return;
  if (standing_interface* s = find_standing_interface(self)) {
    if (m->flag(word, bit_a)) s->flags &= ~standing_flag_window_a;
    if (m->flag(word, bit_b)) s->flags &= ~standing_flag_window_b;
  }
  if (physical_interface* ph = find_physical_interface(self))
    if (m->flag(word, bit_physical)) ph->flags &= ~physical_flag_window;
}

}  // namespace

void combat_state::execute_move(float dt, int32_t, als_inode* als, info_node* cpu) {
  const int32_t layer = get_combat_layer();
  // The record of that layer, as current_move_data reads it (the layer is
  // asked for once).
  als_inode* own = als_of_core(get_ai_core());
  const combo_move_data* m = own != nullptr ? move_data_on_layer(own, layer) : nullptr;
  actor* self = get_actor();

  // The timed attack: the move raises its own "ATTACK" once, when the
  // current cycle of layer 0's animation reaches the move's time.
  if (attack_event_raised == 0 && m != nullptr && m->flag(1, 3) && als != nullptr) {
    const float attack_time = move_float(m, name_hash("attack_time"), -1.0f);
    if (attack_time >= 0.0f && als->get_layer_anim_cycle_time(0) >= attack_time) {
      if (self != nullptr) self->raise_event(name_hash("ATTACK"));
      attack_event_raised = 1;
    }
  }

  run_move_scripts(dt, m, als, cpu);
  const bool attack_now = (anim_events & combat_anim_event::ATTACK) != 0;

  // The steps most frames pass by are marked unlikely, which keeps the path
  // every frame runs compact in the instruction cache.
  if (attack_window_closing != 0) [[unlikely]]
    end_attack_window(m, als, cpu);

  bool window_started = false;
  if (attack_window_open == 0) {
    static constexpr uint32_t window_marks[2] = {name_hash("ATTACK_BEGIN"), name_hash("ATTACK_END")};
    float since[2];
    times_since_marks(als, window_marks, since);
    const float b = since[0];
    const float e = since[1];
    if ((anim_events & combat_anim_event::ATTACK_BEGIN) != 0 || attack_now || (b >= 0.0f && (e < 0.0f || e > b))) {
      begin_attack_window(m, als, cpu);
      apply_jump_attack_slowdown(m, dt);
      window_started = true;
    }
  } else if ((anim_events & combat_anim_event::ATTACK_END) != 0) {
    attack_window_closing = 1;
  }

  if (attack_window_open != 0) [[unlikely]] {
    if (m != nullptr) {
      update_strike_points(als);
      std::vector<entity_handle> candidates;
      if (m->flag(5, 20)) {
        candidates = own_targets(*this);
      } else {
        std::vector<target_hit_info> found;
        gather_hit_candidates(m, als, found);
        for (const target_hit_info& t : found) candidates.push_back(t.handle);
      }
      // A move with weapons fires them; it hits as well only while a slot
      // holds its fire.
      const bool armed =
          weapon_pair != nullptr && (names_weapon(weapon_pair->weapon_to_use) || names_weapon(weapon_pair->weapon_to_use_2));
      const bool hits = !armed || fire_move_weapons(m, als, as_brain(cpu), window_started);
      bool hit_any = false;
      for (entity_handle h : hits ? candidates : std::vector<entity_handle>{}) {
        entity_base* e = resolve(h);
        if (e == nullptr) continue;
        vector3d aim(0.0f, 0.0f, 0.0f);
        if (can_hit_target(e, m, als, cpu, &aim) &&
            hit_target(e, m, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(als)),
                       static_cast<uint32_t>(reinterpret_cast<uintptr_t>(cpu)),
                       static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&aim))))
          hit_any = true;
      }
      // Every frame of an open window without a hit plays the miss, also
      // after an earlier frame's hit.
      if (hits && !hit_any) {
        const vector3d at = position_of(self);
        constexpr uint32_t missed_group = name_hash("missed_sound_group");
        constexpr uint32_t miss = name_hash("miss");
        play_move_sound(m, self, move_hash(m, missed_group, miss), &at,
                        callbacks[combat_callback::spawn_missed_sound], 0);
      }
      if (left_ground == 0 && move_float(m, name_hash("jump_connect_force"), 0.0f) > 0.0001f &&
          (attack_connected != 0 || m->flag(1, 4)) && hits && apply_jump_connect_force(m))
        left_ground = 1;
      store_previous_attack_points(als);
    }
    attack_applied = 1;
    if (als != nullptr) als->set_float_param(als_var::COMBAT_ATTACK_APPLIED, 1.0f, 0);
    if (m != nullptr && m->flag(1, 9))
      if (damage_interface* d = damage_interface_of(self)) d->flags &= ~damage_flag_protected_from_combat;
  }

  // Targets evading the attacker leave the list unless the move keeps them;
  // an entry whose entity has gone stays.
  // Only this job changes the list, so the look through it needs no lock;
  // the rewrite takes it against other jobs' is_target.
  if ((m == nullptr || !m->flag(combo_move_flags::keep_evading_targets)) && target_list != nullptr) {
    std::vector<uint32_t> kept;
    bool dropped = false;
    for (uint32_t i = 0; i < array_count(target_list); ++i) {
      const uint32_t h = array_word(target_list, i);
      entity_base* e = resolve(h);
      if (e != nullptr && is_evading_attacker(e, self, nullptr, nullptr)) {
        dropped = true;
        continue;
      }
      kept.push_back(h);
    }
    if (dropped) [[unlikely]] {
      recursive_lock_guard guard(combat_lock());
      array_clear(target_list);
      for (uint32_t h : kept) array_push_word(target_list, h);
    }
  }

  if (physical_interface* ph = combat_frame_physical(this, self)) {
    bool set = false;
    float g = 0.0f;
    if (m != nullptr && m->flag(1, 18)) [[unlikely]] {
      float sum = 0.0f;
      float count = 0.0f;
      for (entity_handle h : own_targets(*this)) {
        physical_interface* tp = find_physical_interface(resolve(h));
        if (tp == nullptr || (tp->flags & physical_interface::flag_gravity) == 0) continue;
        sum += tp->get_gravity();
        count += 1.0f;
      }
      if (count > 0.01f) {
        g = sum / count;
        set = true;
      }
    } else if (als != nullptr) {
      vector3d v;
      ph->get_velocity(v);
      // The filter of the way the actor moves, else the plain one: only the
      // names that can decide are looked up.
      float filter = 0.0f;
      if (v.y < 0.0f || v.y > 0.0f) {
        const uint32_t way = v.y < 0.0f ? name_hash("gravity_filter_down_only") : name_hash("gravity_filter_up_only");
        const float f = als->get_float_param_or_default(way, layer, 1.0f, &set);
        if (set) filter = f;
      }
      if (!set) {
        const float f = als->get_float_param_or_default(name_hash("gravity_filter"), layer, 1.0f, &set);
        if (set) filter = f;
      }
      g = filter * ragdoll_gravity_floor();
    }
    if (set) {
      // Lapses unless the next frame renews it.
      ph->timed_gravity_multiplier = g;
      ph->timed_multiplier_timer = 1.5f * dt;
    }
  }

  if (attack_now) [[unlikely]]
    end_attack_window(m, als, cpu);

  if (self != nullptr) {
    if (m != nullptr && (m->flag(1, 25) || m->flag(2, 30))) {
      time_interface_on_demand(self)->ignore_last_world_factor = tracked_target_present;
    } else if (tracked_target_present != 0 && !self->is_hero()) {
      time_interface_on_demand(self)->ignore_last_world_factor = attack_applied == 0 ? 1 : 0;
    } else if (generic_interface* t = combat_frame_interface(self, interface_type_time)) {
      static_cast<time_interface*>(t)->ignore_last_world_factor = 0;
    }
  }
}

void combat_state::begin_attack_window(const combo_move_data* m, als_inode* als, info_node* cpu) {
  attack_window_closing = 0;
  if (hit_entities != nullptr) hit_entities->clear();
  attack_window_open = 1;
  const uint32_t n = attack_volume_count(layer0_of(als));
  for (uint32_t i = 0; i < n; ++i) strike_points_prev_valid[i] = 0;
  if (cpu_combat_inode* brain = as_brain(cpu)) brain->state_word |= brain_window_bits;
  if (als != nullptr) {
    als->set_float_param(als_var::COMBAT_ATTACK_DODGED, 0.0f, 0);
    als->set_float_param(als_var::COMBAT_ATTACK_BLOCKED, 0.0f, 0);
  }
  actor* self = get_actor();
  clear_window_flags(self, m, 3, 7, 9, 12);
  if (m != nullptr) {
    const vector3d at = position_of(self);
    constexpr uint32_t window_group = name_hash("attack_window_sound_group");
    constexpr uint32_t window_sound = name_hash("attack_window");
    play_move_sound(m, self, move_hash(m, window_group, window_sound), &at,
                    callbacks[combat_callback::spawn_attack_window_sound], 0);
  }
}

void combat_state::end_attack_window(const combo_move_data* m, als_inode* als, info_node*) {
  attack_window_closing = 0;
  const uint32_t n = attack_volume_count(layer0_of(als));
  for (uint32_t i = 0; i < n; ++i) strike_points_prev_valid[i] = 0;
  clear_window_flags(get_actor(), m, 5, 0, 1, 2);
  if (hit_entities != nullptr) hit_entities->clear();
  attack_window_open = 0;
}

void combat_state::run_move_scripts(float dt, const combo_move_data* m, als_inode* als, info_node* cpu) {
  if (move_script_instance == 0) return;
  if (callbacks[combat_callback::init_move] != -1) {
    move_script_call(this, combat_callback::init_move).targets().values().run();
    // Once per bound script.
    callbacks[combat_callback::init_move] = -1;
  }
  if (callbacks[combat_callback::frame_advance] != -1) {
    move_script_call call(this, combat_callback::frame_advance);
    call.number(dt).targets().values();
    // Script functions the callback calls find the running move here.
    // The record lives only while the thread runs.
    combat_script_context context{move_script_instance, this, chain_size, m, as_brain(cpu), {0, 0, 4}};
    combat_script_context_add(&context);
    call.run();
    combat_script_context_remove(&context);
  }
  const als::state_machine* machine = layer0_of(als);
  float speed = machine != nullptr ? machine->get_playback_speed() : 1.0f;
  move_script_call(this, combat_callback::playback_speed)
      .number(speed)
      .number(move_float(m, name_hash("script_move_id"), -1.0f))
      .targets()
      .values()
      .run_for_number(&speed);
  // TODO(hero): the player interface's combat playback factor (both of its
  // classes answer 1.0).
  if (als != nullptr) als->set_anim_rate(1.0f * speed, 0);
}
