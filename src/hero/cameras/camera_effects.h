#pragma once
// Camera shakes: each game camera holds four shake records, which the
// effect system starts through the current game camera and the camera steps
// once a frame. A shake is a sine along its direction mixed with three
// smooth random channels, its strength fading as 1 - (t / duration)². The
// records and the last key handed out are the camera's own: a shake started
// on one camera stays with it when another becomes current, and each camera
// counts its keys from 1.

#include <cstddef>
#include <cstdint>

#include "core/locks/recursive_lock.h"
#include "core/math/smoothing/random_noise.h"
#include "core/math/vector3d.h"

namespace Ise {
struct cam_shake_params;
}

// The last sample (x from the second channel, y from the third, z from the
// first) and the three channels.
struct camera_shake_noise {
  vector3d sample;
  random_noise_generator channels[3];
};
static_assert(sizeof(camera_shake_noise) == 84);

// Starts the three channels (second, third, then first: the order they
// draw their random numbers in) with the amplitude and interval.
void camera_shake_noise_start(camera_shake_noise& noise, float amplitude, float interval);
// Steps the channels in the same order and keeps the sample.
vector3d camera_shake_noise_sample(camera_shake_noise& noise, float dt);

struct camera_effect_record {
  // Every field zero: a free record.
  camera_effect_record();

  float amplitude;
  float frequency;
  float duration;  // seconds; 0 (or less) = no end
  float frequency_damping;  // relative loss of frequency per second
  float noise_mix;  // 0 pure sine along the direction, 1 pure noise
  vector3d direction;
  camera_shake_noise noise;
  float elapsed;  // seconds since the effect was added
  float phase;    // radians
  float current_frequency;
  uint32_t key;  // 0 = free; the active effect's key otherwise
};
static_assert(sizeof(camera_effect_record) == 132);
static_assert(offsetof(camera_effect_record, duration) == 8);
static_assert(offsetof(camera_effect_record, direction) == 20);
static_assert(offsetof(camera_effect_record, noise) == 32);
static_assert(offsetof(camera_effect_record, elapsed) == 116);
static_assert(offsetof(camera_effect_record, key) == 128);

// Fills a record from the shake's parameters (key left alone); the noise
// interval is 0.5 / frequency. A frequency of 0, a non-finite one, or one
// that puts the interval at 1/30 s or less gives white-noise channels; a
// non-finite frequency also holds the sine still, so no parameters make the
// offset NaN.
void shake_start(camera_effect_record& record, const Ise::cam_shake_params& params);
// Adds this frame's displacement of one record to offset and ages it.
void shake_step(camera_effect_record& record, vector3d& offset, float dt);

class camera_effect_manager {
 public:
  static constexpr int record_count = 4;

  camera_effect_manager();

  // Steps every active record in order and adds its displacement to
  // *offset: one whose duration is above 0 and whose elapsed time has passed
  // it becomes free, and is stepped once more on that call at strength 0.
  void apply(vector3d* offset, float dt);
  // Takes the first free record; its key, or 0 when all four are busy.
  // Keys count up from 1 and skip 0 when the counter wraps.
  uint32_t add(const Ise::cam_shake_params& params);
  // False for key 0 and for a key no record holds.
  bool is_active(uint32_t key) const;
  // Frees the record holding the key; key 0 does nothing.
  void remove(uint32_t key);
  void clear();

  camera_effect_record records[record_count];
  recursive_lock lock;
  uint32_t key_counter;  // the last key handed out; 0 at start
};

// Takes the first free record of the manager for a new key and writes its
// index; 0 when all four are busy, the index then left as it was. Keys
// count up from 1 and skip 0 when the counter wraps.
uint32_t shake_record_take(camera_effect_manager& manager, int& index);
