#include "hero/player_interface/quell_senses_state.h"

#include <cassert>

#include "audio/game_sound.h"
#include "core/base/stub_log.h"
#include "core/jobs/job_queue.h"
#include "core/strings/string_hash.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_names.h"
#include "entity/model/entity_base.h"
#include "hero/cameras/camera_sense_mode.h"
#include "interfaces/time/time_interface.h"

namespace {
constexpr hero_senses_services senses_defaults = answering_nothing<hero_senses_services>();

constexpr hero_reflexes_services reflexes_defaults = [] {
  hero_reflexes_services s = answering_nothing<hero_reflexes_services>();
  s.set_game_time_scale = [](float scale) { stub_call("game_clock::set_time_scale", std::to_string(scale)); };
  return s;
}();

entity_base* reflexes_hero(const quell_reflexes& record) {
  return record.owner != nullptr ? record.owner->get_owner() : nullptr;
}

time_interface* hero_time(entity_base* hero) {
  return hero != nullptr ? static_cast<time_interface*>(entity_get_interface(hero, interface_type_time)) : nullptr;
}

}  // namespace

constinit service_table<hero_senses_services> hero_senses{senses_defaults};
constinit service_table<hero_reflexes_services> hero_reflexes{reflexes_defaults};

void quell_senses_state::enter(bool with_shockwave) {
  if (lock_state == senses_lock_off) return;
  if (with_shockwave) {
    if (entity_base* hero = hero_senses().hero())
      hero->add_ise_effect_on(string_hash("quelly_sense_shockwave"), string_hash());
  }
  on = 1;
  current_value = stored_value;
  timer = 0.0f;
  if (owner != nullptr) owner->notify_senses(true);
  hero_senses().hud_senses_start(with_shockwave);
  camera_sense_mode_value = camera_sense_mode_on;
}

void quell_senses_state::enter_hidden() {
  if (lock_state == senses_lock_off) return;
  entity_base* hero = hero_senses().hero();
  if (hero != nullptr) hero->add_ise_effect_on(string_hash("quelly_sense_shockwave_hidden"), string_hash());
  hidden_on = 1;
  if (hero != nullptr) hero->raise_event(event_id::HIDDEN_SENSES_ENTERED);
}

void quell_reflexes::add(float amount) {
  meter = static_cast<float>(static_cast<double>(meter) + amount);
  if (meter < min_engage_percent && owner != nullptr && owner->reflexes_meter_has_floor())
    meter = min_engage_percent + 0.0001f;
  if (meter < 0.0f) meter = 0.0f;
  if (meter > 1.0f) meter = 1.0f;
}

void quell_reflexes_begin(quell_reflexes& record) {
  assert(!jq_on_worker_thread());
  if (record.active != 0 || record.lock == reflexes_lock_off) return;
  const float world_scale = record.world_time_dilation;
  hero_reflexes().set_game_time_scale(world_scale);
  entity_base* hero = reflexes_hero(record);
  if (time_interface* time = hero_time(hero)) {
    // The hero's own clock runs under the world's: his scale relative to
    // it gives him the record's speed against real time.
    float scale = world_scale != 0.0f ? record.quellan_time_dilation / world_scale : 0.0001f;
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
  hero_reflexes().set_game_time_scale(1.0f);
  entity_base* hero = reflexes_hero(record);
  if (time_interface* time = hero_time(hero)) {
    time->set_base_scale(1.0f);
    time->time_mode = 2;
  }
  sound_post_event("exit_reflexes");
  if (hero != nullptr) hero->raise_event(event_id::REFLEXES_EXITED);
}

void quellsense_hold_off(player_interface&) { stub_call("quellsense_hold_off"); }
void quellsense_release(player_interface&) { stub_call("quellsense_release"); }
