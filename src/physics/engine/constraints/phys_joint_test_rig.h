#pragma once
// Test rig for the constraint kinds' rows: a small world for the bodies, a
// solver context over an arena of its own, and solver bodies made by hand so
// that a test can build one kind's rows and read them back without the
// island solver.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "physics/engine/solver/phys_rows.h"
#include "physics/engine/solver/phys_solver.h"
#include "physics/engine/phys_test_world.h"
#include "physics/engine/phys_world.h"

namespace joint_test {

class JointRig : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(phys_world_create(phys_test::small_info()), nullptr);
    arena.assign(64 * 1024 + 16, 0);
    context = phys_solver_context{};
    phys_solver_set_arena(context, arena.data(), static_cast<uint32_t>(arena.size()));
    solver_bodies.clear();
  }
  void TearDown() override { phys_world_destroy(); }
  // A fresh world and arena, for the next case of a table.
  void restart() {
    TearDown();
    SetUp();
  }

  // A unit-mass body with unit moments at the pose; it joins the "island"
  // (gets a solver body) unless asked not to.
  rigid_body* body(const matrix4x4& pose, bool movable = true) {
    rigid_body* b = phys_pool_alloc_rigid_body(false);
    const vector4 zero(0, 0, 0, 0);
    b->init(1.0f, vector4(1, 1, 1, 0), pose, zero, zero, 0.0f, 3);
    b->predicted = pose;  // at rest, as the step would predict it
    if (movable) join(b);
    return b;
  }
  void join(rigid_body* b) {
    auto sb = std::make_unique<solver_body>();
    *sb = solver_body{};
    sb->body = b;
    sb->inv_mass = b->inv_mass;
    b->solver = sb.get();
    rigid_body_world_inverse_inertia(b->inv_inertia, b->pose, b->inv_inertia_world);
    solver_bodies.push_back(std::move(sb));
  }

  template <typename T>
  static int count(const T* head) {
    int n = 0;
    for (; head != nullptr; head = head->next) ++n;
    return n;
  }

  std::vector<uint8_t> arena;
  phys_solver_context context;
  std::vector<std::unique_ptr<solver_body>> solver_bodies;
};

}  // namespace joint_test
