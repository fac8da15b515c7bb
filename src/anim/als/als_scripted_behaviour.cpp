// The behaviour of the scripted states and categories.
//
// TODO(anim): the transition walks over the entries, the entry-state
// choice and the playback rate with attack regions; until then nothing
// fires and the rate is 1.0.
#include <cstring>

#include "anim/als/als_scripted_records.h"

namespace als {

uint32_t scripted_state::get_mocomp_class_hash() const { return 0; }

transition_result* scripted_state::evaluate_transitions(transition_result* out, animation_logic_system*,
                                                        state_machine*) const {
  out->clear();
  return out;
}

transition_result* scripted_state::evaluate_targeted_transitions(transition_result* out, animation_logic_system*,
                                                                 state_machine*, uint32_t) const {
  out->clear();
  return out;
}

hashed_name* scripted_state::get_anim_name(hashed_name* out) const {
  std::memcpy(static_cast<void*>(out), &anim_name, sizeof(hashed_name));
  return out;
}

float scripted_state::get_time_scale(float, float) const { return 1.0f; }

uint32_t base_layer_scripted_state::get_mocomp_class_hash() const { return mocomp_class_hash; }

transition_result* scripted_category::evaluate_transitions(transition_result* out, animation_logic_system*,
                                                           state_machine*) const {
  out->clear();
  return out;
}

transition_result* scripted_category::evaluate_targeted_transitions(transition_result* out, animation_logic_system*,
                                                                    state_machine*, uint32_t) const {
  out->clear();
  return out;
}

transition_result* scripted_category::choose_entry_state(transition_result* out, animation_logic_system*,
                                                         state_machine*, bool) const {
  out->clear();
  return out;
}

}  // namespace als
