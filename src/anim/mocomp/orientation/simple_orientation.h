// The orientation family's base: the animation moves the actor (its root
// motion applied as it is) while the code turns it toward the desired facing
// and up at a controlled rate, optionally only inside the movement window
// the animation marks with MOVE_/ROTATE_ BEGIN and END, ramping the rate, or
// snapping at once. The family's classes override some of the seven added
// operations and keep the frame update.
#pragma once

#include "anim/als/frame/als_frame_services.h"
#include "anim/mocomp/motion_compensator.h"
#include "core/base/service_table.h"
#include "core/math/vector3d.h"
#include "entity/events/event_registry.h"

class actor;

// The orientations ask the owner's player interface whether it holds its
// current up through als_owner (anim/als/frame/als_frame_services.h).

namespace als {

class simple_orientation : public motion_compensator {
  MASH_CLASS_GLUE(simple_orientation, "als::simple_orientation", motion_compensator)

 public:
  // Clears the four signal holders, the five flag bytes and the window
  // bounds (an accel/decel ramp without a window then has a defined start).
  simple_orientation()
      : turn_rate(0.0f),
        turning(0),
        use_movement_window(0),
        in_movement_window(0),
        use_accel_decel_mode(0),
        use_instant_facing(0),
        ramp_window_open(0),
        pad_26{},
        window_start(0.0f),
        window_end(0.0f) {}
  explicit simple_orientation(mash_in_place_t t) : motion_compensator(t) {}

  // A loaded instance holds no callbacks: the four holders are cleared.
  void post_unmash() override;

  // The base binding, the turn cleared, and the four signal counters
  // registered on the owner.
  void initialize(animation_logic_system* system, uint32_t layer_id) override;
  // Removes the four signal callbacks.
  void deactivate() override;
  // Reads the three switches of the new state; clears the window and the
  // counters (the turn carries over).
  void activate() override;
  void update(float dt) override;

  // The facing and up to turn toward (neither need be unit).
  virtual void get_desired_orientation(animation_logic_system* system, state_machine* machine, vector3d& forward,
                                       vector3d& up);
  // Radians per second of this step; also kept in turn_rate.
  virtual float get_turn_rate(float dt, animation_logic_system* system, state_machine* machine);
  // The chance to change the frame's delta before it is applied; nothing here.
  virtual void adjust_delta(float dt, matrix4x4& po) {
    (void)dt;
    (void)po;
  }
  // Turns the owner by angle about the desired up.
  virtual void rotate_step(matrix4x4& po, float dt, float angle, const vector3d& up, const vector3d& forward,
                           const vector3d& desired_up, const vector3d& desired_forward);
  virtual void face_instantly();
  // Cosines above which the owner counts as aligned.
  virtual float get_facing_threshold() const;
  virtual float get_up_threshold() const;

  // The turn step of the frame (po is the frame's delta, handed on to
  // rotate_step). Subclasses with their own update call it. The current
  // forward and up are the z and y rows of `axes` when given (a frame kept
  // apart from the owner's transform), else the owner's own.
  void turn_step(matrix4x4& po, float dt, const matrix4x4* axes = nullptr);
  // The movement window of the frame from the signals counted since the
  // last update (the counters then cleared); true when the turn may run.
  bool window_step();
  // The frame after the windows: the animation's delta read, the turn (the
  // instant facing, or the turn step from `axes`; none when may_turn is
  // false: the rate and the turn cleared), then from the owner's turned
  // position adjust_delta when `adjust`, the delta applied unless it is the
  // identity, and the displacement reported.
  void orient_and_move(float dt, bool may_turn, bool adjust, const matrix4x4* axes = nullptr);
  // The desired facing and up as a transform at the owner's position; false
  // (out untouched) when the facing lies along the up or is zero.
  bool desired_facing_frame(matrix4x4& out);
  // The owner's frame at its position facing `forward` turned by angle about
  // `up`.
  matrix4x4 turned_facing_frame(const vector3d& forward, const vector3d& up, float angle) const;
  // Zeroes the four signal counters (their callbacks stay).
  void clear_signal_counts();
  // The window's bounds from now: window_start the animation's time,
  // window_end that plus the time to the end signal (else to the other one
  // when given), or the animation's length when neither lies ahead.
  void open_window(uint32_t end_signal, uint32_t other_end_signal);

  float turn_rate;  // radians per second of the last step; 0 when not turning
  uint8_t turning;
  uint8_t use_movement_window;
  uint8_t in_movement_window;
  uint8_t use_accel_decel_mode;
  uint8_t use_instant_facing;
  // The window the accel/decel ramp measures its progress in is open (the
  // movement window here, the rotate window of the strict orientation):
  // without it the ramp has no progress and the turn runs at the full rate.
  uint8_t ramp_window_open;
  uint8_t pad_26[2];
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
