#include "entity/frame/simple_rotators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "core/base/process_flags.h"
#include "core/jobs/job_batch.h"
#include "core/jobs/job_queue.h"
#include "entity/actor/actor.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_test_support.h"

namespace {

class SimpleRotators : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    simple_rotators_clear();
  }
  void TearDown() override {
    simple_rotators_clear();
    world_fixture::TearDown();
  }
  uint32_t count() {
    uint32_t n = 0;
    simple_rotators_table(n);
    return n;
  }
  bool moved(uint32_t handle) {
    for (uint32_t i = 0; i < moved_entity_list_count(); ++i)
      if (moved_entity_list[i] == handle) return true;
    return false;
  }
};

// The entities' local pos after `frames` frames of dt, turned with the job
// queue on (two workers) or off.
std::vector<matrix4x4> spin(bool jobs, int frames, float dt) {
  if (jobs) {
    jq_init();
    jq_set_job_capacity(64);
    jq_set_job_type_capacity(8);
    jq_set_worker_count(2);
    simple_rotators_job_type.register_type();
  }
  const bool saved = jobs_enabled;
  jobs_enabled = jobs;
  // The batch goes to the workers however few rotators the test turns.
  jq_spread_rules_waived = jobs;
  std::vector<std::unique_ptr<entity>> es;
  const vector3d axes[] = {{0, 1, 0}, {1, 0, 0}, {0.6f, 0, 0.8f}, {0, 0, 1}};
  for (int i = 0; i < 12; ++i) {
    es.push_back(std::make_unique<entity>());
    matrix4x4 po;
    po.set_identity();
    po_set_position(po, vector3d(float(i), 2, 3));
    es.back()->set_rel_po(po);
    simple_rotators_set(es.back()->handle, axes[i % 4], 0.5f + 0.25f * i);
  }
  for (int f = 0; f < frames; ++f) simple_rotators_frame(dt);
  std::vector<matrix4x4> out;
  for (auto& e : es) out.push_back(*e->local_po);
  simple_rotators_clear();
  jobs_enabled = saved;
  jq_spread_rules_waived = false;
  if (jobs) {
    simple_rotators_job_type.unregister_type();
    jq_stop();
    jq_shutdown();
  }
  return out;
}

TEST_F(SimpleRotators, TurnsByRateTimesDtEachFrameAndKeepsThePosition) {
  const float dt = 1.0f / 30.0f;
  const std::vector<matrix4x4> pos = spin(false, 30, dt);
  // Entity 0 turns about y at 0.5 rad/s: after 1 s the x axis is (cos, 0,
  // sin) of −0.5 rad as the row convention turns it.
  const float angle = 0.5f * 30 * dt;
  matrix4x4 expected;
  matrix4x4_from_axis_angle(expected, vector3d(0, 1, 0), -angle);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(pos[0].m[r][c], expected.m[r][c], 2e-4f) << r << "," << c;
  EXPECT_NEAR(pos[0].m[0][0], std::cos(angle), 2e-4f);
  EXPECT_NEAR(std::fabs(pos[0].m[0][2]), std::sin(angle), 2e-4f);
  EXPECT_FLOAT_EQ(pos[0].m[3][0], 0.0f);
  EXPECT_FLOAT_EQ(pos[0].m[3][1], 2.0f);
  EXPECT_FLOAT_EQ(pos[0].m[3][2], 3.0f);
  // Entity 2 turns about a tilted axis, which stays where it was.
  const vector3d axis(0.6f, 0, 0.8f);
  const vector3d turned(axis.x * pos[2].m[0][0] + axis.z * pos[2].m[2][0],
                        axis.x * pos[2].m[0][1] + axis.z * pos[2].m[2][1],
                        axis.x * pos[2].m[0][2] + axis.z * pos[2].m[2][2]);
  EXPECT_NEAR(turned.x, axis.x, 1e-4f);
  EXPECT_NEAR(turned.y, 0.0f, 1e-4f);
  EXPECT_NEAR(turned.z, axis.z, 1e-4f);
  // The axes stay orthonormal over many frames.
  for (const matrix4x4& m : pos)
    for (int r = 0; r < 3; ++r) EXPECT_NEAR(po_axis(m, r).length(), 1.0f, 1e-5f);
}

TEST_F(SimpleRotators, JobsOnAndOffTurnAlike) {
  const std::vector<matrix4x4> serial = spin(false, 20, 0.02f);
  const std::vector<matrix4x4> jobs = spin(true, 20, 0.02f);
  ASSERT_EQ(serial.size(), jobs.size());
  for (size_t i = 0; i < serial.size(); ++i)
    EXPECT_EQ(std::memcmp(&serial[i], &jobs[i], sizeof(matrix4x4)), 0) << i;
}

TEST_F(SimpleRotators, ADeadEntityIsDroppedAndItsReplacementStillTurns) {
  auto a = std::make_unique<entity>();
  entity b, c;
  for (entity* e : {a.get(), &b, &c}) simple_rotators_set(e->handle, vector3d(0, 1, 0), 1.0f);
  ASSERT_EQ(count(), 3u);
  a.reset();  // its record is first; c's (the last) takes its place
  simple_rotators_frame(0.1f);
  EXPECT_EQ(count(), 2u);
  uint32_t n = 0;
  EXPECT_EQ(simple_rotators_table(n)[0].handle, c.handle);
  EXPECT_LT(c.local_po->m[0][0], 1.0f);  // turned in the frame that dropped a
  EXPECT_LT(b.local_po->m[0][0], 1.0f);
}

TEST_F(SimpleRotators, SettingChangesRemovesOrRefuses) {
  entity e;
  simple_rotators_set(e.handle, vector3d(0, 0, 1), 2.0f);
  ASSERT_EQ(count(), 1u);
  uint32_t n = 0;
  EXPECT_FLOAT_EQ(simple_rotators_table(n)[0].rate[2], 2.0f);
  simple_rotators_set(e.handle, vector3d(0, 1, 0), 3.0f);  // changes in place
  ASSERT_EQ(count(), 1u);
  EXPECT_FLOAT_EQ(simple_rotators_table(n)[0].rate[1], 3.0f);
  EXPECT_FLOAT_EQ(simple_rotators_table(n)[0].rate[2], 0.0f);
  struct row {
    vector3d axis;
    float speed;
  };
  const row removing[] = {{{0, 1, 0}, 0.0f},
                          {{0, 1, 0}, std::numeric_limits<float>::quiet_NaN()},
                          {{0, 0, 0}, 1.0f}};
  for (const row& r : removing) {
    simple_rotators_set(e.handle, vector3d(0, 1, 0), 1.0f);
    ASSERT_EQ(count(), 1u);
    simple_rotators_set(e.handle, r.axis, r.speed);
    EXPECT_EQ(count(), 0u);
    // Nor does the same call make a record for an entity without one.
    simple_rotators_set(e.handle, r.axis, r.speed);
    EXPECT_EQ(count(), 0u);
  }
  simple_rotators_set(0xDEAD, vector3d(0, 1, 0), 1.0f);  // no such entity
  EXPECT_EQ(count(), 0u);
  // Full at 511 records: a new entity is refused, a present one still changes.
  std::vector<std::unique_ptr<entity>> many;
  for (uint32_t i = 0; i < simple_rotators_limit - 1; ++i) {
    many.push_back(std::make_unique<entity>());
    simple_rotators_set(many.back()->handle, vector3d(0, 1, 0), 1.0f);
  }
  ASSERT_EQ(count(), simple_rotators_limit - 1);
  simple_rotators_set(e.handle, vector3d(0, 1, 0), 1.0f);
  EXPECT_EQ(count(), simple_rotators_limit - 1);
  simple_rotators_set(many[0]->handle, vector3d(1, 0, 0), 4.0f);
  EXPECT_FLOAT_EQ(simple_rotators_table(n)[0].rate[0], 4.0f);
}

TEST_F(SimpleRotators, ARateAboutUpTurnsTheForwardAxisByMinusRateTimesDt) {
  // About (0, 1, 0) at 1 rad/s for 0.05 s: 0.05 rad, turned by −|v| in the
  // axis-angle builder's sense, so x goes toward +z.
  entity e;
  simple_rotators_set(e.handle, vector3d(0, 1, 0), 1.0f);
  simple_rotators_frame(0.05f);
  const matrix4x4& po = *e.local_po;
  EXPECT_NEAR(std::atan2(po.m[0][2], po.m[0][0]), 0.05f, 1e-5f);  // the builder's sine is a polynomial
  EXPECT_NEAR(po.m[0][1], 0.0f, 1e-7f);
  matrix4x4 expected;
  matrix4x4_from_axis_angle(expected, vector3d(0, 1, 0), -0.05f);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(po.m[r][c], expected.m[r][c], 1e-6f) << r << "," << c;
}

TEST_F(SimpleRotators, TurnedActorsAndTheConglomerateOfATurnedMemberWakeTheirPhysics) {
  actor a(string_hash("rotating_actor"), 0);
  actor owner(string_hash("rotating_owner"), 0);
  entity member;
  member.flags |= entity_base::flag_member;
  member.conglom_owner = &owner;
  constexpr uint32_t physics_active = 0x40;
  a.flags &= ~physics_active;
  owner.flags &= ~physics_active;
  simple_rotators_set(a.handle, vector3d(0, 1, 0), 1.0f);
  simple_rotators_set(member.handle, vector3d(0, 1, 0), 1.0f);
  simple_rotators_frame(0.1f);
  EXPECT_NE(a.flags & physics_active, 0u);
  EXPECT_NE(owner.flags & physics_active, 0u);
  EXPECT_EQ(member.flags & physics_active, 0u);  // not an actor
  simple_rotators_clear();
  member.conglom_owner = nullptr;
  member.flags &= ~entity_base::flag_member;
}

TEST_F(SimpleRotators, MovedMarksFollowTriggers) {
  entity owner, plain, triggered, member;
  triggered.first_trigger = 1;
  member.flags |= entity_base::flag_member;
  member.conglom_owner = &owner;
  for (entity* e : {&plain, &triggered, &member}) simple_rotators_set(e->handle, vector3d(0, 1, 0), 1.0f);
  moved_entity_list_process();
  simple_rotators_frame(0.1f);
  EXPECT_FALSE(moved(plain.handle));
  EXPECT_TRUE(moved(triggered.handle));
  EXPECT_FALSE(moved(owner.handle));  // the owner has no triggers
  moved_entity_list_process();
  owner.first_trigger = 1;
  simple_rotators_frame(0.1f);
  EXPECT_TRUE(moved(owner.handle));
  EXPECT_FALSE(moved(member.handle));
  member.conglom_owner = nullptr;
  member.flags &= ~entity_base::flag_member;  // so that it frees its own po
}

}  // namespace
