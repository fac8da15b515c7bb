/*
 * Turns camera shakes into one displacement per frame, summed over a fixed pool of records. Adding
 * a shake claims a free record under a new key and loads its parameters; apply then steps the
 * records in use, and each adds its faded mix of sine and noise to the offset. The key alone marks
 * a record as used, so freeing one just zeroes the key and leaves the other fields for the next
 * start to overwrite.
 */
#include "hero/cameras/camera_effects.h"

#include <cmath>
#include <cstring>

#include "interfaces/effects/ise_listener.h"

namespace {

// The sine's phase advances by dt × this × frequency; kept as the shakes
// were tuned with it, not 2π.
constexpr float phase_per_cycle = 6.28f;

// The channels a sample reads, in the order they are started and stepped:
// x from the second, y from the third, z from the first.
constexpr int channel_order[3] = {1, 2, 0};

}  // namespace

void camera_shake_noise_start(camera_shake_noise& noise, float amplitude, float interval) {
  for (int c : channel_order) noise_start(noise.channels[c], amplitude, interval);
}

vector3d camera_shake_noise_sample(camera_shake_noise& noise, float dt) {
  float v[3];
  for (int i = 0; i < 3; ++i) v[i] = noise_sample(noise.channels[channel_order[i]], dt);
  noise.sample = vector3d(v[0], v[1], v[2]);
  return noise.sample;
}

camera_effect_record::camera_effect_record() { memset(static_cast<void*>(this), 0, sizeof(*this)); }

void shake_start(camera_effect_record& r, const Ise::cam_shake_params& p) {
  r.amplitude = p.strength();
  r.frequency = p.frequency();
  r.duration = p.duration();
  r.frequency_damping = p.frequency_damping();
  r.noise_mix = p.noise_mix();
  r.direction = vector3d(p.direction[0], p.direction[1], p.direction[2]);
  // A frequency of 0 or NaN puts the interval at infinity or NaN, and the
  // channels then draw white noise as they do at 1/30 s or less.
  camera_shake_noise_start(r.noise, 1.0f, 0.5f / r.frequency);
  r.elapsed = 0.0f;
  r.phase = 0.0f;
  r.current_frequency = std::isfinite(r.frequency) ? r.frequency : 0.0f;
}

void shake_step(camera_effect_record& r, vector3d& offset, float dt) {
  float a = r.amplitude;
  if (r.duration > 0.0f) {
    const float t = r.elapsed / r.duration;
    // With duration 4, one second in gives t = 0.25 and a strength of 1 - 0.0625 = 0.9375, so the
    // fade is slow at first and steepest at the end.
    a = r.amplitude * (1.0f - t * t);
  }
  // The step after expiry has t above 1 and a negative factor; unclamped, it would kick the camera
  // the opposite way.
  if (a < 0.0f) a = 0.0f;
  // Read before the phase advances, so the sine part starts from 0 instead of jumping.
  const float s = sinf(r.phase);
  r.phase += dt * phase_per_cycle * r.current_frequency;
  r.current_frequency -= r.frequency_damping * r.current_frequency * dt;
  if (r.current_frequency < 0.0f) r.current_frequency = 0.0f;
  const vector3d n = camera_shake_noise_sample(r.noise, dt);
  const float sine_weight = s * (1.0f - r.noise_mix);
  // The channels run at amplitude 1, so a scales both parts: sine 1, noise 0.4, mix 0.25,
  // direction 1 and a = 2 give (0.75 + 0.1) × 2 = 1.7.
  offset.x += (sine_weight * r.direction.x + n.x * r.noise_mix) * a;
  offset.y += (sine_weight * r.direction.y + n.y * r.noise_mix) * a;
  offset.z += (sine_weight * r.direction.z + n.z * r.noise_mix) * a;
  r.elapsed += dt;
}

camera_effect_manager::camera_effect_manager() : lock{}, key_counter(0) {}

void camera_effect_manager::apply(vector3d* offset, float dt) {
  vector3d scratch(0.0f, 0.0f, 0.0f);
  // A null offset still ages the records; only the displacement is dropped.
  vector3d& out = offset != nullptr ? *offset : scratch;
  recursive_lock_guard guard(&lock);
  for (camera_effect_record& record : records) {
    if (record.key == 0) continue;
    if (record.duration > 0.0f && record.elapsed > record.duration) record.key = 0;
    shake_step(record, out, dt);
  }
}

uint32_t shake_record_take(camera_effect_manager& manager, int& index) {
  recursive_lock_guard guard(&manager.lock);
  for (int i = 0; i < camera_effect_manager::record_count; ++i) {
    camera_effect_record& record = manager.records[i];
    if (record.key != 0) continue;
    ++manager.key_counter;
    if (manager.key_counter == 0) manager.key_counter = 1;
    record.key = manager.key_counter;
    index = i;
    return record.key;
  }
  return 0;
}

uint32_t camera_effect_manager::add(const Ise::cam_shake_params& params) {
  // Held across both calls so apply on another thread cannot step a keyed record before its
  // parameters are loaded. shake_record_take locks again, which the recursive lock allows.
  recursive_lock_guard guard(&lock);
  int index = 0;
  const uint32_t key = shake_record_take(*this, index);
  if (key != 0) shake_start(records[index], params);
  return key;
}

bool camera_effect_manager::is_active(uint32_t key) const {
  // Free records hold key 0, so the search would otherwise match one.
  if (key == 0) return false;
  for (const camera_effect_record& record : records)
    if (record.key == key) return true;
  return false;
}

void camera_effect_manager::remove(uint32_t key) {
  if (key == 0) return;
  recursive_lock_guard guard(&lock);
  for (camera_effect_record& record : records)
    if (record.key == key) record.key = 0;
}

void camera_effect_manager::clear() {
  recursive_lock_guard guard(&lock);
  // The counter keeps running, so after keys 1 to 4 the next add returns 5, not a key an old
  // holder may still keep.
  for (camera_effect_record& record : records) record.key = 0;
}
