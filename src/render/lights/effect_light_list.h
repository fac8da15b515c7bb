#pragma once
// The lights that running effects hang on their owners: a process-wide list
// the effect listeners add to and remove from by handle. Each record is the
// light's eight values as the frame light table copies point lights
// (position, radius, colour, intensity).
//
// TODO(world): the frame light table lights the scene with these records.

#include <cstdint>
#include <vector>

#include "core/locks/recursive_lock.h"

struct effect_light_record {
  float position[3];
  float radius;
  float colour[3];
  float intensity;
};
static_assert(sizeof(effect_light_record) == 32);

class effect_light_list {
 public:
  effect_light_list() = default;
  effect_light_list(const effect_light_list&) = delete;
  effect_light_list& operator=(const effect_light_list&) = delete;

  // A fresh handle (never 0) for a copy of the record.
  uint32_t add_light(const effect_light_record& record);
  // False for 0 or a handle the list does not hold.
  bool remove_light(uint32_t handle);
  // The held light's record replaced (a fading light each frame); false,
  // changing nothing, for a handle the list does not hold.
  bool update_light(uint32_t handle, const effect_light_record& record);
  // The held light's record, or null.
  const effect_light_record* find_light(uint32_t handle) const;
  uint32_t count() const { return static_cast<uint32_t>(lights.size()); }
  void clear();

 private:
  struct entry {
    uint32_t handle;
    effect_light_record record;
  };
  std::vector<entry> lights;
  uint32_t last_handle = 0;
  mutable recursive_lock lock{};
};

// The one list.
effect_light_list& effect_lights();
