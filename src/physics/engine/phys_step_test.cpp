/*
 * These tests run the frame step on small hand-made worlds and compare the results with numbers
 * worked out by hand. Some call single stages directly, such as sub-step counting, contact
 * sorting, reaping, island building and prediction. Others run a whole frame with phys_world_step
 * and look inside it through the sub-step callback, because forces, rates and flags seen there are
 * cleared or changed by the time the frame returns. Each test that needs a world makes its own
 * scoped_world first, since the pool and body helpers work on the current global world. A
 * callback_scope is declared after the world and after the locals its lambda captures, so it is
 * torn down before them.
 */
#include "physics/engine/phys_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "physics/engine/phys_test_world.h"

using phys_test::count_reports;
using phys_test::feed_contact;
using phys_test::make_body;
using phys_test::pose_at;
using phys_test::scoped_world;

namespace {

// The sub-step callback runs a test's function.
std::function<void()>& on_substep() {
  // One shared slot for the whole program: the registered callback is a plain function without
  // arguments, so a lambda with captures has to be reached through static storage.
  static std::function<void()> f;
  return f;
}
void run_on_substep() {
  // The emptiness test matters because the callback stays registered after a callback_scope ends;
  // calling an empty std::function would throw.
  if (on_substep()) on_substep()();
}

// Installs a test's function for the lifetime of the scope. Scopes do not nest: a second one
// replaces the function of the first, and its end leaves the slot empty instead of restoring the
// earlier function.
struct callback_scope {
  explicit callback_scope(std::function<void()> f) {
    on_substep() = std::move(f);
    phys_world_set_substep_callback(run_on_substep);
  }
  // Drops the lambda before the locals it holds by reference go out of scope. Only the function is
  // cleared; run_on_substep remains registered and then does nothing.
  ~callback_scope() { on_substep() = nullptr; }
};

// Covers both corrections to the truncated quotient. For 0.2 / 0.051282052 = 3.9 it truncates to
// 3, and 0.2 / 3 = 0.067 still exceeds the maximum, so the count is 4. For 0.001 the quotient
// truncates to 0 and is raised to 1.
TEST(PhysStep, SubStepCount) {
  struct row {
    float dt, max;
    int32_t n;
  } rows[] = {
      {0.1f, 0.050845735f, 2},        // 1 by truncation, 0.1 > max: one more
      {0.05f, 0.050845735f, 1},
      {2 * 0.050845735f, 0.050845735f, 2},  // exactly twice: no extra
      {0.2f, 0.051282052f, 4},
      {0.001f, 0.051282052f, 1},
  };
  for (const row& r : rows) EXPECT_EQ(phys_substep_count(r.dt, r.max), r.n) << r.dt;
}

// 0.1 / 0.050845735 truncates to 1, and 0.1 is over the maximum, so the frame becomes two
// sub-steps of 0.05. The callback therefore runs twice, with the predicting flag set during the
// call and clear again once the frame is over.
TEST(PhysStep, FrameIsCutIntoEqualSubStepsAndTheCallbackSeesThePrediction) {
  scoped_world w;
  phys_world_set_max_substep(0.050845735f);
  std::vector<float> lengths;
  std::vector<uint32_t> flags;
  callback_scope cb([&] {
    lengths.push_back(g_phys_world->substep);
    flags.push_back(g_phys_world->flags);
  });
  phys_world_step(0.1f);
  ASSERT_EQ(lengths.size(), 2u);
  // Exact comparison is right here: halving a binary float changes only its exponent, so 0.1f / 2
  // is 0.05f to the bit.
  EXPECT_EQ(lengths[0], 0.05f);
  EXPECT_EQ(flags[0] & phys_world_predicting, phys_world_predicting);
  EXPECT_EQ(w.world->flags & phys_world_predicting, 0u);
}

// A frame time that is zero, negative, NaN or infinite must leave the world untouched, not run an
// empty frame. The pending force of 3 has to survive for the next good frame, a y force of 0 shows
// that no gravity was added, and the stamp must not advance.
TEST(PhysStep, BadFrameTimesDoNothing) {
  scoped_world w;
  rigid_body* b = make_body();
  b->apply_force_at_pos(vector4(3, 0, 0, 0), vector4(0, 0, 0, 0), 1);
  int calls = 0;
  callback_scope cb([&] { ++calls; });
  for (float dt : {0.0f, -0.02f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                   -std::numeric_limits<float>::infinity()}) {
    phys_world_step(dt);
    EXPECT_EQ(calls, 0) << dt;
    EXPECT_EQ(b->force.x, 3.0f) << dt;
    EXPECT_EQ(b->force.y, 0.0f) << dt;
    EXPECT_EQ(w.world->stamp, 0u) << dt;
  }
}

// Forces gathered before the step act as impulses that the pre-step spreads over the frame: 1
// applied for a time of 1 becomes 1 / 0.04 = 25, and the torque of -1 becomes -25. Weight is added
// as mass 2 times 9.8 times gravity scale 2, or -39.2, and is not divided by the frame time.
TEST(PhysStep, PreStepTurnsTheFramesForcesIntoConstantOnesWithGravity) {
  scoped_world w;
  rigid_body* b = make_body();
  b->set_mass(2.0f);
  b->gravity_scale = 2.0f;
  b->apply_force_at_pos(vector4(1, 0, 0, 0), vector4(0, 1, 0, 0), 1);  // torque (0, 0, -1)
  rigid_body* fixed = make_body();
  fixed->set_mass(0.0f);
  vector4 seen_force, seen_torque, seen_fixed;
  // The values are copied inside the callback because the end of the frame sets them back to zero.
  callback_scope cb([&] {
    seen_force = b->force;
    seen_torque = b->torque;
    seen_fixed = fixed->force;
  });
  phys_world_step(0.04f);
  EXPECT_FLOAT_EQ(seen_force.x, 25.0f);
  EXPECT_FLOAT_EQ(seen_force.y, -2.0f * 9.8f * 2.0f);
  EXPECT_FLOAT_EQ(seen_torque.z, -25.0f);
  EXPECT_EQ(seen_fixed.y, 0.0f);  // immovable: no weight
  // Cleared at the end of the frame.
  EXPECT_EQ(b->force.x, 0.0f);
  EXPECT_EQ(b->force.y, 0.0f);
  EXPECT_EQ(b->torque.z, 0.0f);
}

// The spin of 1500 is 500 over the cap of 1000. The correcting torque must use the moment about
// the body's own axis: reading the moments along the world axes would pick 4 for y instead of 2
// and give -40000.
TEST(PhysStep, SpinAboveTheCapGetsTheTorqueThatRemovesTheExcess) {
  scoped_world w;
  rigid_body* b = make_body();
  // Moments (2, 4, 8), the body turned 90 degrees about z: its x axis is world y.
  matrix4x4 pose = pose_at(0, 0, 0);
  pose.m[0][0] = 0, pose.m[0][1] = 1;
  pose.m[1][0] = -1, pose.m[1][1] = 0;
  b->init(1.0f, vector4(2, 4, 8, 0), pose, vector4(0, 0, 0, 0), vector4(0, 1500, 0, 0), 0, 1);
  vector4 torque;
  callback_scope cb([&] { torque = b->torque; });
  phys_world_step(0.05f);
  // dw = -500 about world y = the body's x axis, moment 2: -1000 / 0.05.
  EXPECT_NEAR(torque.y, -20000.0f, 0.05f);
  EXPECT_NEAR(torque.x, 0.0f, 1e-3f);
  EXPECT_NEAR(torque.z, 0.0f, 1e-3f);
}

// Position moves by velocity times time: 1 + 2 * 0.05 = 1.1 and 3 - 4 * 0.05 = 2.8. The spin of
// 100 would turn the body 5 radians in 0.05, so the cap cuts it to 20 degrees, 0.3490658 radians.
TEST(PhysStep, PredictionMovesAlongTheVelocityAndCapsTheTurnAt20Degrees) {
  scoped_world w;
  rigid_body* b = make_body(1, 2, 3);
  b->velocity = vector4(2, 0, -4, 0);
  b->angular_velocity = vector4(0, 0, 100, 0);
  b->predict(0.05f);
  EXPECT_FLOAT_EQ(b->predicted.m[3][0], 1.1f);
  EXPECT_FLOAT_EQ(b->predicted.m[3][2], 2.8f);
  EXPECT_EQ(b->predicted.m[3][3], 1.0f);
  // Row 0 holds the image of the x axis, (cos, sin, 0) for a turn about z, so atan2 of its y and x
  // gives the signed angle.
  const float angle = std::atan2(b->predicted.m[0][1], b->predicted.m[0][0]);
  EXPECT_NEAR(angle, 0.3490658f, 1e-6f);
  EXPECT_NEAR(b->predicted.m[2][2], 1.0f, 1e-6f);

  // A user body is not capped.
  user_rigid_body* u = phys_pool_alloc_user_rigid_body(false);
  const matrix4x4 followed = pose_at(0, 0, 0);
  u->init(&followed, vector4(0, 0, 0, 0));
  // 10 * 0.05 = 0.5 radians lies above the 0.349 cap, so the full angle below can only come out if
  // user bodies skip it.
  u->angular_velocity = vector4(0, 0, 10, 0);
  u->predict(0.05f);
  EXPECT_NEAR(std::atan2(u->predicted.m[0][1], u->predicted.m[0][0]), 0.5f, 1e-6f);

  // Below 1e-5 rad/s nothing turns.
  b->angular_velocity = vector4(0, 5e-6f, 0, 0);
  b->predict(0.05f);
  EXPECT_EQ(b->predicted.m[0][0], 1.0f);
  EXPECT_EQ(b->predicted.m[0][2], 0.0f);
}

// Fixes the row convention that the other pose checks in these tests rely on: row i is where axis
// i ends up, and points multiply from the left as row vectors.
TEST(PhysStep, RotationRowsAreTheImagesOfTheAxes) {
  matrix4x4 r;
  // A quarter turn about z carries x to y and y to -x.
  phys_rotation_axis_cos_sin(r, vector4(0, 0, 1, 0), 0.0f, 1.0f);
  EXPECT_NEAR(r.m[0][1], 1.0f, 1e-7f);
  EXPECT_NEAR(r.m[1][0], -1.0f, 1e-7f);
  EXPECT_NEAR(r.m[2][2], 1.0f, 1e-7f);
  EXPECT_EQ(r.m[3][3], 1.0f);
  // Turns about any axis: orthonormal rows, the axis kept.
  const vector4 axis(0.48f, 0.6f, 0.64f, 0);
  // The axis has unit length (0.2304 + 0.36 + 0.4096 = 1), so the speed is 3 and the turn over 0.1
  // is 0.3 radians.
  phys_rotation_from_angular_velocity(r, vector4(axis.x * 3, axis.y * 3, axis.z * 3, 0), 0.1f, 1000.0f);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // The dot product of rows i and j has to be 1 on the diagonal and 0 elsewhere, which rules
      // out scale and shear.
      const float d = r.m[i][0] * r.m[j][0] + r.m[i][1] * r.m[j][1] + r.m[i][2] * r.m[j][2];
      EXPECT_NEAR(d, i == j ? 1.0f : 0.0f, 1e-6f);
    }
  for (int c = 0; c < 3; ++c) {
    // The axis taken through the matrix as a row vector must come back unchanged.
    const float image = axis.x * r.m[0][c] + axis.y * r.m[1][c] + axis.z * r.m[2][c];
    EXPECT_NEAR(image, (&axis.x)[c], 1e-6f);
  }
}

TEST(PhysStep, VelocityToPoseInvertsThePrediction) {
  scoped_world w;
  rigid_body* b = make_body(1, 0, 0);
  const vector4 turns[] = {vector4(0, 2, 0, 0), vector4(-1, 0.5f, 2, 0), vector4(0, 0, -3, 0)};  // each within the 20 degree cap over 0.1
  for (const vector4& omega : turns) {
    b->velocity = vector4(3, -1, 2, 0);
    b->angular_velocity = omega;
    b->predict(0.1f);
    vector4 v, ww;
    phys_velocity_to_pose(b->pose, b->predicted, 0.1f, v, ww);
    EXPECT_NEAR(v.x, 3.0f, 1e-4f);
    EXPECT_NEAR(v.y, -1.0f, 1e-4f);
    EXPECT_NEAR(ww.x, omega.x, 2e-3f);
    EXPECT_NEAR(ww.y, omega.y, 2e-3f);
    EXPECT_NEAR(ww.z, omega.z, 2e-3f);
    EXPECT_EQ(ww.w, 0.0f);
    // The point variant adds w x (offset in the target's axes).
    vector4 pv, pw;
    const vector4 offset(0, 0, 1, 0);
    phys_point_velocity_to_pose(b->pose, b->predicted, offset, 0.1f, pv, pw);
    // The offset (0, 0, 1) is given in the target's axes, so in world axes it is simply row 2 of
    // the predicted pose. The two checks below are the x and y parts of the cross product of the
    // angular velocity with it.
    const float r[3] = {b->predicted.m[2][0], b->predicted.m[2][1], b->predicted.m[2][2]};
    EXPECT_NEAR(pv.x, v.x + (ww.y * r[2] - ww.z * r[1]), 1e-4f);
    EXPECT_NEAR(pv.y, v.y + (ww.z * r[0] - ww.x * r[2]), 1e-4f);
  }
  vector4 v, ww;
  // Equal poses have no rotation axis to extract. The result must be exactly zero; a NaN from
  // normalising a zero axis would fail these comparisons too.
  phys_velocity_to_pose(b->pose, b->pose, 0.1f, v, ww);
  EXPECT_EQ(ww.x, 0.0f);
  EXPECT_EQ(ww.y, 0.0f);
  EXPECT_EQ(ww.z, 0.0f);
}

TEST(PhysStep, UserBodiesFollowTheirPoses) {
  scoped_world w;
  phys_world_set_max_substep(0.050845735f);
  matrix4x4 still = pose_at(0, 1, 0);
  matrix4x4 moving = pose_at(0, 0, 0);
  user_rigid_body* s = phys_pool_alloc_user_rigid_body(false);
  s->init(&still, vector4(0, 0, 0, 0));
  user_rigid_body* m = phys_pool_alloc_user_rigid_body(false);
  m->init(&moving, vector4(0, 0, 0, 0));
  // Changed after init on purpose: the body follows the matrix through the pointer it was given,
  // so the matrix must outlive the body's use of it.
  moving.m[3][0] = 0.5f;  // moves 0.5 in this frame
  std::vector<float> mid;
  callback_scope cb([&] { mid.push_back(m->pose.m[3][0]); });
  phys_world_step(0.1f);
  EXPECT_EQ(s->velocity.x, 0.0f);
  EXPECT_EQ(s->velocity.y, 0.0f);
  EXPECT_EQ(s->angular_velocity.y, 0.0f);
  // 0.5 covered in a frame of 0.1 is a velocity of 5, which advances the body 0.25 in each of the
  // two sub-steps.
  EXPECT_FLOAT_EQ(m->velocity.x, 5.0f);
  ASSERT_EQ(mid.size(), 2u);
  // The callback of the first sub-step still sees the starting pose, as the predicted pose becomes
  // the current one only later in that sub-step.
  EXPECT_EQ(mid[0], 0.0f);
  EXPECT_FLOAT_EQ(mid[1], 0.25f);  // the predicted pose after the first sub-step
  // On the last sub-step the followed pose is taken exactly.
  EXPECT_EQ(std::memcmp(&m->pose, &moving, sizeof(matrix4x4)), 0);
  // The comparison is bit for bit: a body that stands still must not pick up rounding from being
  // integrated.
  EXPECT_EQ(std::memcmp(&s->pose, &still, sizeof(matrix4x4)), 0);
}

// Bodies allocated from inside the callback arrive while the world is already predicting, so they
// need a prediction of their own before the sub-step goes on. The rigid body moves 10 * 0.05 =
// 0.5; the user body covers a displacement of 1 in 0.05, a velocity of 20, and is predicted at the
// followed x of 2.
TEST(PhysStep, BodiesMadeInTheCallbackArePredictedAtOnce) {
  scoped_world w;
  rigid_body* made = nullptr;
  user_rigid_body* made_user = nullptr;
  const matrix4x4 followed = pose_at(2, 0, 0);
  callback_scope cb([&] {
    // Keeps later calls from allocating another pair and overwriting the pointers under test.
    if (made != nullptr) return;
    made = phys_pool_alloc_rigid_body(false);
    made->init(1, vector4(1, 1, 1, 0), pose_at(0, 0, 0), vector4(10, 0, 0, 0), vector4(0, 0, 0, 0), 0, 1);
    made_user = phys_pool_alloc_user_rigid_body(false);
    made_user->init(&followed, vector4(1, 0, 0, 0));
  });
  phys_world_step(0.05f);
  ASSERT_NE(made, nullptr);
  EXPECT_FLOAT_EQ(made->predicted.m[3][0], 0.5f);
  EXPECT_FLOAT_EQ(made_user->velocity.x, 20.0f);  // displacement / sub-step length
  EXPECT_FLOAT_EQ(made_user->predicted.m[3][0], 2.0f);
}

// Both constraints turn a change of target into a rate for the frame, then take the target over as
// their state. The length goes from 10 to 8 in 0.1, a rate of -20, and the actuator needs a
// quarter turn in 0.1, about 15.7 rad/s.
TEST(PhysStep, DistanceAndActuatorFrameBookkeeping) {
  scoped_world w;
  rigid_body* a = make_body();
  rigid_body* b = make_body();
  rbc_dist* d = phys_pool_alloc_rbc_dist(a, b, false);
  d->init(vector4(0, 0, 0, 0), vector4(0, 0, 0, 0), 0, 10.0f);
  d->target_length = 8.0f;
  rbc_angular_actuator* act = phys_pool_alloc_rbc_angular_actuator(a, b, false);
  act->init(5.0f, pose_at(0, 0, 0));
  // Filled with ones so that the zero expected after the step proves the frame cleared it.
  act->scratch[0] = vector4(1, 1, 1, 1);
  // The target a quarter turn about x away.
  act->target.m[1][1] = 0, act->target.m[1][2] = 1;
  act->target.m[2][1] = -1, act->target.m[2][2] = 0;
  float rate = 0;
  vector4 omega;
  callback_scope cb([&] {
    rate = d->length_rate;
    omega = act->target_angular_velocity;
  });
  phys_world_step(0.1f);
  EXPECT_FLOAT_EQ(rate, -20.0f);
  EXPECT_EQ(d->length, 8.0f);
  // Only the size of the rate is checked, not the sense of the turn.
  EXPECT_NEAR(std::fabs(omega.x), 1.5707964f / 0.1f, 0.05f);
  EXPECT_EQ(act->scratch[0].x, 0.0f);
  EXPECT_EQ(std::memcmp(&act->drive, &act->target, sizeof(matrix4x4)), 0);
}

// The contact a-c gets a point in both sub-steps and survives; a-b gets points in the first one
// only. After the first sub-step a-b still exists with its chain moved to previous, and the second
// sub-step's reaping finds no current chain and releases it.
TEST(PhysStep, ContactsLiveWhileTheyGetPointsEverySubStep) {
  scoped_world w;
  phys_world_set_max_substep(0.050845735f);
  rigid_body* a = make_body();
  rigid_body* b = make_body();
  rigid_body* c = make_body();
  int substep = 0;
  phys_contact_block* first_block = nullptr;
  rbc_contact* kept = nullptr;
  phys_contact_block* previous_seen = nullptr;
  callback_scope cb([&] {
    ++substep;
    // The second call must return the contact made in the first sub-step; a fresh one would have
    // no previous chain for previous_seen.
    kept = phys_pool_find_or_alloc_rbc_contact(a, c, false);
    if (substep == 2) previous_seen = kept->previous;
    feed_contact(kept, 1);
    if (substep == 1) first_block = feed_contact(phys_pool_find_or_alloc_rbc_contact(a, b, false), 2);
  });
  phys_world_step(0.1f);
  EXPECT_EQ(substep, 2);
  // Fed in the first sub-step only: released at the end of the second.
  EXPECT_EQ(phys_world_find_contact(a, b), nullptr);
  EXPECT_EQ(w.world->contacts.count, 1);
  // Looked up with the bodies swapped: a pair names the same contact in either order.
  EXPECT_EQ(phys_world_find_contact(c, a), kept);
  // Reaping has moved the chain from current to previous, which leaves current empty for the next
  // sub-step. Previous holds just the last sub-step's single point, not a sum over both.
  EXPECT_EQ(kept->current, nullptr);
  ASSERT_NE(kept->previous, nullptr);
  EXPECT_EQ(kept->previous->point_count, 1u);
  EXPECT_NE(previous_seen, nullptr);  // the first sub-step's chain, kept for the warm start
  EXPECT_NE(first_block, nullptr);
  // The buffers were exchanged each sub-step and the one being filled is empty.
  EXPECT_EQ(w.world->pulse_buffers[0].current, w.world->pulse_buffers[0].begin);
}

// Calls the reaper directly, without a step. The first call turns the fed chain into the previous
// one; at the second, current is null and the contact goes although previous is still set.
// Survival thus depends on new points alone.
TEST(PhysStep, AContactWithoutNewPointsGoesEvenWithAnOldChain) {
  scoped_world w;
  rigid_body* a = make_body();
  rigid_body* b = make_body();
  rbc_contact* c = phys_pool_find_or_alloc_rbc_contact(a, b, false);
  feed_contact(c, 3);
  phys_reap_contacts(*w.world);
  EXPECT_EQ(w.world->contacts.count, 1);
  ASSERT_NE(c->previous, nullptr);
  phys_reap_contacts(*w.world);
  EXPECT_EQ(w.world->contacts.count, 0);
  EXPECT_EQ(w.world->contact_tree, nullptr);
}

// Runs below, at and above the threshold of four. With three contacts the keys 5, 9, 1 must stay
// as they are; with four the order becomes 9, 9, 5, 1, and with seven 12, 9, 9, 5, 3, 1, 0.
TEST(PhysStep, ContactsAreSortedLargestKeyFirstFromFourOn) {
  for (int n : {3, 4, 7}) {
    scoped_world w(phys_test::small_info(16));
    std::vector<rigid_body*> bodies;
    for (int i = 0; i <= n; ++i) bodies.push_back(make_body());
    const uint32_t keys[] = {5, 9, 1, 9, 3, 12, 0};
    std::vector<rbc_contact*> made;
    for (int i = 0; i < n; ++i) {
      // Neighbouring bodies are paired so that each contact has a pair of its own; a repeated pair
      // would return an existing contact instead of a new one.
      made.push_back(phys_pool_find_or_alloc_rbc_contact(bodies[i], bodies[i + 1], false));
      made.back()->sort_key = keys[i];
    }
    phys_sort_contacts(*w.world);
    phys_pool& pool = w.world->contacts;
    if (n < 4) {
      for (int i = 0; i < n; ++i) EXPECT_EQ(phys_pool_at<rbc_contact>(pool, i), made[i]);
      continue;
    }
    for (int i = 0; i + 1 < n; ++i)
      EXPECT_GE(phys_pool_at<rbc_contact>(pool, i)->sort_key, phys_pool_at<rbc_contact>(pool, i + 1)->sort_key);
    // Equal keys keep their order (the shaker only swaps strict increases).
    int first9 = -1, second9 = -1;
    for (int i = 0; i < n; ++i) {
      if (phys_pool_at<rbc_contact>(pool, i) == made[1]) first9 = i;
      if (phys_pool_at<rbc_contact>(pool, i) == made[3]) second9 = i;
    }
    EXPECT_LT(first9, second9);
    // The places follow, so a release still finds its slot.
    for (int i = 0; i < n; ++i) {
      // The element's index in storage comes from its byte offset divided by the element size.
      // That index does not change when sorting moves the slot pointers, so places, which maps it
      // to the current slot, must be updated with every swap.
      const int32_t k = int32_t((static_cast<uint8_t*>(pool.slots[i]) - pool.storage) / sizeof(rbc_contact));
      EXPECT_EQ(pool.places[k], i);
    }
    // Releasing after the sort exercises that map: with a stale place, another contact's slot
    // would be dropped and made[0] would still be listed.
    phys_pool_free_rbc_contact(made[0]);
    EXPECT_EQ(pool.count, n - 1);
    for (int i = 0; i < pool.count; ++i) EXPECT_NE(phys_pool_at<rbc_contact>(pool, i), made[0]);
  }
}

// Builds one world with every way bodies can and cannot be joined, then checks roots, sizes,
// counts, constraint lists and the order of the results. Expected islands are {b0, b1, b2}, {b3},
// {b4, b5} and {b6}.
TEST(PhysStep, IslandsFormThroughConstraintsAndContacts) {
  scoped_world w(phys_test::small_info(16));
  rigid_body* world_body = &w.world->world_body;
  rigid_body* b[7];
  for (rigid_body*& x : b) x = make_body();
  user_rigid_body* u = phys_pool_alloc_user_rigid_body(false);
  const matrix4x4 followed = pose_at(0, 0, 0);
  u->init(&followed, vector4(0, 0, 0, 0));

  // b0 - b1 - b2 by points; b3 alone, held to the world; b4 - b5 by a
  // contact; b5 and b6 both touch the user body, which joins nothing.
  rbc_point* p01 = phys_pool_alloc_rbc_point(b[0], b[1], false);
  rbc_point* p12 = phys_pool_alloc_rbc_point(b[1], b[2], false);
  rbc_point* p3w = phys_pool_alloc_rbc_point(b[3], world_body, false);
  rbc_contact* c45 = phys_pool_find_or_alloc_rbc_contact(b[4], b[5], false);
  feed_contact(c45, 4);
  // If the user body joined islands, its contacts with b5 and b6 would merge them into one island
  // of b4, b5 and b6.
  rbc_contact* cu5 = phys_pool_find_or_alloc_rbc_contact(u, b[5], false);
  feed_contact(cu5, 2);
  rbc_contact* cu6 = phys_pool_find_or_alloc_rbc_contact(u, b[6], false);
  feed_contact(cu6, 1);
  // A wheel with no second body links nothing, yet it must still be listed on the island of b6.
  rbc_wheel* wheel = phys_pool_alloc_rbc_wheel(b[6], nullptr, false);
  wheel->flags = rbc_wheel_in_contact;
  b[2]->max_substep = 0.01f;  // its island takes 5 sub-steps of 0.05

  const int32_t m = phys_build_islands(*w.world, 0.05f);
  EXPECT_EQ(m, 5);
  EXPECT_EQ(b[0]->island_root, b[0]);
  EXPECT_EQ(b[2]->island_root, b[0]);
  EXPECT_EQ(b[0]->island_size, 3);
  // A root that is merged into another gives up its size, so a nonzero size marks a body that is
  // still a root.
  EXPECT_EQ(b[1]->island_size, 0);
  // The strictest limit in an island counts for all of it: the 0.01 set on b2 gives 0.05 / 0.01 =
  // 5 sub-steps on the root b0. island_dt remains the undivided 0.05.
  EXPECT_EQ(b[0]->island_substeps, 5);
  EXPECT_EQ(b[0]->island_dt, 0.05f);
  EXPECT_EQ(b[3]->island_size, 1);
  EXPECT_EQ(b[5]->island_root, b[4]);
  EXPECT_EQ(b[4]->island_size, 2);
  EXPECT_EQ(b[6]->island_size, 1);
  EXPECT_EQ(u->island_root, nullptr);
  EXPECT_EQ(world_body->island_root, nullptr);
  EXPECT_EQ(b[4]->island_substeps, 2);  // 0.05 over the default 0.033898305

  // The chain of the island: root first.
  int chained = 0;
  for (rigid_body* x = b[0]; x != nullptr; x = x->island_next) ++chained;
  EXPECT_EQ(chained, 3);

  // Counts: points and contact points touching each body.
  EXPECT_EQ(b[1]->constraint_count, 2u);
  // Four points shared with b4 and two with the user body.
  EXPECT_EQ(b[5]->contact_count, 6u);
  EXPECT_EQ(b[6]->contact_count, 2u);  // one point, one wheel in contact
  EXPECT_EQ(b[6]->constraint_count, 1u);
  // 2 + 1 points: contacts are counted on a user body even though it belongs to no island.
  EXPECT_EQ(u->contact_count, 3u);

  // Lists in reverse slot order on the root; a constraint on a user body
  // joins the island of its other end.
  EXPECT_EQ(b[0]->constraint_lists[phys_kind_point], p12);
  EXPECT_EQ(p12->next, p01);
  EXPECT_EQ(p01->next, nullptr);
  EXPECT_EQ(b[3]->constraint_lists[phys_kind_point], p3w);
  EXPECT_EQ(b[4]->constraint_lists[phys_kind_contact], cu5);
  EXPECT_EQ(cu5->next, c45);
  EXPECT_EQ(b[6]->constraint_lists[phys_kind_contact], cu6);
  EXPECT_EQ(b[6]->constraint_lists[phys_kind_wheel], wheel);

  // Roots largest first in the scratch array; the solver's list smallest first.
  rigid_body** roots = reinterpret_cast<rigid_body**>(w.scratch());
  EXPECT_EQ(roots[0], b[0]);
  EXPECT_EQ(roots[1], b[4]);
  std::vector<int32_t> sizes;
  for (rigid_body* r = w.world->solver.island_list; r != nullptr; r = r->next_island) sizes.push_back(r->island_size);
  EXPECT_EQ(sizes, (std::vector<int32_t>{1, 1, 2, 3}));
  EXPECT_EQ(w.world->solver.island_body_count, 7);
}

// The constraints are chosen so that body order and island size disagree: in b3 - b0 the first
// body has the smaller island, and size decides. The end of the chain also depends on points being
// linked before distances; the other way round, b3 would first join b4 and the chain would end b4,
// b3.
TEST(PhysStep, MergesAppendTheSmallerIsland) {
  scoped_world w(phys_test::small_info(16));
  rigid_body* b[5];
  for (rigid_body*& x : b) x = make_body();
  // {b0, b1, b2} then b3 - b0: b3's island joins b0's. Equal sizes: the
  // second body's island joins the first's.
  phys_pool_alloc_rbc_point(b[0], b[1], false);
  phys_pool_alloc_rbc_point(b[1], b[2], false);
  phys_pool_alloc_rbc_point(b[3], b[0], false);
  phys_pool_alloc_rbc_dist(b[4], b[3], false);
  phys_build_islands(*w.world, 0.02f);
  EXPECT_EQ(b[0]->island_size, 5);
  for (rigid_body* x : b) EXPECT_EQ(x->island_root, b[0]);
  std::vector<rigid_body*> chain;
  for (rigid_body* x = b[0]; x != nullptr; x = x->island_next) chain.push_back(x);
  EXPECT_EQ(chain, (std::vector<rigid_body*>{b[0], b[1], b[2], b[3], b[4]}));
  EXPECT_EQ(b[0]->island_tail, b[4]);
}

TEST(PhysStep, IslandRootsAreCheckedAgainstTheScratchEnd) {
  // Room for two roots of four islands; then no array at all.
  scoped_world w(phys_test::small_info(8), 0);
  rigid_body* b[4];
  for (int i = 0; i < 4; ++i) b[i] = make_body(0, float(i), 0);
  phys_pool_alloc_rbc_point(b[2], b[3], false);
  // The array has four entries but only two are handed over as scratch, so the marker values
  // behind them show any write past the end.
  alignas(16) rigid_body* guard[4] = {nullptr, nullptr, reinterpret_cast<rigid_body*>(0x1234),
                                      reinterpret_cast<rigid_body*>(0x1234)};
  phys_world_set_scratch(guard, 2 * sizeof(rigid_body*));
  phys_world_set_max_substep(0.050845735f);
  phys_world_step(0.1f);  // two sub-steps, one report
  // Both sub-steps run out of room, but the shortage is reported once per frame.
  EXPECT_EQ(count_reports("scratch"), 1);
  EXPECT_EQ(guard[2], reinterpret_cast<rigid_body*>(0x1234));  // nothing past the end
  EXPECT_EQ(guard[3], reinterpret_cast<rigid_body*>(0x1234));
  int listed = 0;
  for (rigid_body* r = w.world->solver.island_list; r != nullptr; r = r->next_island) ++listed;
  EXPECT_EQ(listed, 2);

  // From here there is no scratch array, so no root can be stored and the solver gets an empty
  // list with a body count of zero.
  phys_world_reset_scratch();
  phys_world_step(0.1f);  // a new frame reports again
  EXPECT_EQ(count_reports("scratch"), 2);
  EXPECT_EQ(w.world->solver.island_list, nullptr);
  EXPECT_EQ(w.world->solver.island_body_count, 0);

  // With room for all, nothing is reported.
  std::vector<uint8_t> room(256 * 1024);
  phys_world_set_scratch(room.data(), uint32_t(room.size()));
  phys_world_step(0.1f);
  // The count stays at 2 from the earlier frames, so this frame added no report.
  EXPECT_EQ(count_reports("scratch"), 2);
}

// The slow body's island needs 0.05 / 0.01 = 5 sub-steps and the other body's fewer. The stamp
// advances by the larger count, not by the sum, so two sub-steps bring it to 10. The solver keeps
// the range of the last sub-step, from 5 to 10.
TEST(PhysStep, TheStampGrowsByTheLargestIslandSubStepCount) {
  scoped_world w;
  phys_world_set_max_substep(0.050845735f);
  rigid_body* slow = make_body();
  slow->max_substep = 0.01f;
  make_body();
  phys_world_step(0.1f);  // two sub-steps of 0.05, the slow island takes 5 each
  EXPECT_EQ(w.world->stamp, 10u);
  EXPECT_EQ(w.world->solver.stamp, 5u);
  EXPECT_EQ(w.world->solver.new_stamp, 10u);
  EXPECT_EQ(w.world->solver.pass1_iterations, 4);
  EXPECT_EQ(w.world->solver.pass2_iterations, 4);
}

}  // namespace
