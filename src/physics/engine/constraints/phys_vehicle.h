#pragma once
// A physically driven vehicle: one chassis rigid body on up to four wheel
// constraints. The wheel record carries the wheel's geometry, suspension,
// friction and drive state (its rows are the solver's); the vehicle record
// groups the wheels and turns the driver's inputs into each wheel's drive or
// brake and into Ackermann steering.
//
// Each frame the vehicle code sets the input bits and the steering inputs,
// calls update_steering and apply_inputs, casts every wheel's probe segment
// and sets or clears its contact, steps the world, then reads the wheels'
// display poses.

#include <cstddef>
#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector4.h"
#include "physics/engine/phys_world.h"

// Wheel flags set at set-up from the wheel's definition (the solver owns the
// low three: in contact, bottomed out, sliding).
inline constexpr uint32_t rbc_wheel_steerable = 0x08;
inline constexpr uint32_t rbc_wheel_driven = 0x10;
inline constexpr uint32_t rbc_wheel_handbrake = 0x20;
inline constexpr uint32_t rbc_wheel_foot_brake = 0x40;

inline constexpr uint32_t rbc_wheel_mode_drive = 0;
inline constexpr uint32_t rbc_wheel_mode_brake = 1;

// The seven set-up values of a wheel, in the record's order.
struct rbc_wheel_settings {
  float radius;
  float longitudinal_friction;
  float lateral_friction;
  float suspension_stiffness;
  float suspension_damping;
  float suspension_travel;
  float force_point_lift;
};

// Stores the geometry (chassis axes) and the set-up values; drive scales 1,
// brake 0, outputs 0, braking mode, flags 0. A radius of 0 or less (or not
// finite) is refused: the record is left as it was and false comes back.
bool rbc_wheel_setup(rbc_wheel* w, const vector4& hub, const vector4& down, const vector4& axle,
                     const rbc_wheel_settings& settings);
void rbc_wheel_set_drive(rbc_wheel* w, float angular_speed, float strength);
void rbc_wheel_set_brake(rbc_wheel* w, float strength);
// Point and normal in the ground body's axes.
void rbc_wheel_set_contact(rbc_wheel* w, rigid_body* ground, const vector4& point, const vector4& normal);
void rbc_wheel_clear_contact(rbc_wheel* w);
// The segment the game casts to find the ground: the world hub h and the
// world suspension direction d give h - d r to h + d r.
void rbc_wheel_probe_segment(const rbc_wheel* w, const matrix4x4& chassis_pose, vector4& out_start,
                             vector4& out_end);

inline constexpr uint32_t phys_vehicle_input_handbrake = 0x01;
inline constexpr uint32_t phys_vehicle_input_foot_brake = 0x02;
inline constexpr uint32_t phys_vehicle_input_forward = 0x04;
inline constexpr uint32_t phys_vehicle_input_reverse = 0x08;
inline constexpr uint32_t phys_vehicle_input_coast_brake = 0x10;

inline constexpr int32_t phys_vehicle_max_wheels = 4;

struct alignas(16) phys_vehicle {
  rbc_wheel* slots[phys_vehicle_max_wheels];
  rbc_wheel** wheels;  // the first slot
  int32_t wheel_count;
  uint32_t unused_24[2];
  float drive_angular_speed;
  float drive_strength;
  float handbrake_strength;
  float foot_brake_strength;
  float coast_brake_strength;
  float reference_radius;  // the first wheel's radius
  float steering_input[2];  // summed
  float steering_angle;     // radians
  float max_steering_angle;
  float steering_rate;  // radians per second
  uint32_t unused_76;
  vector4 reference_point;  // chassis axes: the steering axle's centre
  float wheelbase;
  uint32_t inputs;

  // Stores the values; steering angle and inputs 0, no input bits. The
  // wheel slots are left to add_wheel (init does not empty them).
  void init(float handbrake, float foot_brake, float angular_speed, float strength, float coast_brake,
            float radius, float max_angle, float rate, const vector4& point, float base);
  // Empties the slots.
  void clear_wheels();
  // Allocates a wheel on the chassis, sets it up, gives it its set-up bits
  // and shown compression and puts it into the next slot. Null (nothing
  // allocated) for a fifth wheel or a refused radius; null when the pool
  // has none (after the pool's line unless may_fail).
  rbc_wheel* add_wheel(rigid_body* chassis, const vector4& hub, const vector4& down, const vector4& axle,
                       const rbc_wheel_settings& settings, uint32_t setup_bits, float shown_compression,
                       bool may_fail);
  // Each wheel's drive or brake from the input bits.
  void apply_inputs();
  // Moves the steering angle towards the inputs at the steering rate, then
  // points the steerable axles and sets every wheel's drive scales.
  void update_steering(float dt);
  // The display pose of wheel i in chassis axes; identity for a slot
  // outside the wheels.
  void get_wheel_pose(int32_t i, matrix4x4& out) const;
};
static_assert(offsetof(phys_vehicle, wheels) == 16);
static_assert(offsetof(phys_vehicle, wheel_count) == 20);
static_assert(offsetof(phys_vehicle, drive_angular_speed) == 32);
static_assert(offsetof(phys_vehicle, reference_radius) == 52);
static_assert(offsetof(phys_vehicle, steering_angle) == 64);
static_assert(offsetof(phys_vehicle, reference_point) == 80);
static_assert(offsetof(phys_vehicle, inputs) == 100);
static_assert(sizeof(phys_vehicle) == 112);

// Below this steering angle (radians) the vehicle steers straight ahead.
inline constexpr float phys_vehicle_straight_angle = 0.005f;
