#pragma once
// Camera effect records: the camera shakes the effect system starts, four at
// most per manager, stepped once a frame under the manager's lock.

#include <cstddef>
#include <cstdint>

#include "core/locks/recursive_lock.h"
#include "core/math/vector3d.h"

class camera;

// One random channel of a shake's noise.
struct camera_shake_channel {
  float interval;  // seconds between random targets
  float current;
  float target;
  float timer;
  float amplitude;
  uint8_t enabled;
  uint8_t padding[3];
};
static_assert(sizeof(camera_shake_channel) == 24);

// The last sample (x from the second channel, y from the third, z from the
// first) and the three channels.
struct camera_shake_noise {
  vector3d sample;
  camera_shake_channel channels[3];
};
static_assert(sizeof(camera_shake_noise) == 84);

struct camera_effect_record {
  // Every field zero: a free record.
  camera_effect_record();

  float amplitude;
  float frequency;
  float duration;  // seconds; 0 (or less) = no end
  float frequency_damping;
  float noise_mix;  // 0 pure sine along the direction, 1 pure noise
  vector3d direction;
  camera_shake_noise noise;
  float elapsed;  // seconds since the effect was added
  float phase;
  float current_frequency;
  uint32_t key;  // 0 = free; the active effect's key otherwise
};
static_assert(sizeof(camera_effect_record) == 132);
static_assert(offsetof(camera_effect_record, duration) == 8);
static_assert(offsetof(camera_effect_record, noise) == 32);
static_assert(offsetof(camera_effect_record, elapsed) == 116);
static_assert(offsetof(camera_effect_record, key) == 128);

// Applies one record to the camera for this frame.
//
// TODO(hero): the shake itself (strength fading over the duration, the sine
// along the direction mixed with the noise, frequency damping) moves the
// camera; for now the record only ages.
void camera_effect_apply(camera_effect_record& record, camera* target, float dt);

struct camera_effect_manager {
  static constexpr int record_count = 4;

  camera_effect_manager();

  // Steps every active record in order: one whose duration is above 0 and
  // whose elapsed time has passed it becomes free, and is applied once more
  // on that step all the same.
  void frame(camera* target, float dt);

  camera_effect_record records[record_count];
  recursive_lock lock;
  uint32_t key_counter;  // the last key handed out; 0 at start
};
