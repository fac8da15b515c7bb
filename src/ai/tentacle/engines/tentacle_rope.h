#pragma once
// The rope that the rope engines of a tentacle step: a chain of unit masses,
// the first at the anchor, the last at the end, those between at the control
// points, joined by springs of one rest length, pulled by a constant
// acceleration and damped. Pinned points never move under the step.

#include <cstdint>
#include <vector>

#include "core/math/vector3d.h"

struct tentacle_rope_particle {
  uint32_t lead = 0;  // the build's root word for the first point, else 0
  vector3d position;
  vector3d previous;  // where the point was before this frame's step (or the last move)
  vector3d velocity;
  vector3d force;  // external force, added to the springs' every sub-step
  uint8_t pinned = 0;
  uint8_t moved = 0;  // set from outside since the last step
};

struct tentacle_rope {
  // The step keeps each sub-step at most this long: the springs of the
  // engines (stiffness 1000 with damping 5..10) stay stable at that size, so
  // a long frame takes more sub-steps instead of blowing up.
  static constexpr float max_sub_step = 1.0f / 120.0f;
  // A frame longer than this (a debugger pause, a load) is simulated for
  // this long only, which bounds the work of one step.
  static constexpr float max_step = 10.0f;

  std::vector<tentacle_rope_particle> particles;
  float drag = 0.0f;            // velocity damping
  float elasticity = 0.0f;      // spring constant
  float segment_length = 0.0f;  // rest length of every spring
  vector3d gravity{0.0f, -10.0f, 0.0f};
  int32_t iterations = 4;  // sub-steps per step, raised when a sub-step would be too long
  uint8_t collide = 0;
  uint8_t option = 1;

  // Lays the rope along start, the count given points and end (count + 2
  // points): the root alone pinned and holding root_word, point i moving at
  // velocity_ramp × i / (n − 1). length > 0 is the total used as given, else
  // the polyline's own length; the rest length is it over count + 1. Drag
  // and elasticity are cleared for the owner to set.
  void build(const vector3d& start, const vector3d& end, const vector3d* points, uint32_t count, float length,
             const vector3d& velocity_ramp, uint32_t root_word);
  uint32_t count() const { return static_cast<uint32_t>(particles.size()); }
  void set_total_length(float total);
  float total_length() const;
  // Moves one point from outside (pinned ones too: how the owner drags the
  // root); its previous position becomes where it was. Refused, with an
  // error, for an index past the end or a coordinate that is not strictly
  // inside ±1e30.
  bool set_point_position(uint32_t index, const vector3d& p);
  // Advances the springs by dt seconds in sub-steps of at most max_sub_step.
  void step(float dt);
  // Point 0 to root_out, points 1..count to array_out, every later point to
  // tip_out (which ends with the last one). Null outputs are skipped.
  void get_positions(vector3d* root_out, vector3d* tip_out, vector3d* array_out, uint32_t count_out) const;
};
