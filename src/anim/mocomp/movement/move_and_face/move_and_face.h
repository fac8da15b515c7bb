// Move and face: carries the owner to a destination and turns it toward a
// desired facing and up while an animation plays, so that it arrives when
// the animation's move and face windows close. Each window opens at the
// earliest of a list of signals and closes at the earliest of another; inside
// it the owner is carried the share of the remaining way that this update's
// share of the remaining window time represents. Before and after its window
// each channel follows a mode of its own. The family runs on animation time:
// an update's step is the advance of the layer's current animation.
#pragma once

#include <cstdint>

#include "anim/mocomp/motion_compensator.h"
#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"

namespace als {

// What a channel does in a phase of its window.
enum mocomp_mode : int32_t {
  mocomp_hold = 0,                    // keep the transform from before the update
  mocomp_compensate = 1,              // step from the transform before the update
  mocomp_animation = 2,               // the animation alone
  mocomp_compensate_from_animated = 3,  // step from the transform the animation gave
};

// A class's constant list of signal names.
struct signal_list {
  const string_hash* const* names;
  uint32_t count;
};
static_assert(sizeof(signal_list) == 8);

class move_and_face : public motion_compensator {
  MASH_CLASS_GLUE(move_and_face, "als::move_and_face", motion_compensator)

 public:
  // Only the identity and the two has_ flags; initialize sets the rest.
  move_and_face() : has_destination(0), has_desired_forward(0) {}
  explicit move_and_face(mash_in_place_t t) : motion_compensator(t) {}

  void initialize(animation_logic_system* system, uint32_t layer_id) override;
  void deactivate() override;
  void update(float dt) override;
  bool needs_fresh_instance() const override { return true; }

  virtual void compute_window_starts();
  virtual void compute_window_ends();
  virtual void compute_move_start();
  virtual void compute_move_end();
  virtual void compute_face_start();
  virtual void compute_face_end();
  virtual void read_desired_destination();
  virtual void read_desired_forward();
  virtual void read_desired_up();
  virtual void set_end_signals();
  virtual void set_start_signals();
  virtual void empty_hook() {}
  virtual void refresh_windows() {}
  virtual void refresh_destination();
  virtual void refresh_forward();
  virtual void refresh_up();
  virtual void refresh_desired(float dt);
  virtual vector3d& step_position(vector3d& out, float dt, float fraction, const matrix4x4& po);
  virtual matrix4x4& step_orientation(matrix4x4& out, float dt, float fraction, const matrix4x4& po);
  virtual vector3d& compensate_position(vector3d& out, float dt, const matrix4x4& current,
                                        const matrix4x4& animated);
  virtual vector3d& compensate_position_animated(vector3d& out, float dt, const matrix4x4& current,
                                                 const matrix4x4& animated);
  virtual vector3d& get_frame_position(vector3d& out, float dt, const matrix4x4& current, const matrix4x4& animated);
  virtual matrix4x4& compensate_orientation(matrix4x4& out, float dt, const matrix4x4& current,
                                            const matrix4x4& animated);
  virtual matrix4x4& compensate_orientation_animated(matrix4x4& out, float dt, const matrix4x4& current,
                                                     const matrix4x4& animated);
  virtual matrix4x4& get_frame_orientation(matrix4x4& out, float dt, const matrix4x4& current,
                                           const matrix4x4& animated);
  virtual matrix4x4& apply_root_motion(matrix4x4& out);
  virtual void check_destination_reached(float dt);
  virtual void rearm_windows();
  virtual float consume_start_delay(float dt, float& delay);
  virtual void clamp_windows(float dt);
  virtual void consume_window(float dt, float& time_left) { time_left -= dt; }
  virtual void apply_compensation(float dt);

  // The signal scans over the layer's current animation: the smallest time
  // to a listed signal that lies ahead (the first on ties), else the time
  // left in the cycle and false; and whether any listed signal lies ahead.
  bool earliest_signal_time(const signal_list& list, float* out) const;
  bool any_signal_ahead(const signal_list& list) const;

  vector3d start_position;   // the owner's world position at initialize
  vector3d destination;      // the world point the owner is carried to
  vector3d desired_forward;  // what the owner's z axis turns toward; need not be unit
  vector3d desired_up;       // what its y axis tilts toward; need not be unit
  float max_move_speed;      // units per second; 0.0001 or less: no cap
  float max_turn_rate;       // radians per second; 0.0001 or less: no cap
  float move_speed;          // constant approach speed; -1 or less: unset
  float turn_speed;          // constant tilt speed of the up axis; -1 or less: unset
  int32_t move_mode_before;  // mocomp_mode values
  int32_t face_mode_before;
  int32_t move_mode_during;
  int32_t face_mode_during;
  int32_t move_mode_after;
  int32_t face_mode_after;
  float face_start_delay;  // animation seconds until the window opens; 0 once open
  float move_start_delay;
  float face_time_left;  // animation seconds left; negative once closed
  float move_time_left;
  float face_window_length;  // never less than its time left while that is positive
  float move_window_length;
  float last_anim_time;  // the layer's unwrapped animation time at the last counted update
  signal_list face_end_signals;
  signal_list move_end_signals;
  signal_list face_start_signals;
  signal_list move_start_signals;
  uint8_t has_destination;
  uint8_t has_desired_forward;
  uint8_t use_ik_crawl;
  uint8_t pad_[1];
};
static_assert(offsetof(move_and_face, start_position) == 16);
static_assert(offsetof(move_and_face, max_move_speed) == 64);
static_assert(offsetof(move_and_face, face_end_signals) == 132);
static_assert(sizeof(move_and_face) == 168);

}  // namespace als
