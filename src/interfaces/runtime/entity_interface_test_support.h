#pragma once
// One interface's answers to the entity model alone, for tests and
// benchmarks that build that interface without the whole interfaces list:
// each puts its members over the table in force and takes only them back.
// The game installs them all at once, with the app's (entity_interface_answers).

#include "entity/model/services/entity_interface_services.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/sound/sound_interface.h"

namespace entity_interface_test {

inline void install_part(void (*fill)(entity_interface_services&)) {
  entity_interface_services s = entity_interfaces();
  fill(s);
  entity_interfaces.install(s);
}

template <class... M>
void reset_members(M entity_interface_services::*... members) {
  (entity_interfaces.reset(members), ...);
}

}  // namespace entity_interface_test

inline void damage_interface_services_install() {
  entity_interface_test::install_part(damage_interface_entity_answers);
}
inline void damage_interface_services_remove() {
  entity_interface_test::reset_members(&entity_interface_services::damage_hit_points);
}

inline void ise_interface_services_install() { entity_interface_test::install_part(ise_interface_entity_answers); }
inline void ise_interface_services_remove() {
  entity_interface_test::reset_members(&entity_interface_services::stop_all_effects,
                                       &entity_interface_services::ise_request);
}

// The sound interface's answers: its events and parameters, and the cues.
inline void sound_interface_install_actor_services() {
  entity_interface_test::install_part(sound_interface_entity_answers);
}
inline void sound_interface_remove_actor_services() {
  entity_interface_test::reset_members(
      &entity_interface_services::sound_post_event, &entity_interface_services::sound_set_rtpc,
      &entity_interface_services::footstep, &entity_interface_services::hand_plant,
      &entity_interface_services::play_sound, &entity_interface_services::trail);
  sound_interface_forget_steps();
}
inline void sound_interface_install_event_cues() { sound_interface_install_actor_services(); }

inline void physical_interface_install_actor_services() {
  entity_interface_test::install_part(physical_interface_entity_answers);
}
