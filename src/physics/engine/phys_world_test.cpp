/*
 * Checks world creation, body and constraint set-up and the mass formulas against numbers worked
 * by hand. Most tests open a scoped_world first, because the allocators and setters they call take
 * no world argument and reach the current global one. check_layout walks the pieces in memory
 * order with one moving pointer, so its calls must stay in the order of the block. Floats are
 * mostly compared exactly, which works because the inputs are small powers of two or stored
 * constants; the mass formulas allow for rounding.
 */
#include "physics/engine/phys_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "physics/engine/phys_test_world.h"

using phys_test::make_body;
using phys_test::pose_at;
using phys_test::scoped_world;

namespace {

TEST(PhysWorld, BlockSizeFollowsThePieceRoundings) {
  // One record of every kind and 100 pulse bytes a buffer, worked by hand:
  // world 800 + user 440 -> 1248; bodies 424 -> 1672; contacts 52 and the
  // buffers 200 -> 1936; then 104, 248, 104, 344, 232, 248 -> 3264.
  phys_mem_info one;
  one.m_num_rigid_body = one.m_num_user_rigid_body = one.m_num_rbc_point = one.m_num_rbc_hinge = 1;
  one.m_num_rbc_dist = one.m_num_rbc_ragdoll = one.m_num_rbc_wheel = one.m_num_rbc_angular_actuator = 1;
  one.m_num_rbc_contact = 1;
  one.m_num_pulse_sum = 100;
  // From 1936 on the pieces start on multiples of 16, so gaps come in: 1936 + 104 = 2040 moves up
  // to 2048. The last piece ends at 3008 + 248 = 3256, and the block is rounded up to 3264.
  EXPECT_EQ(phys_world_block_size(one), 3264u);
  // Nothing but the world.
  EXPECT_EQ(phys_world_block_size(phys_mem_info{}), 800u);
}

// Every piece of the world lies in the block, in order, aligned as its
// records need, and the block holds the last one exactly.
void check_layout(const phys_world* w, const phys_mem_info& info) {
  const uint8_t* begin = reinterpret_cast<const uint8_t*>(w);
  const uint8_t* end = begin + g_phys_world_block_size;
  const uint8_t* last = begin + sizeof(phys_world);
  struct piece {
    const phys_pool& pool;
    int32_t count;
    uint32_t size;
    uintptr_t alignment;
  };
  auto check_pool = [&](const piece& p) {
    // An absent pool leaves last where it was, so the next piece is measured against the last one
    // really present.
    if (p.count <= 0) {
      EXPECT_EQ(p.pool.storage, nullptr);
      return;
    }
    // A failed ASSERT leaves only the lambda, so the remaining pools are still checked.
    ASSERT_NE(p.pool.storage, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p.pool.storage) % p.alignment, 0u);
    EXPECT_GE(p.pool.storage, last);
    EXPECT_EQ(p.pool.capacity, p.count);
    // The places array lies behind the records, so its end is the end of the whole piece.
    last = reinterpret_cast<const uint8_t*>(p.pool.places + p.count);
    EXPECT_LE(last, end);
  };
  check_pool({w->user_bodies, info.m_num_user_rigid_body, sizeof(user_rigid_body), 16});
  check_pool({w->bodies, info.m_num_rigid_body, sizeof(rigid_body), 16});
  check_pool({w->contacts, info.m_num_rbc_contact, sizeof(rbc_contact), 4});
  // The byte buffers sit between the contacts and the points; they are checked for order, length
  // and an empty start, not for alignment.
  for (const phys_byte_buffer& b : w->pulse_buffers) {
    EXPECT_GE(b.begin, last);
    EXPECT_EQ(b.end - b.begin, info.m_num_pulse_sum);
    EXPECT_EQ(b.current, b.begin);
    last = b.end;
  }
  check_pool({w->points, info.m_num_rbc_point, sizeof(rbc_point), 16});
  check_pool({w->hinges, info.m_num_rbc_hinge, sizeof(rbc_hinge), 16});
  check_pool({w->dists, info.m_num_rbc_dist, sizeof(rbc_dist), 16});
  check_pool({w->ragdolls, info.m_num_rbc_ragdoll, sizeof(rbc_ragdoll), 16});
  check_pool({w->wheels, info.m_num_rbc_wheel, sizeof(rbc_wheel), 16});
  check_pool({w->actuators, info.m_num_rbc_angular_actuator, sizeof(rbc_angular_actuator), 16});
  // Rounding the block up to 16 can leave at most 15 spare bytes; with the counts of the first
  // test it is 3264 - 3256 = 8.
  EXPECT_LE(end - last, 15);
}

TEST(PhysWorld, TheGamesCountsBuildEveryPoolInOneAlignedBlock) {
  const phys_mem_info info = phys_test::game_info();
  {
    // The inner braces end the world before the last checks, which expect the globals to be
    // cleared.
    scoped_world w(info);
    ASSERT_NE(w.world, nullptr);
    EXPECT_EQ(g_phys_world, w.world);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(w.world) % 16, 0u);
    EXPECT_EQ(g_phys_world_block_size, phys_world_block_size(info));
    EXPECT_EQ(g_phys_world_block_alignment, 16u);
    check_layout(w.world, info);

    EXPECT_EQ(w.world->max_substep, 0.051282052f);
    EXPECT_EQ(w.world->solver_count, 4);
    EXPECT_EQ(w.world->solver_count2, 4);
    const rigid_body* ground = phys_world_body();
    // The ground body is a member of the world, not a pool record, so it takes no slot and goes
    // away with the world.
    EXPECT_EQ(ground, &w.world->world_body);
    EXPECT_EQ(ground->flags, rigid_body_world);
    EXPECT_EQ(ground->inv_mass, 0.0f);
    EXPECT_EQ(ground->island_root, nullptr);
    EXPECT_EQ(ground->pose.m[1][1], 1.0f);
    EXPECT_EQ(ground->predicted.m[3][3], 1.0f);
    // Every record of a full pool is usable.
    for (int i = 0; i < info.m_num_rigid_body; ++i) ASSERT_NE(make_body(0, float(i), 0), nullptr);
  }
  EXPECT_EQ(g_phys_world, nullptr);
  EXPECT_EQ(g_phys_world_block_size, 0u);
  EXPECT_EQ(g_phys_world_block_alignment, 0u);
  EXPECT_EQ(phys_world_body(), nullptr);
}

TEST(PhysWorld, SettersReachTheWorld) {
  scoped_world w;
  phys_world_set_max_substep(0.050845735f);
  phys_world_set_solver_count(8);
  auto callback = [] {};
  phys_world_set_substep_callback(callback);
  EXPECT_EQ(w.world->max_substep, 0.050845735f);
  EXPECT_EQ(w.world->solver_count, 8);
  // The setter changes the first count alone; the second keeps its default of 4.
  EXPECT_EQ(w.world->solver_count2, 4);
  // The cast turns the captureless lambda into a plain function pointer, the form in which the
  // world stores it.
  EXPECT_EQ(w.world->substep_callback, static_cast<void (*)()>(callback));
  EXPECT_EQ(phys_world_get_pulse_sum_buffer(), &w.world->pulse_buffers[0]);
}

TEST(PhysWorld, BodyInitSetsItsDefaults) {
  scoped_world w;
  rigid_body* b = phys_pool_alloc_rigid_body(false);
  // Filling the record with junk makes a field that init leaves out show up, where fresh memory
  // might happen to hold zero.
  std::memset(static_cast<void*>(b), 0x5A, sizeof(rigid_body));
  const matrix4x4 pose = pose_at(1, 2, 3);
  b->init(4.0f, vector4(2, 4, 8, 0), pose, vector4(1, 0, 0, 0), vector4(0, 0, 3, 0), 0.75f, 3);
  EXPECT_EQ(b->inv_mass, 0.25f);
  EXPECT_EQ(b->inv_inertia.x, 0.5f);
  EXPECT_EQ(b->inv_inertia.y, 0.25f);
  EXPECT_EQ(b->inv_inertia.z, 0.125f);
  EXPECT_EQ(b->pose.m[3][1], 2.0f);
  // The starting velocities go into the saved ones too, which the contact rows read for the
  // approach speed of a bounce.
  EXPECT_EQ(b->previous_velocity.x, 1.0f);
  EXPECT_EQ(b->previous_angular_velocity.z, 3.0f);
  EXPECT_EQ(b->force.x, 0.0f);
  EXPECT_EQ(b->torque.z, 0.0f);
  EXPECT_EQ(b->gravity_direction.y, -1.0f);
  EXPECT_EQ(b->gravity_scale, 1.0f);
  EXPECT_EQ(b->max_substep, 0.033898305f);
  EXPECT_EQ(b->max_angular_speed, 1000.0f);
  EXPECT_EQ(b->motion, 1000.0f);
  EXPECT_EQ(b->rest_timer, 0.0f);
  EXPECT_EQ(b->flags, 0u);
  EXPECT_EQ(b->integration_count, 0u);
  EXPECT_EQ(b->param, 0.75f);
  EXPECT_EQ(b->contacts_to_rest, 3u);

  // A mass at or below 1e-6 makes the body immovable.
  b->set_mass(1e-7f);
  EXPECT_EQ(b->inv_mass, 0.0f);
  // Immovability is not sticky: a later ordinary mass gives an inverse again.
  b->set_mass(2.0f);
  EXPECT_EQ(b->inv_mass, 0.5f);
  b->set_inertia(vector4(4, 4, 4, 0));
  EXPECT_EQ(b->inv_inertia.y, 0.25f);
  // The w of 0 stays 0 and is not inverted to infinity.
  EXPECT_EQ(b->inv_inertia.w, 0.0f);
}

TEST(PhysWorld, ZeroMomentGivesAnInfiniteInverseInertia) {
  scoped_world w;
  rigid_body* b = phys_pool_alloc_rigid_body(false);
  // One lambda serves both builds. EXPECT_DEATH runs its statement in a child process, so in a
  // debug build the body here stays uninitialised.
  auto init = [&] {
    b->init(0.0f, vector4(0, 1, 1, 0), pose_at(0, 0, 0), vector4(0, 0, 0, 0), vector4(0, 0, 0, 0), 0, 1);
  };
#ifdef NDEBUG
  init();
  // A zero mass means immovable and gives 0, while a zero moment gives infinity.
  EXPECT_EQ(b->inv_mass, 0.0f);
  EXPECT_EQ(b->inv_inertia.x, std::numeric_limits<float>::infinity());
  EXPECT_EQ(b->inv_inertia.y, 1.0f);
#else
  // Debug builds stop at the caller's mistake.
  EXPECT_DEATH(init(), "inertia");
#endif
}

TEST(PhysWorld, ForceAtAPointAddsItsTorque) {
  scoped_world w;
  rigid_body* b = make_body(1, 1, 1);
  // The last argument scales the torque alone: the force goes in whole, and -2 * 0.5 gives a
  // torque of -1.
  b->apply_force_at_pos(vector4(0, 0, 2, 5), vector4(2, 1, 1, 0), 0.5f);
  // r = (1, 0, 0); r x f = (0, -2, 0).
  EXPECT_EQ(b->force.z, 2.0f);
  EXPECT_EQ(b->force.w, 5.0f);
  EXPECT_EQ(b->torque.x, 0.0f);
  EXPECT_EQ(b->torque.y, -1.0f);
  EXPECT_EQ(b->torque.z, 0.0f);
  EXPECT_EQ(b->torque.w, 0.0f);
  b->apply_force_at_pos(vector4(0, 0, 2, 0), vector4(2, 1, 1, 0), 0.0f);
  // With a scale of 0 the force still adds up, 2 + 2 = 4, and the torque stays as it was.
  EXPECT_EQ(b->force.z, 4.0f);
  EXPECT_EQ(b->torque.y, -1.0f);
}

TEST(PhysWorld, MassFormulas) {
  vector4 inertia;
  float mass;
  phys_sphere_mass_properties(2.0f, inertia, mass);
  // The density is 1: 4/3 * pi * 2^3 = 33.51. The moment is 2/5 * m * r^2, alike on all axes.
  EXPECT_FLOAT_EQ(mass, 33.510319f);
  EXPECT_FLOAT_EQ(inertia.x, 0.4f * 33.510319f * 4.0f);
  EXPECT_EQ(inertia.x, inertia.z);
  EXPECT_EQ(inertia.w, 0.0f);
  phys_box_mass_properties(vector4(1, 2, 3, 0), inertia, mass);
  // The vector holds full edge lengths, since 1 * 2 * 3 = 6. A moment uses the other two edges: x
  // is 6 * (4 + 9) / 12 = 6.5.
  EXPECT_EQ(mass, 6.0f);
  EXPECT_FLOAT_EQ(inertia.x, 6.5f);
  EXPECT_FLOAT_EQ(inertia.y, 5.0f);
  EXPECT_FLOAT_EQ(inertia.z, 2.5f);
  EXPECT_EQ(inertia.w, 0.0f);
}

TEST(PhysWorld, UserBodyStartsOneDisplacementBack) {
  scoped_world w;
  user_rigid_body* u = phys_pool_alloc_user_rigid_body(false);
  // The accumulator is marked before init, so the last check can tell that init leaves it alone.
  u->force = vector4(7, 7, 7, 7);
  const matrix4x4 followed = pose_at(5, 0, 0);
  u->init(&followed, vector4(1, 0, 0, 0));
  EXPECT_EQ(u->pose.m[3][0], 4.0f);
  EXPECT_EQ(u->flags, rigid_body_user);
  EXPECT_EQ(u->inv_mass, 0.0f);
  EXPECT_EQ(u->inv_inertia.x, 0.0f);
  EXPECT_EQ(u->velocity.x, 0.0f);
  // The body keeps the address, not a copy, so the followed matrix must outlive the body's use of
  // it.
  EXPECT_EQ(u->followed_pose, &followed);
  EXPECT_EQ(u->max_substep, 0.033898305f);
  EXPECT_EQ(u->force.x, 7.0f);  // a user body never uses its accumulators
}

TEST(PhysWorld, ConstraintSetUp) {
  scoped_world w;
  rbc_dist* d = phys_pool_alloc_rbc_dist(nullptr, nullptr, false);
  d->init(vector4(1, 0, 0, 0), vector4(0, 1, 0, 0), 0.5f, 3.0f);
  EXPECT_EQ(d->min_length, 0.5f);
  EXPECT_EQ(d->length, 3.0f);
  EXPECT_EQ(d->target_length, 3.0f);
  EXPECT_EQ(d->length_rate, 0.0f);
  EXPECT_EQ(d->damping, 0.0f);
  EXPECT_EQ(d->flags, rbc_dist_enabled);
  EXPECT_EQ(d->pivot_b.y, 1.0f);

  rbc_angular_actuator* a = phys_pool_alloc_rbc_angular_actuator(nullptr, nullptr, false);
  const matrix4x4 pose = pose_at(0, 0, 9);
  a->init(12.0f, pose);
  EXPECT_EQ(a->max_torque, 12.0f);
  EXPECT_EQ(a->torque_scale, 1.0f);
  EXPECT_EQ(a->enabled, 1);
  // One pose fills both drive and target, so the two start out equal.
  EXPECT_EQ(a->drive.m[3][2], 9.0f);
  EXPECT_EQ(a->target.m[3][2], 9.0f);
  EXPECT_EQ(a->target_angular_velocity.x, 0.0f);

  rbc_point* p = phys_pool_alloc_rbc_point(nullptr, nullptr, false);
  rbc_set_pivots(p, vector4(1, 2, 3, 0), vector4(4, 5, 6, 0));
  EXPECT_EQ(p->pivot_a.z, 3.0f);
  EXPECT_EQ(p->pivot_b.x, 4.0f);
}

}  // namespace

namespace {

// The pending impulse takes all four components and adds up over calls;
// nothing else of the body moves, and a null body is passed over.
TEST(PhysWorld, AddImpulseAccumulatesAllFourComponentsIntoThePendingForce) {
  // No world is opened: the function works on the body it is given, so a zeroed one on the stack
  // will do.
  alignas(16) rigid_body b;
  std::memset(static_cast<void*>(&b), 0, sizeof b);
  b.force = vector4(1, 2, 3, 4);
  phys_body_add_impulse(&b, vector4(0.5f, -2, 1, -4));
  phys_body_add_impulse(&b, vector4(0.5f, -2, 1, -4));
  // Two calls on x give 1 + 2 * 0.5 = 2, and on w 4 - 2 * 4 = -4.
  EXPECT_EQ(b.force.x, 2.0f);
  EXPECT_EQ(b.force.y, -2.0f);
  EXPECT_EQ(b.force.z, 5.0f);
  EXPECT_EQ(b.force.w, -4.0f);
  EXPECT_EQ(b.torque.x, 0.0f);
  EXPECT_EQ(b.velocity.x, 0.0f);
  // Passing here means returning without a crash; there is no result to compare.
  phys_body_add_impulse(nullptr, vector4(1, 1, 1, 1));
}

}  // namespace
