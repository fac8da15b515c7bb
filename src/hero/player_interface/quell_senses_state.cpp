/*
 * Runs two modes of the hero, the senses and the slow-motion reflexes, each from a record whose
 * update takes the frame's dt. An update first checks for an owner and for anything that holds the
 * hero back, then obeys the lock, and only under the free lock reads the player's command.
 * Starting and ending reach beyond the record to the HUD, the world's time scale, sounds and
 * events, so the active flag keeps the ends and the reflexes' begin from running twice.
 */
#include "hero/player_interface/quell_senses_state.h"

#include <cassert>

#include "ai/framework/actor_core/ai_core.h"
#include "audio/game_sound.h"
#include "core/base/stub_log.h"
#include "core/jobs/job_queue.h"
#include "core/strings/string_hash.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_names.h"
#include "entity/model/entity_base.h"
#include "hero/cameras/camera_sense_mode.h"
#include "hero/interface/hero_hud.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/interface/hero_world.h"
#include "hwospc/input/input_frame.h"
#include "script/script_manager.h"
#include "interfaces/time_interface.h"
#include "entity/model/services/game_state.h"

namespace {
// A world scale of 0 would pause the game and leave the hero's own factor
// without a measure; scripts that never set one get this slow world.
constexpr float least_world_dilation = 0.01f;
constexpr float sense_start_hold = 0.3f;
constexpr float hidden_sense_hold = 1.0f;
constexpr float sense_lifetime = 60.0f;
constexpr float sense_full_strength = 200.0f;
constexpr float sense_ramp_time = 2.0f;

entity_base* owner_entity(const player_interface* pi) { return pi != nullptr ? pi->get_owner() : nullptr; }

entity_base* reflexes_hero(const quell_reflexes& record) { return owner_entity(record.owner); }

time_interface* hero_time(entity_base* hero) {
  return hero != nullptr ? static_cast<time_interface*>(entity_get_interface(hero, interface_type_time)) : nullptr;
}

// The effects and events of the sense go to the interface's entity, or to
// the game's hero when the sense has no owner yet.
entity_base* sense_hero(const quell_senses_state& sense) {
  if (entity_base* e = owner_entity(sense.owner)) return e;
  return game_hero();
}

// The hero's first AI counter (its disable count) above zero holds both
// modes back, as do the owner's blocking flag and a dead hero.
bool hero_held_back(const player_interface& pi) {
  entity_base* hero = pi.get_owner();
  if (hero == nullptr || !hero->is_alive()) return true;
  if (pi.abilities_blocked()) return true;
  const ai_core* core = ai_core_of(hero);
  return core != nullptr && core->disable_count > 0;
}

bool command_down(const player_interface& pi, int32_t command) {
  const game_control* c = pi.get_logical_control(command);
  return c != nullptr && c->is_down(false);
}

// The statistic's place: which variable file and the offset in it.
struct statistic_place {
  bool found = false;
  bool in_game_vars = false;
  uint32_t offset = 0;
};
// One place shared by all interfaces, kept as an offset and not as a pointer, so the address is
// worked out again on each call and a file that has gone is noticed.
statistic_place statistic;

constexpr const char* statistic_name = "gv_total_time_spent_in_quell_reflexes";

float* statistic_address() {
  if (g_script_manager == nullptr) return nullptr;
  if (statistic.found) {
    uint8_t* at = statistic.in_game_vars ? g_script_manager->game_var_at(statistic.offset)
                                         : g_script_manager->shared_var_at(statistic.offset);
    if (at != nullptr) return reinterpret_cast<float*>(at);
    statistic = statistic_place{};  // its file went: look again
  }
  int32_t in_game = 0;
  uint8_t* at = g_script_manager->find_var(statistic_name, &in_game);
  if (at == nullptr) return nullptr;
  uint8_t* base = in_game != 0 ? g_script_manager->game_var_at(0, 1) : g_script_manager->shared_var_at(0, 1);
  if (base == nullptr || at < base) return reinterpret_cast<float*>(at);
  statistic.found = true;
  statistic.in_game_vars = in_game != 0;
  statistic.offset = static_cast<uint32_t>(at - base);
  return reinterpret_cast<float*>(at);
}

}  // namespace


void quell_senses_state::start(bool with_sound) {
  assert(!jq_on_worker_thread());
  if (lock == senses_lock_off) return;
  entity_base* hero = sense_hero(*this);
  if (with_sound && hero != nullptr) hero->add_ise_effect_on(string_hash("quelly_sense_shockwave"), string_hash());
  active = 1;
  time_left = duration;
  active_time = 0.0f;
  if (owner != nullptr) owner->on_sense_started(true);
  hero_hud().hud_senses_start(hero, with_sound);
  camera_sense_mode_value = camera_sense_mode_on;
}

void quell_senses_state::start_hidden() {
  if (lock == senses_lock_off) return;
  entity_base* hero = sense_hero(*this);
  if (hero != nullptr) hero->add_ise_effect_on(string_hash("quelly_sense_shockwave_hidden"), string_hash());
  hidden_active = 1;
  if (hero != nullptr) hero->raise_event(event_id::HIDDEN_SENSES_ENTERED);
}

void quell_senses_state::end(bool with_sound) {
  assert(!jq_on_worker_thread());
  if (active == 0) return;
  active = 0;
  hidden_active = 0;
  hold_time = 0.0f;
  hero_hud().hud_senses_end(sense_hero(*this), with_sound);
}

void quell_senses_state::stop(bool force) {
  if (active != 0 && (lock != senses_lock_on || force)) end(true);
}

void quell_senses_state::stop_for_release() { end(false); }

void quell_senses_state::update(float dt) {
  if (owner == nullptr) return;
  if (!owner->allows_senses() || hero_held_back(*owner) || g_input_frame.scene_anim_active) {
    // end does not look at the lock, so it is tested here: a sense locked on stays active while
    // the hero is held back.
    if (lock != senses_lock_on) end(true);
    return;
  }
  if (lock == senses_lock_off) {
    end(true);
    strength = 0.0f;
    return;
  }
  if (lock == senses_lock_on) {
    if (active == 0) start(true);
    strength = sense_full_strength;
    return;
  }
  if (command_down(*owner, player_command_senses)) {
    // Fires in the one frame where the hold passes the mark: 0.29 plus a dt of 0.02 gives 0.31,
    // and the next frame begins above 0.3. Both marks can fall into one long frame, so the start
    // comes before the hidden one.
    if (hold_time <= sense_start_hold && hold_time + dt > sense_start_hold) start(true);
    if (hold_time <= hidden_sense_hold && hold_time + dt > hidden_sense_hold && owner->allows_hidden_sense())
      start_hidden();
    hold_time += dt;
  } else {
    // Letting go clears the hold but does not end the sense, which runs on to its lifetime.
    hold_time = 0.0f;
  }
  if (active == 0) return;
  active_time += dt;
  // The strength climbs over two seconds: 0.5 seconds gives 0.5 * 0.5 * 200 = 50, and 2 seconds
  // gives 200, where the constant takes over. Past the lifetime, end also clears the hold, so a
  // command still down counts up from zero again.
  if (active_time > sense_lifetime)
    end(true);
  else
    strength = active_time > sense_ramp_time ? sense_full_strength : active_time * 0.5f * sense_full_strength;
}

bool quell_sense_is_locked(const quell_senses_state& sense) {
  return sense.lock == senses_lock_on || sense.lock == senses_lock_off;
}

void quell_reflexes::add(float amount) {
  meter = static_cast<float>(static_cast<double>(meter) + amount);
  // The small margin puts the meter above the level that update asks for: with 0.3 it becomes
  // 0.3001. The clamps come after it, so the upper limit of 1 holds even for a level near 1.
  if (meter < min_engage_percent && owner != nullptr && owner->reflexes_meter_has_floor())
    meter = min_engage_percent + 0.0001f;
  if (meter < 0.0f) meter = 0.0f;
  if (meter > 1.0f) meter = 1.0f;
}

void quell_reflexes_begin(quell_reflexes& record) {
  assert(!jq_on_worker_thread());
  if (record.active != 0 || record.lock == reflexes_lock_off) return;
  const float world_scale =
      record.world_time_dilation > 0.0f ? record.world_time_dilation : least_world_dilation;
  hero_world().set_game_time_scale(world_scale);
  entity_base* hero = reflexes_hero(record);
  if (time_interface* time = hero_time(hero)) {
    // The hero's own clock runs under the world's: his scale relative to
    // it gives him the record's speed against real time.
    float scale = record.quellan_time_dilation / world_scale;
    // At a world scale of 0.25 and a record speed of 0.5 the hero's scale is 2, and 2 * 0.25 is
    // 0.5 again. The negated test sends a NaN to the floor too.
    if (!(scale >= 0.0001f)) scale = 0.0001f;
    time->set_base_scale(scale);
    time->time_mode = 2;
  }
  sound_post_event("enter_reflexes");
  if (hero != nullptr) hero->raise_event(event_id::REFLEXES_ENTERED);
  record.active = 1;
}

void quell_reflexes_end(quell_reflexes& record, bool force) {
  assert(!jq_on_worker_thread());
  if (record.active == 0 || (record.lock == reflexes_lock_on && !force)) return;
  record.active = 0;
  hero_world().set_game_time_scale(1.0f);
  entity_base* hero = reflexes_hero(record);
  if (time_interface* time = hero_time(hero)) {
    time->set_base_scale(1.0f);
    time->time_mode = 2;
  }
  sound_post_event("exit_reflexes");
  if (hero != nullptr) hero->raise_event(event_id::REFLEXES_EXITED);
}

void quell_reflexes::update(float dt) {
  if (owner == nullptr) return;
  if (!owner->allows_reflexes() || hero_held_back(*owner)) {
    quell_reflexes_end(*this, false);
    return;
  }
  if (active != 0) {
    if (float* total = statistic_address()) *total += dt;
  }
  if (lock == reflexes_lock_on) {
    if (active == 0) quell_reflexes_begin(*this);
    return;
  }
  if (lock == reflexes_lock_off) {
    quell_reflexes_end(*this, false);
    return;
  }
  const bool down = command_down(*owner, player_command_reflexes);
  // Running empty clears ready, and only a frame with the command up sets it again, so holding the
  // command down cannot restart the mode as the meter refills.
  if (!down) ready = 1;
  const bool free_running = owner->grants_free_reflexes() || depletion_rate <= 0.0f;
  if (active == 0) {
    // With an engage level of 0 an empty meter would pass the level test; the last condition asks
    // for something in it unless nothing will be drained.
    if (down && ready != 0 && meter >= min_engage_percent && (meter > 0.0f || free_running)) {
      quell_reflexes_begin(*this);
      return;
    }
    if (meter < max_recharge_percent) {
      meter += recharge_rate * dt;
      if (meter > 1.0f) meter = 1.0f;
    }
    return;
  }
  // There is no return here, so the frame of release still costs its share; should that empty the
  // meter, the second end finds active at 0 and leaves.
  if (!down) quell_reflexes_end(*this, false);
  if (free_running) return;
  meter -= depletion_rate * dt;
  if (meter <= 0.0f) {
    meter = 0.0f;
    ready = 0;
    quell_reflexes_end(*this, false);
  }
}

// stop_for_release skips the lock test and true forces the reflexes, so both end even when locked
// on.
void quell_abilities_release(player_interface& pi) {
  player_senses(pi).stop_for_release();
  quell_reflexes_end(player_reflexes(pi), true);
}

// Clears flags only: time scales, HUD and events are left as they are, and a later end returns at
// once because active is 0. With ready at 0, an unlocked start needs the command seen up first.
void quell_abilities_reset(player_interface& pi) {
  quell_reflexes& reflexes = player_reflexes(pi);
  reflexes.active = 0;
  reflexes.ready = 0;
  quell_senses_state& sense = player_senses(pi);
  sense.active = 0;
  sense.hidden_active = 0;
}

void quellsense_hold_off(player_interface& pi) {
  quell_senses_state& sense = player_senses(pi);
  // stop goes by the lock still in place, so it has to come before the new one is set. A sense
  // locked on is not ended here but by the next update, which finds the lock off.
  sense.stop(false);
  sense.lock = senses_lock_off;
}

void quellsense_release(player_interface& pi) {
  quell_senses_state& sense = player_senses(pi);
  // A sense that was locked on stays active here and runs on under the free lock until its
  // lifetime is over.
  sense.stop(false);
  sense.lock = senses_lock_free;
}

void quell_reflexes_statistic_end() { statistic = statistic_place{}; }
