/*
 * Keeps a fixed set of rumble requests and turns them into one device level per frame. Effects add
 * and remove entries under the lock; update picks the strongest, ages them and passes the level to
 * apply_level, which smooths it and sends it. Suspend and clear go through apply_level too, so the
 * sent flag limits all three to one send until update opens the next frame.
 */
#include "hwospc/input/rumble_request_table.h"

#include <algorithm>

#include "hwospc/input/devices/input_device.h"
#include "hwospc/input/input_mgr.h"

// The id is the one word contains reads without the lock.
void rumble_entry_clear(rumble_entry& entry) {
  entry.strength = 0.0f;
  entry.duration = 0.0f;
  entry.elapsed = 0.0f;
  __atomic_store_n(&entry.id, 0u, __ATOMIC_RELAXED);
}

rumble_request_table::rumble_request_table(input_mgr* owner_)
    : next_id(0),
      suspend_count(0),
      lock{},
      target_level(0.0f),
      output_level(0.0f),
      sent(0),
      owner(owner_) {
  for (rumble_entry& entry : entries) rumble_entry_clear(entry);
}

uint32_t rumble_request_table::add(const rumble_request& request) {
  recursive_lock_guard held(&lock);
  for (rumble_entry& entry : entries) {
    if (entry.id != 0) continue;
    // Skips 0, which marks a free entry: after 0xFFFFFFFF the next id is 1.
    next_id = next_id + 1 == 0 ? 1 : next_id + 1;
    entry.strength = request.strength;
    entry.duration = request.duration;
    entry.elapsed = 0.0f;
    __atomic_store_n(&entry.id, next_id, __ATOMIC_RELAXED);
    return next_id;
  }
  return 0;
}

void rumble_request_table::remove(uint32_t id) {
  if (id == 0) return;
  recursive_lock_guard held(&lock);
  for (rumble_entry& entry : entries) {
    if (entry.id == id) {
      rumble_entry_clear(entry);
      return;
    }
  }
}

bool rumble_request_table::contains(uint32_t id) const {
  // Free entries carry 0, so without this check any free entry would count as a match.
  if (id == 0) return false;
  for (const rumble_entry& entry : entries)
    if (__atomic_load_n(&entry.id, __ATOMIC_RELAXED) == id) return true;
  return false;
}

void rumble_request_table::update(float dt) {
  recursive_lock_guard held(&lock);
  float level = 0.0f;
  if (suspend_count <= 0) {
    for (rumble_entry& entry : entries) {
      if (entry.id == 0) continue;
      // A request that runs out in this step still counts for this frame.
      level = std::max(level, entry.strength);
      entry.elapsed += dt;
      if (entry.duration > 0.0f && entry.elapsed > entry.duration) {
        rumble_entry_clear(entry);
      }
    }
  }
  apply_level(level, dt);
  sent = 0;
}

void rumble_request_table::suspend() {
  recursive_lock_guard held(&lock);
  ++suspend_count;
  // A dt of 0 leaves the smoothed level where it is. If this frame's level has already gone out,
  // the 0 waits for the next update.
  apply_level(0.0f, 0.0f);
}

void rumble_request_table::resume() {
  recursive_lock_guard held(&lock);
  --suspend_count;
}

void rumble_request_table::clear() {
  recursive_lock_guard held(&lock);
  for (rumble_entry& entry : entries) {
    rumble_entry_clear(entry);
  }
  // Zeroed by hand because apply_level, given a dt of 0, would keep the old smoothed level.
  output_level = 0.0f;
  apply_level(0.0f, 0.0f);
}

void rumble_request_table::apply_level(float level, float dt) {
  if (owner == nullptr) return;
  input_device* device = owner->get_device(owner->current_device);
  if (device == nullptr) return;
  const float old_target = target_level;
  const float old_output = output_level;
  target_level = owner->rumble_muted ? 0.0f : level;
  // The smoothing closes at most the whole gap in one step: a long frame
  // (a hitch, a cut scene's 0.5 s) would otherwise overshoot it many times.
  const float blend = std::min(1.0f, dt * 30.0f);
  output_level = std::max(0.0f, (old_target - old_output) * blend + old_output);
  // From rest, a level of 0.5 leaves a gap of 0.5 to the smoothed 0, so 1.0 is sent. That 1.0
  // becomes the target the next step smooths towards.
  if (target_level - output_level > 0.0001f) {
    target_level = std::min(1.0f, target_level + (target_level - output_level));
  } else if (target_level > old_output) {
    // The kick has pulled the smoothed level up past the real one, so it is set back. In the
    // example, a 1/30 s step brings it to 1.0 and this returns it to 0.5; left at 1.0, it would
    // hide the next rise.
    output_level = target_level;
  }
  if (!sent) device->set_rumble(target_level);
  sent = 1;
}
