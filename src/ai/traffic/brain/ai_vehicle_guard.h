#pragma once
// The guard volumes a driving state places round and ahead of its vehicle
// and queries for obstacles: spheres and capsules whose collision query
// collects the entities they touch. A guard keeps the hits of its last
// query until the next one.

#include <cstdint>
#include <vector>

#include "core/math/vector3d.h"

struct ai_vehicle_record;
class info_node;

inline constexpr uint32_t guard_flag_active = 1u << 1;
inline constexpr uint32_t guard_flag_warn_peds = 1u << 2;
inline constexpr uint32_t guard_flag_include_characters = 1u << 3;

inline constexpr uint32_t ai_vehicle_guard_kind_base = 0;
inline constexpr uint32_t ai_vehicle_guard_kind_sphere = 1;
inline constexpr uint32_t ai_vehicle_guard_kind_capsule = 2;

// Classes of a hit for the blocking test's masks.
inline constexpr uint32_t guard_class_chase_target = 1u << 0;
inline constexpr uint32_t guard_class_fellow_pursuer = 1u << 1;

class ai_vehicle_guard {
 public:
  ai_vehicle_guard() = default;
  virtual ~ai_vehicle_guard() = default;
  ai_vehicle_guard(const ai_vehicle_guard&) = delete;
  ai_vehicle_guard& operator=(const ai_vehicle_guard&) = delete;

  virtual uint32_t get_kind() const { return ai_vehicle_guard_kind_base; }

  bool is_active() const { return (flags & guard_flag_active) != 0; }
  void set_active(bool on) { flags = on ? (flags | guard_flag_active) : (flags & ~guard_flag_active); }
  void clear_hits();
  void add_character_hit(uint32_t entity_handle);
  void add_solid_hit(uint32_t entity_handle);

  std::vector<uint32_t> hits;  // entity handles found by the last query
  uint8_t character_hit = 0;
  uint8_t solid_hit = 0;
  uint32_t flags = guard_flag_active | guard_flag_include_characters;
};

class ai_vehicle_guard_sphere : public ai_vehicle_guard {
 public:
  uint32_t get_kind() const override { return ai_vehicle_guard_kind_sphere; }
  // Fills the hits from the collision world round the centre; the vehicle
  // of the record never counts.
  void query(const ai_vehicle_record& record);

  vector3d centre{0.0f, 0.0f, 0.0f};
  float radius = 0.0f;
};

class ai_vehicle_guard_capsule : public ai_vehicle_guard {
 public:
  uint32_t get_kind() const override { return ai_vehicle_guard_kind_capsule; }
  void query(const ai_vehicle_record& record);

  vector3d a{0.0f, 0.0f, 0.0f};
  vector3d b{0.0f, 0.0f, 0.0f};
  float radius = 0.0f;
};

// The vehicle's centre (midway between its axles) and heading.
void vehicle_guard_frame(const ai_vehicle_record& record, vector3d& centre, vector3d& heading);
// 3 m ahead of the centre, half the width round.
void place_near_guard(const ai_vehicle_record& record, ai_vehicle_guard_sphere& g);
// speed / 6 + 5.5 m ahead: further the faster the vehicle goes.
void place_far_guard(const ai_vehicle_record& record, ai_vehicle_guard_sphere& g);
// A thin capsule along one flank (side 1 the negative x side), one unit up.
void place_side_guard(const ai_vehicle_record& record, ai_vehicle_guard_capsule& g, uint32_t side);

// Guard queries made since the process started (all vehicles).
uint64_t ai_vehicle_guard_query_count();

// A car's guard that finds a wandering pedestrian tells it which way to
// jump: a car dodge (direction 1 to 4) posted in its wander module's
// reaction mailbox, the first poster winning. Anything but a wander module,
// or another direction, posts nothing.
void vehicle_guard_request_dodge_car(info_node* wander_module, uint32_t direction);
