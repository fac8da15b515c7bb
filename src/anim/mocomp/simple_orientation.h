// The orientation family's base: the animation moves the actor while the
// code turns it toward the desired facing and up at a controlled rate.
//
// TODO(anim): provisional until the orientation family lands: the fields and
// their clearing only; the turn step, its seven added operations and the
// family's initialize, activate, deactivate and update are still to come,
// and until then no state gets this class from the factory.
#pragma once

#include "anim/mocomp/motion_compensator.h"
#include "entity/events/event_registry.h"

namespace als {

class simple_orientation : public motion_compensator {
  MASH_CLASS_GLUE(simple_orientation, "als::simple_orientation", motion_compensator)

 public:
  // Clears the four signal holders and the five flag bytes.
  simple_orientation()
      : turn_rate(0.0f),
        turning(0),
        use_movement_window(0),
        in_movement_window(0),
        use_accel_decel_mode(0),
        use_instant_facing(0),
        pad_25{},
        window_start(0.0f),
        window_end(0.0f) {}
  explicit simple_orientation(mash_in_place_t t) : motion_compensator(t) {}

  float turn_rate;  // radians per second of the last step; 0 when not turning
  uint8_t turning;
  uint8_t use_movement_window;
  uint8_t in_movement_window;
  uint8_t use_accel_decel_mode;
  uint8_t use_instant_facing;
  uint8_t pad_25[3];
  event_callback_ref move_begin_ref;
  event_callback_ref move_end_ref;
  event_callback_ref rotate_begin_ref;
  event_callback_ref rotate_end_ref;
  float window_start;  // animation seconds at which the movement window opened
  float window_end;    // and at which it is expected to close
};
static_assert(offsetof(simple_orientation, turn_rate) == 16);
static_assert(offsetof(simple_orientation, move_begin_ref) == 28);
static_assert(offsetof(simple_orientation, window_start) == 60);
static_assert(sizeof(simple_orientation) == 68);

}  // namespace als
