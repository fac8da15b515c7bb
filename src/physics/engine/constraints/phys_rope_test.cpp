#include "physics/engine/constraints/phys_rope.h"

#include <gtest/gtest.h>

#include <cmath>

#include "physics/engine/constraints/phys_joint_test_rig.h"

namespace {

using phys_test::pose_at;

class Rope : public joint_test::JointRig {
 protected:
  // A rope from A's centre to B's centre, A at the origin and B at the given
  // distance along x.
  rbc_dist* rope(float distance, float max_length, float min_length = 0.0f) {
    a = body(pose_at(0, 0, 0));
    b = body(pose_at(distance, 0, 0));
    rbc_dist* c = phys_pool_alloc_rbc_dist(a, b, false);
    c->init(vector4(0, 0, 0, 0), vector4(0, 0, 0, 0), min_length, max_length);
    return c;
  }
  rigid_body* a = nullptr;
  rigid_body* b = nullptr;
};

TEST_F(Rope, ASlackRopeLetsItsEndsApproachTheMaximumAndATautOneOnlyPulls) {
  const float h = 0.01f;
  const struct {
    const char* what;
    float distance, max_length, rate;
    float e, bias;
  } cases[] = {
      {"slack by 0.1", 9.9f, 10.0f, 0.0f, 10.0f, 0.0f},  // may separate at 0.1 / h
      {"taut", 10.0f, 10.0f, 0.0f, 0.0f, 0.0f},
      {"taut, reeling in at 20", 10.0f, 10.0f, -20.0f, -20.0f, 0.0f},
      {"stretched by 0.01", 10.01f, 10.0f, 0.0f, 0.0f, -0.3f},  // 30 % of 0.01 / h
      {"stretched by 2", 12.0f, 10.0f, 0.0f, 0.0f, -50.0f},     // capped at 50
  };
  for (const auto& c : cases) {
    restart();
    rbc_dist* r = rope(c.distance, c.max_length);
    r->length_rate = c.rate;
    rbc_dist_build_rows(r, context, h);
    ASSERT_EQ(count(context.row_head), 1) << c.what;
    const solver_row* row = context.row_head;
    EXPECT_EQ(row->pulse, &r->pulse[0]) << c.what;
    EXPECT_NEAR(row->n.x, -1.0f, 1e-6) << c.what;  // -n: from B back to A
    EXPECT_EQ(row->lo, -1e7f) << c.what;
    EXPECT_EQ(row->hi, 0.0f) << c.what;
    EXPECT_NEAR(row->e, c.e, 2e-3) << c.what;
    EXPECT_NEAR(row->bias, c.bias, 2e-3) << c.what;
  }
}

TEST_F(Rope, AMinimumAboveOneHundredthPushesTheEndsApart) {
  for (const float min_length : {0.01f, 0.02f}) {
    restart();
    rbc_dist* r = rope(0.015f, 10.0f, min_length);
    rbc_dist_build_rows(r, context, 0.01f);
    const int rows = count(context.row_head);
    if (min_length <= 0.01f) {
      EXPECT_EQ(rows, 1);
      continue;
    }
    ASSERT_EQ(rows, 2);
    const solver_row* strut = context.row_head->next;
    EXPECT_EQ(strut->pulse, &r->pulse[1]);
    EXPECT_NEAR(strut->n.x, 1.0f, 1e-6);
    // 0.005 short of the minimum: violated, pushed back in the second pass.
    EXPECT_EQ(strut->e, 0.0f);
    EXPECT_NEAR(strut->bias, -0.3f * 0.005f / 0.01f, 1e-4);
  }
}

TEST_F(Rope, NoRowsWhenDisabledOrWhenTheEndsMeet) {
  rbc_dist* r = rope(5.0f, 10.0f);
  r->pulse[0] = {3, 1.5f};
  r->flags &= ~rbc_dist_enabled;
  rbc_dist_build_rows(r, context, 0.01f);
  EXPECT_EQ(count(context.row_head), 0);
  EXPECT_EQ(r->pulse[0].stamp, 3u);
  EXPECT_EQ(r->pulse[0].impulse, 1.5f);

  restart();
  rbc_dist* close = rope(0.0009f, 10.0f);
  rbc_dist_build_rows(close, context, 0.01f);
  EXPECT_EQ(count(context.row_head), 0);
}

TEST_F(Rope, ATautRopeDampsTheSidewaysMotionOfItsEnds) {
  const struct {
    const char* what;
    float distance;
    vector4 velocity_b;
    uint32_t flags;
    bool damped;
  } cases[] = {
      {"swinging at 10.05", 10.05f, vector4(0, 2, 0, 0), 0, true},
      {"swinging, damped at B", 10.05f, vector4(0, 2, 0, 0), rbc_dist_damp_at_b, true},
      {"slack at 9.8", 9.8f, vector4(0, 2, 0, 0), 0, false},
      // Moving only along the rope: the response to a pull on centres has
      // no sideways part either.
      {"stretching along itself", 10.05f, vector4(1, 0, 0, 0), 0, false},
  };
  for (const auto& c : cases) {
    restart();
    rbc_dist* r = rope(c.distance, 10.0f);
    r->damping = 2.0f;
    r->flags |= c.flags;
    b->velocity = c.velocity_b;
    rbc_dist_build_rows(r, context, 0.01f);
    ASSERT_EQ(count(context.row_head), c.damped ? 2 : 1) << c.what;
    if (!c.damped) continue;
    const solver_row* damper = context.row_head->next;
    EXPECT_EQ(damper->pulse, &r->pulse[2]) << c.what;
    EXPECT_NEAR(std::fabs(damper->n.y), 1.0f, 1e-5) << c.what;
    EXPECT_NEAR(damper->s, 1.0f / (2.0f * 0.01f), 1e-3) << c.what;
    // Unit masses and moments; one lever reaches across the rope's length,
    // whichever end the row sits at; plus the softness.
    EXPECT_NEAR(damper->K, 2.0f + c.distance * c.distance + 50.0f, 1e-2) << c.what;
    EXPECT_EQ(damper->lo, -1e7f);
    EXPECT_EQ(damper->hi, 1e7f);
    EXPECT_EQ(damper->e, 0.0f);
    // The lever arms reach the pivot the row sits at.
    const float lever_b_x = (c.flags & rbc_dist_damp_at_b) ? 0.0f : -c.distance;
    EXPECT_NEAR(damper->rB.x, lever_b_x, 1e-4) << c.what;
  }
}

TEST_F(Rope, TheMaximumAdvancesAtTheRate) {
  rbc_dist* r = rope(5.0f, 10.0f);
  r->length_rate = -20.0f;
  for (int i = 0; i < 4; ++i) rbc_dist_advance_length(r, 0.025f);
  EXPECT_NEAR(r->length, 8.0f, 1e-5);
}

}  // namespace
