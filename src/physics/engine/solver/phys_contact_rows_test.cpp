#include "physics/engine/solver/phys_contact_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "physics/engine/solver/phys_solver_test_support.h"

namespace {

using namespace solver_test;

// A contact-point block of k points laid out as the collision pass lays it
// out (header, the points on A, the points on B, the pulse sums).
struct block_fixture {
  std::vector<uint8_t> bytes;
  phys_contact_block* block;

  explicit block_fixture(uint32_t k, const vector4& normal = vector4(0, -1, 0, 0)) : bytes(80 + 64 * k + 32) {
    uintptr_t p = (reinterpret_cast<uintptr_t>(bytes.data()) + 15) & ~uintptr_t{15};
    std::memset(reinterpret_cast<void*>(p), 0, 80 + 64 * k);
    block = reinterpret_cast<phys_contact_block*>(p);
    block->normal = normal;
    block->friction = 0.5f;
    block->restitution = 0.0f;
    block->max_bounce_speed = 100.0f;
    block->point_count = k;
    block->points_a = reinterpret_cast<vector4*>(p + 80);
    block->points_b = block->points_a + k;
    block->pulses = reinterpret_cast<phys_contact_pulse*>(block->points_b + k);
    for (uint32_t i = 0; i < k; ++i) block->pulses[i] = {{phys_pulse_sum_none, 0}, {phys_pulse_sum_none, 0}};
  }
};

// A unit body above the static world, its contact point at its centre
// (no lever) unless given; the normal points from the body down into the world.
struct contact_scene {
  context_fixture f;
  alignas(16) rigid_body world;
  alignas(16) rigid_body body;
  block_fixture blk;

  explicit contact_scene(uint32_t k = 1) : blk(k) {
    init_static(world, rigid_body_world);
    init_body(body, 1.0f, vector4(1, 1, 1, 0), 0, 1, 0);
    f.add(body);
  }
  // Penetration C: the point on the world lies C above the point on the body.
  solver_contact_manifold* build(float C, float h) {
    blk.block->points_a[0] = vector4(0, 0, 0, 0);
    blk.block->points_b[0] = vector4(0, 1 + C, 0, 0);
    return solver_add_contact_manifold(f.context, &body, &world, blk.block, h);
  }
};

TEST(ContactRows, RestingAndSeparatedContactTargets) {
  struct {
    float C, h, en, bias;
  } cases[] = {
      {0.001f, 1.0f / 60.0f, 0.0f, -0.018f},  // resting: correction in the second pass only
      {-0.01f, 0.01f, 1.0f, 0.0f},           // 0.01 apart: may approach at 1 unit/s
  };
  for (const auto& c : cases) {
    contact_scene s;
    s.blk.block->restitution = 0.5f;
    solver_contact_manifold* m = s.build(c.C, c.h);
    ASSERT_NE(m, nullptr);
    const solver_contact_point& p = m->points[0];
    EXPECT_NEAR(solver_contact_point_separation(&p, m), c.C, 1e-6f);
    EXPECT_NEAR(p.en, c.en, 1e-4f) << c.C;
    EXPECT_NEAR(p.bias, c.bias, 1e-5f) << c.C;
    EXPECT_FLOAT_EQ(p.et, 0.0f);
    EXPECT_FLOAT_EQ(p.Kn, 1.0f);
  }
}

// Restitution: the bounce replaces a weaker position correction, never a
// stronger one; the threshold is body A's gravity-scale field.
TEST(ContactRows, BounceAgainstBiasAndThreshold) {
  struct {
    float C;
    float speed;
    float gravity_scale;
    float en, bias;
  } cases[] = {
      {0.03f, 10.0f, 1.0f, -3.0f, 0.0f},      // bias -0.9 loses to the bounce min(5, 3)
      {0.4f / 3.0f, 10.0f, 1.0f, 0.0f, -4.0f},  // bias -4 (deep) stays
      {0.0f, 0.8f, 1.0f, 0.0f, 0.0f},          // 0.8 is not above 1.0: no bounce
      {0.0f, 1.5f, 1.0f, -0.75f, 0.0f},        // above 1.0: bounces at 0.5 * 1.5
      {0.0f, 1.5f, 2.0f, 0.0f, 0.0f},          // props (scale 2) bounce only above 2 units/s
      {0.0f, 2.5f, 2.0f, -1.25f, 0.0f},
  };
  for (const auto& c : cases) {
    contact_scene s;
    s.blk.block->restitution = 0.5f;
    s.blk.block->max_bounce_speed = 3.0f;
    s.body.gravity_scale = c.gravity_scale;
    s.body.velocity = vector4(0, -c.speed, 0, 0);  // toward the world
    solver_contact_manifold* m = s.build(c.C, 0.01f);
    ASSERT_NE(m, nullptr);
    EXPECT_NEAR(m->points[0].en, c.en, 1e-4f) << c.C << " " << c.speed << " " << c.gravity_scale;
    EXPECT_NEAR(m->points[0].bias, c.bias, 1e-4f) << c.C << " " << c.speed << " " << c.gravity_scale;
  }
}

// The approach speed is the larger of the current and the saved one, so a
// contact that the forces just slowed still bounces.
TEST(ContactRows, ApproachSpeedTakesTheSavedVelocityToo) {
  contact_scene s;
  s.blk.block->restitution = 1.0f;
  s.body.velocity = vector4(0, -0.5f, 0, 0);
  s.body.previous_velocity = vector4(0, -2.0f, 0, 0);
  solver_contact_manifold* m = s.build(0.0f, 0.01f);
  EXPECT_NEAR(m->points[0].en, -2.0f, 1e-5f);
}

TEST(ContactRows, FrictionDirectionFallbacks) {
  struct {
    vector4 normal;
    vector4 velocity;
    vector4 lever;
    vector4 expected;  // up to sign
  } cases[] = {
      // sliding: along the tangential velocity
      {vector4(0, -1, 0, 0), vector4(3, -1, 0, 0), vector4(0, 0, 0, 0), vector4(1, 0, 0, 0)},
      // no sliding, an off-centre point: the tangential part of the normal response
      {vector4(0, -1, 0, 0), vector4(0, -1, 0, 0), vector4(0, 0.5f, 0.5f, 0), vector4(0, 0, 1, 0)},
      // neither: n x X
      {vector4(0, -1, 0, 0), vector4(0, 0, 0, 0), vector4(0, 0, 0, 0), vector4(0, 0, 1, 0)},
      // n along X: n x Y
      {vector4(1, 0, 0, 0), vector4(0, 0, 0, 0), vector4(0, 0, 0, 0), vector4(0, 0, 1, 0)},
  };
  for (const auto& c : cases) {
    contact_scene s;
    s.blk.block->normal = c.normal;
    s.body.velocity = c.velocity;
    s.blk.block->points_a[0] = c.lever;
    s.blk.block->points_b[0] = vector4(0, 1, 0, 0);
    solver_contact_manifold* m = solver_add_contact_manifold(s.f.context, &s.body, &s.world, s.blk.block, 0.01f);
    ASSERT_NE(m, nullptr);
    const vector4& t = m->points[0].t;
    EXPECT_NEAR(std::fabs(phys_v_dot(t, c.expected)), 1.0f, 1e-5f) << t.x << " " << t.y << " " << t.z;
    EXPECT_NEAR(phys_v_dot(t, c.normal), 0.0f, 1e-6f);
  }
}

TEST(ContactRows, ZeroFrictionClampsTheFrictionImpulse) {
  contact_scene s;
  s.blk.block->friction = 0.0f;
  s.body.velocity = vector4(2, -1, 0, 0);
  solver_contact_manifold* m = s.build(0.0f, 0.01f);
  solver_contact_manifold_warm_start(m, 1, 0.01f);
  float residual = 0;
  for (int i = 0; i < 3; ++i) solver_contact_point_solve(&m->points[0], m, residual);
  EXPECT_EQ(m->points[0].lambda_t, 0.0f);
  EXPECT_LT(m->points[0].lambda_n, 0.0f);
  EXPECT_FLOAT_EQ(s.body.solver->dv.x, 0.0f);
}

// A sliding point: friction takes mu times the normal impulse out of the
// slide, and the warm start and store carry both impulses per second.
TEST(ContactRows, SolveWarmStartAndStore) {
  contact_scene s;
  s.body.velocity = vector4(1, -1, 0, 0);
  solver_contact_manifold* m = s.build(0.0f, 0.01f);
  solver_contact_point& p = m->points[0];
  solver_contact_manifold_warm_start(m, 1, 0.01f);
  EXPECT_NEAR(p.en, -1.0f, 1e-6f);  // the approach is taken out
  float residual = 0;
  solver_contact_point_solve(&p, m, residual);
  EXPECT_NEAR(p.lambda_n, -1.0f, 1e-5f);
  EXPECT_NEAR(p.lambda_t, -0.5f, 1e-5f);  // capped at mu |lambda_n|
  EXPECT_NEAR(s.body.solver->dv.y, 1.0f, 1e-5f);
  EXPECT_NEAR(s.body.solver->dv.x, -0.5f, 1e-5f);
  EXPECT_NEAR(residual, 1.0f, 1e-5f);
  solver_contact_manifold_store(m, 7, 0.01f);
  EXPECT_EQ(p.pulse->normal.stamp, 7u);
  EXPECT_NEAR(p.pulse->normal.impulse, -100.0f, 1e-3f);
  EXPECT_NEAR(p.pulse->friction.impulse, -50.0f, 1e-3f);

  // Next sub-step (stamp 7): the stored impulses come back times h.
  contact_scene s2;
  s2.blk.block->pulses[0] = *p.pulse;
  s2.body.velocity = vector4(0, 0, 0, 0);
  solver_contact_manifold* m2 = s2.build(0.0f, 0.01f);
  solver_contact_manifold_warm_start(m2, 7, 0.01f);
  EXPECT_NEAR(m2->points[0].lambda_n, -1.0f, 1e-5f);
  EXPECT_NEAR(s2.body.solver->dv.y, 1.0f, 1e-5f);
}

TEST(ContactRows, ManifoldWithoutAFirstSolverBodyOrRoomIsSkippedWhole) {
  contact_scene s(5);
  alignas(16) rigid_body loose;
  init_body(loose, 1.0f, vector4(1, 1, 1, 0), 0, 0, 0);
  loose.solver = nullptr;
  EXPECT_EQ(solver_add_contact_manifold(s.f.context, &loose, &s.body, s.blk.block, 0.01f), nullptr);
  EXPECT_EQ(solver_add_contact_manifold(s.f.context, &s.world, &s.body, s.blk.block, 0.01f), nullptr);

  // Room for a four-point manifold only: the five-point block is not cut down.
  context_fixture small(sizeof(solver_body) + sizeof(solver_contact_manifold) + 4 * sizeof(solver_contact_point));
  small.add(s.body);
  EXPECT_EQ(solver_add_contact_manifold(small.context, &s.body, &s.world, s.blk.block, 0.01f), nullptr);
  EXPECT_EQ(small.context.manifold_head, nullptr);
  s.blk.block->point_count = 4;
  solver_contact_manifold* m = solver_add_contact_manifold(small.context, &s.body, &s.world, s.blk.block, 0.01f);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->count, 4u);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(m->points), reinterpret_cast<uint8_t*>(m) + sizeof(solver_contact_manifold));
  EXPECT_EQ(m->points[3].pulse, s.blk.block->pulses + 3);
}

// Build rows of a contact: every block of its current chain, the previous chain dropped.
TEST(ContactRows, ContactBuildsOneManifoldPerBlock) {
  contact_scene s;
  block_fixture second(2);
  s.blk.block->next = second.block;
  rbc_contact c{};
  c.a = &s.body;
  c.b = &s.world;
  c.current = s.blk.block;
  c.previous = second.block;
  rbc_contact_build_rows(&c, s.f.context, 0.01f);
  EXPECT_EQ(c.previous, nullptr);
  ASSERT_NE(s.f.context.manifold_head, nullptr);
  EXPECT_EQ(s.f.context.manifold_head->count, 1u);
  ASSERT_NE(s.f.context.manifold_head->next, nullptr);
  EXPECT_EQ(s.f.context.manifold_head->next->count, 2u);
  EXPECT_EQ(s.f.context.manifold_tail, s.f.context.manifold_head->next);
}

}  // namespace
