#pragma once
// Test support for the rigid-body engine: a world made and destroyed around
// a test, debug output kept for reading back, a scratch block, and hand-made
// contact-point blocks carved from the world's pulse-sum buffer the way the
// collision pass carves them.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/debug/platform_hooks.h"
#include "core/math/matrix4x4.h"
#include "physics/engine/phys_world.h"
#include "physics/game/physics_world.h"

namespace phys_test {

inline std::vector<std::string>& reports() {
  static std::vector<std::string> kept;
  return kept;
}

inline void keep_report(const char* text) { reports().emplace_back(text); }

inline int count_reports(const std::string& text) {
  int n = 0;
  for (const std::string& r : reports())
    if (r.find(text) != std::string::npos) ++n;
  return n;
}

inline phys_mem_info small_info(int32_t n = 8) {
  phys_mem_info info;
  info.m_num_rigid_body = n;
  info.m_num_user_rigid_body = n;
  info.m_num_pulse_sum = 64 * 1024;
  info.m_num_rbc_point = n;
  info.m_num_rbc_hinge = n;
  info.m_num_rbc_dist = n;
  info.m_num_rbc_ragdoll = n;
  info.m_num_rbc_wheel = n;
  info.m_num_rbc_angular_actuator = n;
  info.m_num_rbc_contact = n;
  return info;
}

// The game's counts, the very table the game sets the world up with.
inline phys_mem_info game_info() { return physics_world_mem_info(); }

// Makes the world (and its scratch block) for the test's lifetime and keeps
// the debug output.
struct scoped_world {
  platform_hook_table saved = platform_hooks;
  std::vector<uint8_t> scratch_block;
  phys_world* world;

  explicit scoped_world(const phys_mem_info& info = small_info(), uint32_t scratch_bytes = 256 * 1024)
      : scratch_block(scratch_bytes + 16) {
    platform_hooks.message_output = keep_report;
    reports().clear();
    // One world at a time: a second test world in the same scope replaces
    // the first (whose destructor then finds no world left to destroy).
    phys_world_destroy();
    world = phys_world_create(info);
    if (scratch_bytes > 0) phys_world_set_scratch(scratch(), scratch_bytes);
  }
  ~scoped_world() {
    phys_world_destroy();
    platform_hooks = saved;
  }
  uint8_t* scratch() {
    uintptr_t p = (reinterpret_cast<uintptr_t>(scratch_block.data()) + 15) & ~uintptr_t{15};
    return reinterpret_cast<uint8_t*>(p);
  }
};

inline matrix4x4 pose_at(float x, float y, float z) {
  matrix4x4 m;
  m.set_identity();
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

// A unit-mass body with unit moments at (x, y, z), at rest.
inline rigid_body* make_body(float x = 0, float y = 0, float z = 0) {
  rigid_body* b = phys_pool_alloc_rigid_body(false);
  if (b != nullptr)
    b->init(1.0f, vector4(1, 1, 1, 0), pose_at(x, y, z), vector4(0, 0, 0, 0), vector4(0, 0, 0, 0), 0.0f, 1);
  return b;
}

// A block of `points` contact points pushed onto the contact's current chain,
// carved from the buffer being filled; null when it does not fit.
inline phys_contact_block* feed_contact(rbc_contact* c, uint32_t points) {
  phys_byte_buffer* buffer = phys_world_get_pulse_sum_buffer();
  const uintptr_t p = (reinterpret_cast<uintptr_t>(buffer->current) + 15) & ~uintptr_t{15};
  const uint32_t bytes = sizeof(phys_contact_block) + 48 * points;
  if (p + bytes > reinterpret_cast<uintptr_t>(buffer->end)) return nullptr;
  buffer->current = reinterpret_cast<uint8_t*>(p + bytes);
  phys_contact_block* block = reinterpret_cast<phys_contact_block*>(p);
  std::memset(static_cast<void*>(block), 0, bytes);
  block->point_count = points;
  block->points_a = reinterpret_cast<vector4*>(p + sizeof(phys_contact_block));
  block->points_b = block->points_a + points;
  block->pulses = reinterpret_cast<phys_contact_pulse*>(block->points_b + points);
  block->next = c->current;
  c->current = block;
  return block;
}

}  // namespace phys_test
