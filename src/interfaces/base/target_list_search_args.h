#pragma once
// The arguments of the best-entry searches over lists of interfaces and of
// AI cores (the hero's grab, switch and opponent searches, the manipulable
// object sets): a region in front of the searcher (distance band, height
// band, facing cone, elevation limit), the flag word handed to the target
// evaluation, and the optional filter, output, overrides and exclusions.
//
// The searches themselves run on the AI's target evaluation, above this
// library; code here reaches them through player_interface_setup, which the
// hero area installs at start-up.

#include <cstdint>
#include <vector>

#include "core/base/service_table.h"
#include "core/base/stub_log.h"
#include "core/math/vector3d.h"
#include "entity/handles/entity_handle.h"

class entity_base;
class generic_interface;
struct target_hit_info;  // interfaces/manip/manip_search.h

// With either flag the candidates go to the evaluation's collector, which
// makes the choice; without, the strictly highest score above 0 wins.
inline constexpr uint32_t target_list_collect_flags = 0x40u | 0x80u;

struct target_list_search_args {
  float min_distance = 0.0f;
  float max_distance = 0.0f;
  float min_height = 0.0f;
  float max_height = 0.0f;
  float cone_cosine = -1.0f;      // -1 or below: any direction
  float elevation_limit = -1.0f;  // below -1: none
  uint32_t flags = 0;
  // Keeps (true) or refuses a candidate; `value` is its distance from the
  // search position across the up axis. May be null.
  bool (*filter)(const generic_interface* item, float value) = nullptr;
  target_hit_info* out = nullptr;  // the winner's record; may be null
  // Overrides of the searcher's position, forward axis and up axis; null:
  // the searcher's (without a searcher: the origin, +z and +y).
  const vector3d* position = nullptr;
  const vector3d* facing = nullptr;
  const vector3d* up = nullptr;
  // Owners whose handles are listed here are not evaluated. May be null.
  const std::vector<entity_handle>* exclusion = nullptr;
  float last = 20.0f;  // handed to the evaluation unchanged
};

// A list of interfaces seen through an accessor, so that a vector of any
// interface class can be searched without copying it.
struct interface_list_view {
  const void* data = nullptr;
  uint32_t count = 0;
  generic_interface* (*at)(const void* data, uint32_t index) = nullptr;

  template <class T>
  static interface_list_view of(const std::vector<T*>& items) {
    return interface_list_view{items.data(), static_cast<uint32_t>(items.size()),
                               [](const void* d, uint32_t i) -> generic_interface* {
                                 return static_cast<T* const*>(d)[i];
                               }};
  }
  static interface_list_view of(generic_interface* const* items, uint32_t n) {
    return interface_list_view{items, n, [](const void* d, uint32_t i) -> generic_interface* {
                                 return static_cast<generic_interface* const*>(d)[i];
                               }};
  }
};

// The search itself is the hero's answer player_interface_setup().find_best_entity_in_list
// (interfaces/player/player_interface.h).
