/*
 * Runs small hand-built islands through phys_island_solve and checks the velocities, stamps, list
 * links and contact fields it leaves behind. island_fixture owns the context, the world body and
 * the chained bodies; its root, bodies[0], carries the island's settings and the contact list.
 * one_point_block supplies the manifold memory a contact points at. A test sets forces and poses,
 * links contacts, solves and then reads the same objects, so fixture and blocks have to outlive
 * the solve. Other tests call the inertia, proxy and proxy tree functions directly.
 */
#include "physics/engine/solver/phys_solver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "physics/engine/solver/phys_contact_rows.h"
#include "physics/engine/solver/phys_integrate.h"
#include "physics/engine/solver/phys_solver_test_support.h"

namespace {

using namespace solver_test;

TEST(SolverInertia, WorldInverseInertiaFollowsTheOrientation) {
  matrix4x4 pose;
  pose.set_identity();
  vector4 rows[3];
  rigid_body_world_inverse_inertia(vector4(1, 2, 3, 0), pose, rows);
  const float identity[3][3] = {{1, 0, 0}, {0, 2, 0}, {0, 0, 3}};
  const float turned[3][3] = {{2, 0, 0}, {0, 1, 0}, {0, 0, 3}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(rows[i].x, identity[i][0]);
    EXPECT_FLOAT_EQ(rows[i].y, identity[i][1]);
    EXPECT_FLOAT_EQ(rows[i].z, identity[i][2]);
  }
  // 90 degrees about z: rows (0, 1, 0), (-1, 0, 0), (0, 0, 1)
  pose.m[0][0] = 0;
  pose.m[0][1] = 1;
  pose.m[1][0] = -1;
  pose.m[1][1] = 0;
  // The turned body y axis lies along world -x, so the 2 moves to the first row and the 1 to the
  // second. The sign drops out because the rotation enters twice.
  rigid_body_world_inverse_inertia(vector4(1, 2, 3, 0), pose, rows);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(rows[i].x, turned[i][0]);
    EXPECT_FLOAT_EQ(rows[i].y, turned[i][1]);
    EXPECT_FLOAT_EQ(rows[i].z, turned[i][2]);
  }
}

// An island of bodies chained root first, with its sub-step count and time.
struct island_fixture {
  context_fixture f;
  alignas(16) rigid_body world;
  alignas(16) rigid_body bodies[4];
  std::vector<rbc_contact> contacts;

  // count may be at most 4, the size of bodies. Bodies stand 3 apart along x at y = 1, so a count
  // of 3 gives x = 0, 3 and 6. new_stamp leaves one stamp per sub-step; a test that wants a gap
  // overwrites it before solving.
  explicit island_fixture(int count = 1, int32_t substeps = 1, float dt = 0.05f, uint32_t arena = 64 * 1024)
      : f(arena) {
    init_static(world, rigid_body_world);
    for (int i = 0; i < count; ++i) {
      init_body(bodies[i], 1.0f, vector4(1, 1, 1, 0), float(i) * 3, 1, 0);
      bodies[i].island_root = &bodies[0];
      bodies[i].island_next = i + 1 < count ? &bodies[i + 1] : nullptr;
      bodies[i].solver = nullptr;
    }
    bodies[0].island_size = count;
    bodies[0].island_substeps = substeps;
    bodies[0].island_dt = dt;
    f.context.stamp = 100;
    f.context.new_stamp = 100 + uint32_t(substeps);
    f.context.pass1_iterations = 8;
    f.context.pass2_iterations = 4;
    // link_contact hands out addresses of vector elements and chains them, so the vector must not
    // reallocate: at most 8 contacts per fixture.
    contacts.reserve(8);
  }
  rigid_body* root() { return &bodies[0]; }
  rbc_contact* link_contact(rigid_body* a, rigid_body* b, phys_contact_block* block) {
    contacts.push_back(rbc_contact{});
    rbc_contact* c = &contacts.back();
    c->a = a;
    c->b = b;
    c->current = block;
    // Pushes at the head, so the list runs in reverse order of linking. The first push finds null
    // there because init_body zeroes the whole body.
    c->next = root()->constraint_lists[phys_kind_contact];
    root()->constraint_lists[phys_kind_contact] = c;
    return c;
  }
  void solve() { phys_island_solve(f.context, root()); }
};

// One point at the body's centre touching the world plane y = 0 from above.
struct one_point_block {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(256, 0);
  phys_contact_block* block;
  explicit one_point_block(float world_y, float world_x = 0) {
    // Rounds up to the next multiple of 16. The pointers made from p aim into this object's own
    // bytes, so a copied one_point_block would still point into the source's buffer.
    uintptr_t p = (reinterpret_cast<uintptr_t>(bytes.data()) + 15) & ~uintptr_t{15};
    block = reinterpret_cast<phys_contact_block*>(p);
    block->normal = vector4(0, -1, 0, 0);
    block->friction = 0.5f;
    block->max_bounce_speed = 100.0f;
    block->point_count = 1;
    // points_a[0] keeps the buffer's zeros, which is the centre of body a. Offset 80 is a multiple
    // of 16, so the points stay aligned.
    block->points_a = reinterpret_cast<vector4*>(p + 80);
    block->points_b = block->points_a + 1;
    block->pulses = reinterpret_cast<phys_contact_pulse*>(block->points_b + 1);
    block->points_b[0] = vector4(world_x, world_y, 0, 0);
    // Starting from phys_pulse_sum_none lets a test tell afterwards whether the solver stored an
    // impulse here.
    block->pulses[0] = {{phys_pulse_sum_none, 0}, {phys_pulse_sum_none, 0}};
  }
};

TEST(IslandSolve, SweepsSubStepLengthAndStamps) {
  struct {
    int32_t n, pass1, pass2;
    int32_t sweeps1, sweeps2;
  } cases[] = {
      {3, 8, 4, 2, 1},
      {1, 1, 1, 1, 1},  // a quotient below 2 is raised to 1
      {1, 8, 0, 8, 1},
      {2, 8, 4, 4, 2},
  };
  // The sweeps are the pass iterations divided by the sub-steps in whole numbers, and at least 1:
  // with 3 sub-steps, 8 / 3 gives 2 and 4 / 3 gives 1, while 0 / 1 is raised to 1.
  for (const auto& c : cases) {
    island_fixture s(1, c.n, 0.05f);
    s.f.context.pass1_iterations = c.pass1;
    s.f.context.pass2_iterations = c.pass2;
    s.solve();
    EXPECT_EQ(s.f.context.pass1_sweeps, c.sweeps1);
    EXPECT_EQ(s.f.context.pass2_sweeps, c.sweeps2);
    EXPECT_FLOAT_EQ(s.f.context.h, float(0.05 / c.n));
    // The context still holds the last sub-step's stamps: for n = 3 that is 102 with 103 to
    // follow.
    EXPECT_EQ(s.f.context.current_stamp, 100u + uint32_t(c.n) - 1);
    EXPECT_EQ(s.f.context.next_stamp, 100u + uint32_t(c.n));
  }
}

// With stamp 100 and new stamp 103 an island of two sub-steps solves with
// 100/101 and then 101/103: the second sub-step finds the first one's
// impulses, and the stored ones carry the new stamp.
TEST(IslandSolve, LastSubStepStoresUnderTheNewStamp) {
  island_fixture s(1, 2, 0.02f);
  s.f.context.new_stamp = 103;
  // Puts the centre on the plane y = 0, where the block's world point lies, so the contact starts
  // without a gap.
  s.bodies[0].pose.m[3][1] = 0.0f;
  s.bodies[0].force = vector4(0, -9.8f, 0, 0);
  one_point_block blk(0.0f);
  s.link_contact(&s.bodies[0], &s.world, blk.block);
  s.solve();
  EXPECT_EQ(s.f.context.current_stamp, 101u);
  EXPECT_EQ(s.f.context.next_stamp, 103u);
  EXPECT_EQ(blk.block->pulses[0].normal.stamp, 103u);
  // Warm-started from the first sub-step, the second stores the same force.
  EXPECT_NEAR(blk.block->pulses[0].normal.impulse, -9.8f, 1e-3f);
  EXPECT_NEAR(s.bodies[0].velocity.y, 0.0f, 1e-5f);
}

TEST(IslandSolve, SolverBodiesAreCarvedForTheIslandChain) {
  island_fixture s(3, 1, 0.01f);
  // Also writes to the fourth body, which is outside the chain and takes no part.
  for (rigid_body& b : s.bodies) b.force = vector4(0, -9.8f, 0, 0);
  s.solve();
  int n = 0;
  // The arena's records are still readable after the solve, and their list must follow the
  // island_next order, with body and solver pointing at each other.
  for (solver_body* sb = s.f.context.body_head; sb != nullptr; sb = sb->next) {
    EXPECT_EQ(sb->body, &s.bodies[n]);
    EXPECT_EQ(s.bodies[n].solver, sb);
    ++n;
  }
  EXPECT_EQ(n, 3);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(s.bodies[i].velocity.y, -0.098f, 1e-6f);
}

// Checks the replacement twice: first by calling phys_island_proxy_partner by hand, then through a
// whole solve of two sub-steps, which must put the real user body back.
TEST(IslandProxies, ThreeConstraintsShareOneProxyAndAreRestored) {
  island_fixture s(3, 2, 0.05f);
  alignas(16) user_rigid_body user;
  init_static(user, rigid_body_user, 0, 5, 0);
  user.followed_pose = nullptr;
  user.velocity = vector4(1, 0, 0, 0);
  const matrix4x4 user_pose = user.pose;
  one_point_block blocks[3] = {one_point_block(5), one_point_block(5), one_point_block(5)};
  rbc_contact* c[3];
  for (int i = 0; i < 3; ++i) c[i] = s.link_contact(&s.bodies[i], &user, blocks[i].block);

  solver_island_state state{nullptr, nullptr, nullptr};
  for (rbc_contact* k : c) phys_island_proxy_partner(s.f.context, state, k);
  ASSERT_NE(state.proxies, nullptr);
  EXPECT_EQ(state.proxies->next, nullptr);
  int restores = 0;
  for (solver_restore* r = state.restores; r != nullptr; r = r->next) ++restores;
  EXPECT_EQ(restores, 3);
  for (rbc_contact* k : c) EXPECT_EQ(k->b, &state.proxies->body);
  EXPECT_EQ(state.proxies->body.solver, nullptr);
  // Undoes the replacement by hand, as each record holds the address of a contact field and the
  // body it named before. Otherwise the solve below would start from contacts that name the proxy.
  for (solver_restore* r = state.restores; r != nullptr; r = r->next) *r->field = r->body;

  s.solve();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(c[i]->a, &s.bodies[i]);
    EXPECT_EQ(c[i]->b, &user);
  }
  // The user body has a velocity, but any movement belongs to the proxy: its own pose must stay
  // the same to the byte.
  EXPECT_EQ(std::memcmp(&user.pose, &user_pose, sizeof user_pose), 0);
}

TEST(IslandProxies, OnlyTheFirstOfTwoUserBodiesIsReplaced) {
  context_fixture f;
  alignas(16) user_rigid_body u1, u2;
  init_static(u1, rigid_body_user);
  init_static(u2, rigid_body_user);
  rbc_contact c{};
  c.a = &u1;
  c.b = &u2;
  solver_island_state state{nullptr, nullptr, nullptr};
  phys_island_proxy_partner(f.context, state, &c);
  EXPECT_EQ(c.a, &state.proxies->body);
  EXPECT_EQ(c.b, &u2);
}

TEST(IslandProxies, ProxyMovesAlongItsVelocity) {
  alignas(16) solver_proxy proxy;
  init_static(proxy.body, rigid_body_user, 2, 0, 0);
  proxy.body.velocity = vector4(1, 0, 0, 0);
  proxy.body.angular_velocity = vector4(0, 2, 0, 0);
  // Four steps of 0.0125 make 0.05, so x goes from 2 to 2.05 at speed 1 and the turn is 2 * 0.05 =
  // 0.1 rad.
  for (int i = 0; i < 4; ++i) solver_proxy_advance(&proxy, 0.0125f);
  EXPECT_NEAR(proxy.body.pose.m[3][0], 2.05f, 1e-6f);
  // 0.1 rad about y: the x axis turns away from z
  EXPECT_NEAR(proxy.body.pose.m[0][0], std::cos(0.1f), 1e-6f);
  EXPECT_NEAR(proxy.body.pose.m[0][2], -std::sin(0.1f), 1e-6f);
  EXPECT_FLOAT_EQ(proxy.body.velocity.x, 1.0f);
}

int tree_height(const solver_proxy* node) {
  if (node == nullptr) return 0;
  return 1 + std::max(tree_height(node->left), tree_height(node->right));
}

// Measures the heights from the links instead of relying on the stored balance, which must equal
// right height minus left height and stay within -1 to 1.
bool tree_balanced(const solver_proxy* node) {
  if (node == nullptr) return true;
  const int d = tree_height(node->right) - tree_height(node->left);
  return d == node->balance && d >= -1 && d <= 1 && tree_balanced(node->left) && tree_balanced(node->right);
}

TEST(IslandProxies, TreeStaysBalancedInAnyInsertionOrder) {
  constexpr int n = 300;
  std::vector<solver_proxy> proxies(n);
  std::vector<rigid_body> keys(n);
  for (int order = 0; order < 3; ++order) {
    solver_proxy* root = nullptr;
    for (int i = 0; i < n; ++i) {
      // Ascending, descending and scattered keys. 97 shares no factor with 300, so the scattered
      // order visits each key once.
      const int k = order == 0 ? i : (order == 1 ? n - 1 - i : (i * 97) % n);
      // The nodes still carry links from the previous order while root starts at null, so the
      // insert itself has to reset a node's links and balance.
      solver_proxy_tree_insert(root, &keys[k], &proxies[k]);
    }
    EXPECT_TRUE(tree_balanced(root)) << order;
    // A tree balanced this way needs at least 376 nodes to be 12 high, so 300 keys stay under the
    // limit.
    EXPECT_LE(tree_height(root), 12) << order;
    // The bodies have equal contents, so finding the right proxy shows that the key is the body's
    // address.
    for (int i = 0; i < n; ++i) EXPECT_EQ(solver_proxy_tree_find(root, &keys[i]), &proxies[i]);
    alignas(16) rigid_body stranger;
    EXPECT_EQ(solver_proxy_tree_find(root, &stranger), nullptr);
  }
}

// A small arena: the bodies that get no solver_body sit out the sub-step
// (cleared field, not moved); the one that got its record moves.
TEST(IslandArena, BodiesWithoutSolverBodySitOut) {
  scoped_lines out;
  // Room for one solver_body; the 8 bytes left over cannot hold a second. The root comes first in
  // the chain and gets it.
  island_fixture s(3, 1, 0.01f, sizeof(solver_body) + 8);
  for (rigid_body& b : s.bodies) {
    b.force = vector4(0, -9.8f, 0, 0);
    b.solver = reinterpret_cast<solver_body*>(&b);  // stale from an earlier solve
  }
  one_point_block blk(1.0f, 3.0f);
  s.link_contact(&s.bodies[1], &s.world, blk.block);
  s.solve();
  EXPECT_NEAR(s.bodies[0].velocity.y, -0.098f, 1e-6f);
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(s.bodies[i].solver, nullptr);
    EXPECT_EQ(s.bodies[i].velocity.y, 0.0f);
    EXPECT_EQ(s.bodies[i].pose.m[3][1], 1.0f);
  }
  EXPECT_EQ(blk.block->pulses[0].normal.stamp, phys_pulse_sum_none);  // its manifold was skipped
}

// Without room for a proxy or its restore record the constraint keeps naming
// the real user body, which the rows treat as immovable.
TEST(IslandArena, MissingProxyKeepsTheRealUserBody) {
  // 8 bytes do not even hold the proxy. The second size holds the proxy but leaves 4 bytes, too
  // few for the restore record, and a replacement that could not be undone must not happen.
  for (uint32_t arena : {uint32_t(8), uint32_t(sizeof(solver_proxy) + 4)}) {
    island_fixture s(1, 1, 0.01f);
    alignas(16) user_rigid_body user;
    init_static(user, rigid_body_user, 0, 0, 0);
    user.followed_pose = nullptr;
    s.bodies[0].pose.m[3][1] = 0.0f;
    s.bodies[0].force = vector4(0, -9.8f, 0, 0);
    one_point_block blk(0.0f);
    rbc_contact* c = s.link_contact(&s.bodies[0], &user, blk.block);
    // The fixture is built with its full arena, then the end is pulled in to leave the chosen
    // size.
    s.f.context.arena_end = s.f.context.arena_begin + arena;
    solver_island_state state{nullptr, nullptr, nullptr};
    phys_island_proxy_partner(s.f.context, state, c);
    EXPECT_EQ(c->b, &user) << arena;
    EXPECT_EQ(state.restores, nullptr) << arena;
  }
}

TEST(IslandArena, MissingArenaSolvesNothingAndDoesNotCrash) {
  island_fixture s(2, 2, 0.02f);
  phys_solver_set_arena(s.f.context, nullptr, 0);
  s.bodies[0].force = vector4(0, -9.8f, 0, 0);
  one_point_block blk(0.0f);
  s.link_contact(&s.bodies[0], &s.bodies[1], blk.block);
  s.solve();
  EXPECT_EQ(s.bodies[0].solver, nullptr);
  // The force is set, yet without a solver_body the root does not even pick up speed from it.
  EXPECT_EQ(s.bodies[0].velocity.y, 0.0f);
  EXPECT_EQ(s.f.context.body_head, nullptr);
}

}  // namespace
