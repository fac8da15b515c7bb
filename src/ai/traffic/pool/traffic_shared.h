#pragma once
// Small routines of the traffic code that other code calls as well: the
// vehicle's turn signal, a cyclic blend of four-float keys, vector and
// matrix helpers, the road profile tests and a few traffic accessors.

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "core/math/vector4.h"

class entity_base;
struct road_segment;
struct traffic_vehicle;

// A vehicle's turn signal: which side blinks, whether it is on, whether the
// lamp is lit, the blink timer and the time it has been on. The vehicle
// brain switches it on and off for its turns.
struct turn_signal {
  uint8_t side;
  uint8_t on;
  uint8_t lit;
  uint8_t pad3;
  float blink_timer;
  float total;

  // While on, the lamp toggles every half second; after 10 s the signal
  // goes off by itself.
  void update(float dt);
  // On for the side, lit, with both timers restarted; nothing when it is
  // on for that side already.
  void signal(uint8_t which);
  void off() { on = 0; }
};
static_assert(sizeof(turn_signal) == 12);

// out = key i × (1 − f) + key i + 1 × f with x = n × t, i = trunc(x) and
// f = x − i, the keys taken round as a closed loop (a negative t wraps
// backwards); nothing is written when n < 1.
void cyclic_key_lerp4(vector4& out, const vector4* keys, int32_t n, float t);

float vector4_length_squared(const vector4& v);
// (point, 1) − b.
vector4 vector4_point_minus(const vector3d& point, const vector4& b);
// a − (point, 1).
vector4 vector4_minus_point(const vector4& a, const vector3d& point);
float vector3d_dot_f32(const vector3d& a, const vector3d& b);
// The matrix's axis rows with the given position row.
matrix4x4 matrix4x4_with_position(const matrix4x4& m, const vector4& position);

bool road_segment_is_single_lane(const road_segment* s);
bool road_segment_is_restricted(const road_segment* s);
// False while no road network is loaded or for a lane outside the table.
bool traffic_lane_is_restricted(int32_t lane);

// A model's light word: its light flags, plus 0x10 at night.
uint32_t traffic_model_light_word(const void* model);
// A vehicle's lamps into its simple-variant interface (when it has one):
// its model's light word with 0x100 for the brake lamps, 0x1000 reversing,
// 0x10000 and 0x100000 for the lit indicator of side 1 or 0; 0 without
// model data.
void vehicle_set_light_flags(entity_base* vehicle, const void* model, bool brake, bool reverse, bool signal1,
                             bool signal0);

// The byte goes into the traffic manager's clear mode.
void traffic_set_clear_mode(uint8_t mode);
// The record's light entity while its handle still resolves to it.
entity_base* traffic_vehicle_light_entity(const traffic_vehicle* r);
// Gives the traffic pool's job type back to the job queue.
void traffic_unregister_job_type();
