#include "anim/mocomp/simple_orientation.h"

namespace als {

// TODO(anim): the orientation family's frame update, turn step and signal
// counters; until they land an orientation leaves its owner where it is.
void simple_orientation::post_unmash() {
  move_begin_ref = {};
  move_end_ref = {};
  rotate_begin_ref = {};
  rotate_end_ref = {};
}
void simple_orientation::initialize(animation_logic_system* system, uint32_t layer_id) {
  motion_compensator::initialize(system, layer_id);
  turn_rate = 0.0f;
  turning = 0;
}
void simple_orientation::deactivate() {}
void simple_orientation::activate() {}
void simple_orientation::update(float dt) { (void)dt; }
void simple_orientation::get_desired_orientation(animation_logic_system*, state_machine*, vector3d&, vector3d&) {}
float simple_orientation::get_turn_rate(float, animation_logic_system*, state_machine*) { return turn_rate; }
void simple_orientation::rotate_step(matrix4x4&, float, float, const vector3d&, const vector3d&, const vector3d&,
                                     const vector3d&) {}
void simple_orientation::face_instantly() {}
float simple_orientation::get_facing_threshold() const { return 0.99f; }
float simple_orientation::get_up_threshold() const { return 0.99f; }
void simple_orientation::turn_step(matrix4x4&, float) {}

}  // namespace als
