#include "hero/player_interface/quell_senses_state.h"

#include "core/strings/string_hash.h"
#include "entity/model/entity_names.h"
#include "entity/model/entity_base.h"
#include "hero/cameras/camera_sense_mode.h"

namespace {
constexpr hero_senses_services senses_defaults = answering_nothing<hero_senses_services>();
}

constinit service_table<hero_senses_services> hero_senses{senses_defaults};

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
