#pragma once
// A 3D value that follows a target like a damped spring, one step per frame:
// the cameras smooth their positions, look-at points and up vectors with it.
// vector_corrector_axis pulls along one axis and across it with separate
// rates. The steps reach the other operations through the virtual table, so
// the axis form changes the update by overriding integrate alone. (For
// objects of exactly these two classes the step knows what the table holds
// and takes their bodies inline; a derived class still goes through it.)
//
// Correctors are members of their owners and never deleted through a
// pointer, so there is no virtual destructor.

#include <cstdint>

#include "core/math/vector3d.h"

class vector_corrector {
 public:
  // Target (0, 0, 0), rates 10, 1, 0, no overshoot; snapped, with a snap
  // pending for the first update.
  vector_corrector();

  // snap, then reset_pending = again.
  virtual void reset(bool again);
  // current = target, velocity = 0, no snap pending.
  virtual void snap();
  virtual void set_no_overshoot(bool flag);
  virtual void set_rates(float stiffness_, float damping_, float friction_);
  virtual void set_target(const vector3d& target_);
  virtual vector3d get_current();
  // One step towards the target; returns the new current value. A step of
  // dt 0 or less (or NaN) changes nothing: stopping on the target divides
  // by dt.
  virtual vector3d update(float dt);
  // set_target, then update.
  virtual vector3d update_towards(float dt, const vector3d& target_);
  // Changes the velocity for one step towards a target `error` away.
  virtual void integrate(float dt, const vector3d& error);

  vector3d current;
  vector3d target;
  vector3d velocity;  // units per second
  float stiffness;    // pull per unit of distance
  float damping;      // brake per unit of velocity
  float friction;     // fraction of the velocity lost per second
  uint8_t reset_pending;
  uint8_t no_overshoot;
};
static_assert(sizeof(vector_corrector) == 56, "table, three vectors, three rates, two flags");

class vector_corrector_axis : public vector_corrector {
 public:
  // As the plain corrector, with a zero axis and zero axis rates; the owner
  // sets the axis and its rates before the first step.
  vector_corrector_axis();

  // The rates along the axis, then the rates across it.
  virtual void set_axis_rates(float axis_stiffness_, float axis_damping_, float axis_friction_, float stiffness_,
                              float damping_, float friction_);
  // The base rates act across the axis, the axis rates along it. The axis is
  // taken as given (the owner writes a unit vector); a zero axis leaves only
  // the base rates.
  void integrate(float dt, const vector3d& error) override;

  vector3d axis;
  float axis_stiffness;
  float axis_damping;
  float axis_friction;
};
static_assert(sizeof(vector_corrector_axis) == 80, "the axis and its three rates follow");
