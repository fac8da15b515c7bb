#pragma once
// The guard volumes a driving state places ahead of its vehicle and queries
// for obstacles; a guard keeps the hits of its last query until the next.
//
// TODO(ai): the volumes' shapes (spheres and capsules), their placement
// ahead of the vehicle and their collision queries; until then a query
// finds nothing and only counts itself.

#include <cstdint>

#include "core/math/vector3d.h"

struct ai_vehicle_record;

inline constexpr uint32_t guard_flag_active = 1u << 0;
inline constexpr uint32_t guard_flag_warn_peds = 1u << 1;
inline constexpr uint32_t guard_flag_include_characters = 1u << 2;

struct ai_vehicle_guard {
  uint32_t flags = 0;
  // Kinds of what the last query found; 0 nothing.
  uint32_t hits = 0;
  vector3d start{0.0f, 0.0f, 0.0f};
  vector3d end{0.0f, 0.0f, 0.0f};
  float radius = 0.0f;

  bool is_active() const { return (flags & guard_flag_active) != 0; }
  void set_active(bool on) { flags = on ? (flags | guard_flag_active) : (flags & ~guard_flag_active); }
};

// Placed round the vehicle's nose, and further ahead on its lane.
void place_near_guard(const ai_vehicle_record& record, ai_vehicle_guard& g);
void place_far_guard(const ai_vehicle_record& record, ai_vehicle_guard& g);
// One collision query of the guard: its hits replaced.
void query_guard(const ai_vehicle_record& record, ai_vehicle_guard& g);

// Guard queries made since the process started (all vehicles).
uint64_t ai_vehicle_guard_query_count();
