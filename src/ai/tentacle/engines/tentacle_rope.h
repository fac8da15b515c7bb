#pragma once
// The rope that the rope engines of a tentacle step: a chain of particles,
// the first at the anchor, the last at the end, those between at the control
// points, kept at a segment length apart under gravity and drag.
//
// TODO(world): the world objects' rope simulation (its integration,
// elasticity and collision) replaces this minimal chain, which keeps only
// the fields and operations the engines use.

#include <cstdint>
#include <vector>

#include "core/math/vector3d.h"

struct tentacle_rope_particle {
  vector3d position;
  vector3d previous;
  vector3d velocity;
  vector3d force;
  uint8_t pinned;
};

struct tentacle_rope {
  std::vector<tentacle_rope_particle> particles;
  float drag = 10.0f;
  float elasticity = 1000.0f;
  float segment_length = 0.0f;
  vector3d gravity{0.0f, 0.0f, 0.0f};
  int32_t iterations = 4;
  uint8_t collide = 0;
  uint8_t option = 1;

  // count particles on the given points; length < 0 keeps their own mean
  // spacing, else the segment length is made from the total.
  void setup(const vector3d* points_in, uint32_t count, float length, const vector3d& gravity_vector);
  uint32_t count() const { return static_cast<uint32_t>(particles.size()); }
  void set_total_length(float total);
  float total_length() const;
  // Verlet step by dt, then the segment constraints; pinned particles stay.
  void step(float dt);
};
