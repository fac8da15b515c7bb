#pragma once
// Test support for the solver's own tests: bodies made by hand (no world
// needed), a context over an arena of a chosen size, and solver bodies
// carved for a set of bodies the way an island sub-step carves them.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/debug/platform_hooks.h"
#include "physics/engine/solver/phys_rows.h"
#include "physics/engine/solver/phys_solver.h"
#include "physics/engine/phys_test_world.h"

namespace solver_test {

inline std::vector<std::string>& lines() { return phys_test::reports(); }

// Keeps the debug output of a test.
struct scoped_lines {
  platform_hook_table saved = platform_hooks;
  scoped_lines() {
    platform_hooks.message_output = phys_test::keep_report;
    lines().clear();
  }
  ~scoped_lines() { platform_hooks = saved; }
};

inline void init_body(rigid_body& b, float inv_mass, const vector4& inv_inertia, float x, float y, float z) {
  std::memset(static_cast<void*>(&b), 0, sizeof(rigid_body));
  b.pose.set_identity();
  b.pose.m[3][0] = x;
  b.pose.m[3][1] = y;
  b.pose.m[3][2] = z;
  b.predicted = b.pose;
  b.inv_mass = inv_mass;
  b.inv_inertia = inv_inertia;
  b.gravity_scale = 1.0f;
  b.max_angular_speed = 1000.0f;
  b.max_substep = 0.033898305f;
  b.gravity_direction = vector4(0, -1, 0, 0);
  b.motion = 1000.0f;
  rigid_body_world_inverse_inertia(b.inv_inertia, b.pose, b.inv_inertia_world);
}

inline void init_static(rigid_body& b, uint32_t flags, float x = 0, float y = 0, float z = 0) {
  init_body(b, 0.0f, vector4(0, 0, 0, 0), x, y, z);
  b.flags = flags;
}

// A context over its own 16-aligned arena of `bytes`.
struct context_fixture {
  std::vector<uint8_t> block;
  phys_solver_context context{};

  explicit context_fixture(uint32_t bytes = 64 * 1024) : block(bytes + 16) {
    std::memset(static_cast<void*>(&context), 0, sizeof context);
    phys_solver_set_arena(context, arena(), bytes);
  }
  uint8_t* arena() {
    uintptr_t p = (reinterpret_cast<uintptr_t>(block.data()) + 15) & ~uintptr_t{15};
    return reinterpret_cast<uint8_t*>(p);
  }
  // A solver body for the body, as an island sub-step makes one.
  solver_body* add(rigid_body& b) {
    auto* sb = static_cast<solver_body*>(phys_solver_carve(context, sizeof(solver_body), 16));
    phys_solver_list_append(context.body_head, context.body_tail, sb);
    sb->dv = vector4(0, 0, 0, 0);
    sb->dw = vector4(0, 0, 0, 0);
    sb->inv_mass = b.inv_mass;
    sb->body = &b;
    b.solver = sb;
    return sb;
  }
};

inline phys_pulse_sum fresh_pulse() { return phys_pulse_sum{phys_pulse_sum_none, 0.0f}; }

}  // namespace solver_test
