#pragma once
// A vehicle's engine sound on its entity's sound interface: the loop starts
// and stops ("play_vehicle", "stop_vehicle"), "acceleration" and "speed"
// follow through two rate limiters, strong load posts "engine_rev" or
// "brake", and the horn and impacts play. Every vehicle embeds one in its
// 76-byte sound block; the vehicle code above hands it the vehicle's
// handle, load, speed and position. Updates are thinned out for vehicles
// that are parked or far from the listener.

#include <cstdint>

#include "audio/sound_value.h"
#include "core/math/vector3d.h"

// Below this many frames a parked or far vehicle skips its update.
inline constexpr uint32_t vehicle_sound_full_update_frames = 30;
inline constexpr float vehicle_sound_far_squared = 3000.0f;
inline constexpr float vehicle_sound_strong_load = 20.0f;

struct vehicle_sound {
  uint8_t playing;
  uint8_t pad_1[3];
  uint32_t vehicle;  // entity handle; 0: none
  uint8_t horn;
  uint8_t unread;
  uint8_t pad_10[2];
  uint32_t frame_counter;  // frames since the last full update
  vector3d last_position;
  float last_time;      // the sound timer's seconds at the last update
  uint32_t skip_count;  // updates still to skip after a start
  uint8_t coasting;     // set by the vehicle: the speed target is 0
  uint8_t pad_37[3];
  sound_value acceleration;
  sound_value speed;
  uint32_t unused;

  // All clear, the limiters at rest (the vehicle's post-load).
  void reset();
  // Starts the loop when the vehicle has a sound interface; the next two
  // updates only record where and when.
  void play(uint32_t vehicle_handle);
  // The loop stops; a dead handle is only cleared.
  void stop();
  void stop_when(int32_t value) {
    if (value == 1) stop();
  }
  void release() { stop(); }
  void set_horn(uint32_t vehicle_handle, bool on);
  void impact(uint32_t vehicle_handle, float amount);
  // Per vehicle frame: load is signed (positive pulling, negative braking),
  // speed the physics' speed; the listener and the sound timer are the
  // layer's. The second form takes them as arguments.
  void update(float load, float speed_now, const vector3d& position);
  void update(float load, float speed_now, const vector3d& position, const vector3d& listener, float now);
};
static_assert(sizeof(vehicle_sound) == 76);

// The vehicle's loop stops (vehicle_sound::stop).
void vehicle_sound_stop(vehicle_sound& s);

// Engine loops started since the process began: the "play_vehicle" posts
// that the sound engine took (a post it refused, or a vehicle without a
// sound interface, starts none).
uint32_t vehicle_sound_loops_started();
