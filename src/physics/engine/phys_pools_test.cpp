/*
 * Checks the record pools and the contact pair tree, with a scoped_world built for each test or
 * each case. The tests take records through the typed allocators, in many cases release some, and
 * then read the pool's count, slots and places to see that the bookkeeping held. The contact tests
 * also use the pair lookup, and one walks the AVL tree itself for order, balances and height after
 * inserts and after releases. Printed messages are read back through reports(), so a test that
 * expects silence checks before it makes the call that prints.
 */
#include "physics/engine/phys_pools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>

#include "physics/engine/phys_test_world.h"

using phys_test::make_body;
using phys_test::reports;
using phys_test::scoped_world;

namespace {

// One pool with the way to fill it: the member pointer reaches its count in a given world, and
// alloc hides the record type behind void*.
struct pool_case {
  const char* name;
  phys_pool phys_world::*pool;
  std::function<void*(bool)> alloc;
  const char* message;
};

// Constraints are made between null bodies, as only the records matter here. The contact pool is
// not among the cases, since null with null would be one pair and each further call would find the
// first contact again.
std::vector<pool_case> pool_cases() {
  return {
      {"rigid_body", &phys_world::bodies, [](bool f) { return (void*)phys_pool_alloc_rigid_body(f); },
       "POOL OUT OF MEMORY, rigid_body, INCREASE phys_mem_info::m_num_rigid_body."},
      {"user_rigid_body", &phys_world::user_bodies, [](bool f) { return (void*)phys_pool_alloc_user_rigid_body(f); },
       "POOL OUT OF MEMORY, user_rigid_body, INCREASE phys_mem_info::m_num_user_rigid_body."},
      {"rbc_point", &phys_world::points,
       [](bool f) { return (void*)phys_pool_alloc_rbc_point(nullptr, nullptr, f); },
       "OUT_OF_MEMORY, rbc_point, INCREASE phys_mem_info::m_num_rbc_point."},
      {"rbc_dist", &phys_world::dists,
       [](bool f) { return (void*)phys_pool_alloc_rbc_dist(nullptr, nullptr, f); },
       "OUT_OF_MEMORY, rbc_dist, INCREASE phys_mem_info::m_num_rbc_dist."},
      {"rbc_ragdoll", &phys_world::ragdolls,
       [](bool f) { return (void*)phys_pool_alloc_rbc_ragdoll(nullptr, nullptr, f); },
       "OUT_OF_MEMORY, rbc_ragdoll, INCREASE phys_mem_info::m_num_rbc_ragdoll."},
      {"rbc_wheel", &phys_world::wheels,
       [](bool f) { return (void*)phys_pool_alloc_rbc_wheel(nullptr, nullptr, f); },
       "OUT_OF_MEMORY, rbc_wheel, INCREASE phys_mem_info::m_num_rbc_wheel."},
      {"rbc_angular_actuator", &phys_world::actuators,
       [](bool f) { return (void*)phys_pool_alloc_rbc_angular_actuator(nullptr, nullptr, f); },
       "OUT_OF_MEMORY, rbc_angular_actuator, INCREASE phys_mem_info::m_num_rbc_angular_actuator."},
  };
}

TEST(PhysPools, FullPoolsAnswerNullWithOneLineUnlessMayFail) {
  for (bool may_fail : {false, true}) {
    for (const pool_case& pc : pool_cases()) {
      // A new world per case starts the pool with three free records, so the fourth request is the
      // one that fails.
      scoped_world w(phys_test::small_info(3));
      std::set<void*> got;
      // A set drops duplicates, so a size of 3 proves three different records.
      for (int i = 0; i < 3; ++i) got.insert(pc.alloc(may_fail));
      EXPECT_EQ(got.size(), 3u) << pc.name;
      EXPECT_FALSE(got.count(nullptr)) << pc.name;
      EXPECT_TRUE(reports().empty()) << pc.name;
      EXPECT_EQ(pc.alloc(may_fail), nullptr) << pc.name;
      // An ASSERT, because reports()[0] would be read past the end if nothing had been printed.
      ASSERT_EQ(reports().size(), may_fail ? 0u : 1u) << pc.name;
      if (!may_fail) {
        EXPECT_EQ(reports()[0], pc.message);
      }
      EXPECT_EQ((w.world->*pc.pool).count, 3) << pc.name;
    }
  }
}

TEST(PhysPools, FullContactPoolReportsUnlessMayFail) {
  scoped_world w(phys_test::small_info(2));
  rigid_body* b[3] = {make_body(), make_body(), nullptr};
  // The third body is the world's own one, which takes no record from the body pool, so two pooled
  // bodies still give three pairs for a pool of two contacts.
  b[2] = &w.world->world_body;
  ASSERT_NE(phys_pool_find_or_alloc_rbc_contact(b[0], b[1], false), nullptr);
  ASSERT_NE(phys_pool_find_or_alloc_rbc_contact(b[0], b[2], false), nullptr);
  // The silent failure comes first, so that the reports can be checked as empty before the next
  // call adds its line.
  EXPECT_EQ(phys_pool_find_or_alloc_rbc_contact(b[1], b[2], true), nullptr);
  EXPECT_TRUE(reports().empty());
  EXPECT_EQ(phys_pool_find_or_alloc_rbc_contact(b[1], b[2], false), nullptr);
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_EQ(reports()[0], "OUT_OF_MEMORY, rbc_contact, INCREASE phys_mem_info::m_num_rbc_contact.");
  // A pair already held is found, full pool or not.
  EXPECT_NE(phys_pool_find_or_alloc_rbc_contact(b[1], b[0], false), nullptr);
}

TEST(PhysPools, PoolWithoutCountFailsEveryAllocation) {
  phys_mem_info info = phys_test::small_info(4);
  info.m_num_rbc_point = 0;
  // A negative count must act like zero. Asking this pool with may_fail set keeps it silent, so
  // the single report below is known to come from the points.
  info.m_num_rbc_dist = -3;
  scoped_world w(info);
  EXPECT_EQ(w.world->points.storage, nullptr);
  EXPECT_EQ(phys_pool_alloc_rbc_point(nullptr, nullptr, false), nullptr);
  EXPECT_EQ(phys_pool_alloc_rbc_dist(nullptr, nullptr, true), nullptr);
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_EQ(reports()[0].rfind("OUT_OF_MEMORY, rbc_point", 0), 0u);
  EXPECT_NE(phys_pool_alloc_rbc_ragdoll(nullptr, nullptr, false), nullptr);
}

TEST(PhysPools, ReleasingTheOnlyRecordResetsThePool) {
  scoped_world w;
  rigid_body* first = phys_pool_alloc_rigid_body(false);
  EXPECT_EQ(static_cast<void*>(first), static_cast<void*>(w.world->bodies.storage));
  rigid_body* second = phys_pool_alloc_rigid_body(false);
  phys_free_rigid_body(first);  // packed: second now sits in slot 0
  phys_free_rigid_body(second);
  EXPECT_EQ(w.world->bodies.count, 0);
  // Without the reset, slot 0 would still hold second and this allocation would return it. Getting
  // the start of the storage shows that the pool went back to storage order.
  EXPECT_EQ(static_cast<void*>(phys_pool_alloc_rigid_body(false)), static_cast<void*>(w.world->bodies.storage));
}

TEST(PhysPools, ReleaseMovesTheLastRecordIntoTheGap) {
  scoped_world w;
  rbc_point* p[4];
  for (rbc_point*& c : p) c = phys_pool_alloc_rbc_point(nullptr, nullptr, false);
  phys_pool_free_rbc_point(p[1]);
  phys_pool& pool = w.world->points;
  ASSERT_EQ(pool.count, 3);
  EXPECT_EQ(phys_pool_at<rbc_point>(pool, 0), p[0]);
  EXPECT_EQ(phys_pool_at<rbc_point>(pool, 1), p[3]);
  EXPECT_EQ(phys_pool_at<rbc_point>(pool, 2), p[2]);
  // The places follow the slots.
  for (int32_t i = 0; i < pool.count; ++i) {
    // The storage index is worked out from the record's address, and its place must lead back to
    // slot i.
    const int32_t k = int32_t((static_cast<uint8_t*>(pool.slots[i]) - pool.storage) / sizeof(rbc_point));
    EXPECT_EQ(pool.places[k], i);
  }
  // A second release, and null, change nothing.
  phys_pool_free_rbc_point(p[1]);
  phys_pool_free_rbc_point(nullptr);
  EXPECT_EQ(pool.count, 3);
  EXPECT_EQ(phys_pool_at<rbc_point>(pool, 1), p[3]);
  // The released record is the next one handed out.
  EXPECT_EQ(phys_pool_alloc_rbc_point(nullptr, nullptr, false), p[1]);
}

TEST(PhysPools, AllocationSetsWhatItNamesAndKeepsTheRest) {
  scoped_world w;
  rigid_body* a = make_body();
  rigid_body* b = make_body();
  rbc_point* p = phys_pool_alloc_rbc_point(a, b, false);
  p->stiffness = 5;
  p->pivot_a = vector4(1, 2, 3, 0);
  // It is the only point in use, so the release resets the pool and the next allocation returns
  // this same record. The kept pivot_a.y below depends on that.
  phys_pool_free_rbc_point(p);
  p = phys_pool_alloc_rbc_point(b, a, false);
  EXPECT_EQ(p->a, b);
  EXPECT_EQ(p->b, a);
  for (const phys_pulse_sum& s : p->pulse) EXPECT_EQ(s.stamp, phys_pulse_sum_none);
  EXPECT_EQ(p->stiffness, 0.0f);
  EXPECT_EQ(p->soft, 0);
  EXPECT_EQ(p->pivot_a.y, 2.0f);  // not named: kept

  rbc_ragdoll* r = phys_pool_alloc_rbc_ragdoll(a, b, false);
  EXPECT_EQ(r->flags, 0u);
  EXPECT_EQ(r->cone_count, 0u);
  for (const phys_pulse_sum& s : r->pulse) EXPECT_EQ(s.stamp, phys_pulse_sum_none);
  rbc_wheel* wh = phys_pool_alloc_rbc_wheel(a, nullptr, false);
  for (const phys_pulse_sum& s : wh->pulse) EXPECT_EQ(s.stamp, phys_pulse_sum_none);
  rbc_dist* d = phys_pool_alloc_rbc_dist(a, b, false);
  for (const phys_pulse_sum& s : d->pulse) EXPECT_EQ(s.stamp, phys_pulse_sum_none);
  rbc_angular_actuator* act = phys_pool_alloc_rbc_angular_actuator(a, b, false);
  for (const phys_pulse_sum& s : act->pulse) EXPECT_EQ(s.stamp, phys_pulse_sum_none);
}

// The tree's order and balances, and its height.
int check_tree(const rbc_contact* n, const rbc_contact* lo, const rbc_contact* hi, int& nodes) {
  // lo and hi are the ancestors that n must lie strictly between, null where there is no bound, so
  // a duplicate key fails as well.
  if (n == nullptr) return 0;
  ++nodes;
  auto before = [](const rbc_contact* x, const rbc_contact* y) {
    return x->key_low < y->key_low || (x->key_low == y->key_low && x->key_high < y->key_high);
  };
  if (lo != nullptr) {
    EXPECT_TRUE(before(lo, n));
  }
  if (hi != nullptr) {
    EXPECT_TRUE(before(n, hi));
  }
  const int l = check_tree(n->left, lo, n, nodes);
  const int r = check_tree(n->right, n, hi, nodes);
  // The stored balance is the right height minus the left, checked here against heights measured
  // by the recursion.
  EXPECT_EQ(n->balance, r - l);
  EXPECT_LE(std::abs(r - l), 1);
  return 1 + std::max(l, r);
}

TEST(PhysPools, ContactPairsAreFoundInEitherOrderThroughABalancedTree) {
  phys_mem_info info = phys_test::small_info(40);
  info.m_num_rbc_contact = 400;
  scoped_world w(info);
  std::vector<rigid_body*> bodies;
  for (int i = 0; i < 40; ++i) bodies.push_back(make_body());
  std::mt19937 rng(7);
  std::vector<std::pair<int, int>> pairs;
  for (int i = 0; i < 40; ++i)
    for (int j = i + 1; j < 40; ++j) pairs.emplace_back(i, j);
  std::shuffle(pairs.begin(), pairs.end(), rng);
  // Forty bodies make 40 * 39 / 2 = 780 pairs; 300 of them are kept, below the 400 contacts the
  // pool has room for.
  pairs.resize(300);

  std::vector<rbc_contact*> made;
  for (auto [i, j] : pairs) {
    // The parity of i + j picks the order: (0, 1) passes body 0 first, (0, 2) passes body 2 first.
    // Contacts are thus not all created with the lower index as a.
    rigid_body* a = bodies[(i + j) % 2 ? i : j];
    rigid_body* b = bodies[(i + j) % 2 ? j : i];
    rbc_contact* c = phys_pool_find_or_alloc_rbc_contact(a, b, false);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->a, a);
    EXPECT_EQ(c->b, b);
    // The other order finds it and leaves its body order alone.
    EXPECT_EQ(phys_pool_find_or_alloc_rbc_contact(b, a, false), c);
    EXPECT_EQ(c->a, a);
    EXPECT_EQ(phys_world_find_contact(b, a), c);
    made.push_back(c);
  }
  int nodes = 0;
  const int height = check_tree(w.world->contact_tree, nullptr, nullptr, nodes);
  EXPECT_EQ(nodes, 300);
  EXPECT_LE(height, 12);  // 1.44 log2(300)

  // Release every other one (with the moves they cause), then check again.
  std::vector<rbc_contact*> kept_pairs;
  std::vector<std::pair<rigid_body*, rigid_body*>> gone, kept;
  // Odd positions go and even ones stay, 150 each. Pairs are noted by their bodies, so each
  // contact is looked up through the tree again after earlier releases have reshaped it.
  for (size_t k = 0; k < made.size(); ++k) (k % 2 ? gone : kept).emplace_back(made[k]->a, made[k]->b);
  for (auto [a, b] : gone) phys_pool_free_rbc_contact(phys_world_find_contact(a, b));
  nodes = 0;
  check_tree(w.world->contact_tree, nullptr, nullptr, nodes);
  EXPECT_EQ(nodes, 150);
  EXPECT_EQ(w.world->contacts.count, 150);
  for (auto [a, b] : gone) EXPECT_EQ(phys_world_find_contact(a, b), nullptr);
  for (auto [a, b] : kept) {
    rbc_contact* c = phys_world_find_contact(b, a);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->a, a);
  }
  for (auto [a, b] : kept) phys_pool_free_rbc_contact(phys_world_find_contact(a, b));
  EXPECT_EQ(w.world->contact_tree, nullptr);
  EXPECT_EQ(w.world->contacts.count, 0);
}

TEST(PhysPools, ReleasingABodyReleasesEveryConstraintThatNamesIt) {
  scoped_world w;
  rigid_body* x = make_body();
  rigid_body* y = make_body();
  rigid_body* z = make_body();
  // The slots hold as_first, other, as_second. Releasing as_first brings as_second into slot 0,
  // which must be tested again before moving on; a loop that stepped past it would leave a ragdoll
  // naming x.
  rbc_ragdoll* as_first = phys_pool_alloc_rbc_ragdoll(x, y, false);
  rbc_ragdoll* other = phys_pool_alloc_rbc_ragdoll(y, z, false);
  rbc_ragdoll* as_second = phys_pool_alloc_rbc_ragdoll(z, x, false);
  phys_pool_alloc_rbc_point(x, nullptr, false);
  rbc_point* keep_point = phys_pool_alloc_rbc_point(y, z, false);
  phys_pool_alloc_rbc_dist(y, x, false);
  phys_pool_alloc_rbc_wheel(x, nullptr, false);
  phys_pool_alloc_rbc_angular_actuator(z, x, false);
  phys_pool_find_or_alloc_rbc_contact(x, y, false);
  rbc_contact* keep_contact = phys_pool_find_or_alloc_rbc_contact(z, y, false);
  // Across these constraints x stands on either side, and opposite a body, a null end or the world
  // body, so both comparisons of the release loop are put to use.
  phys_pool_find_or_alloc_rbc_contact(&w.world->world_body, x, false);
  (void)as_first;
  (void)as_second;

  phys_free_rigid_body(x);
  EXPECT_EQ(w.world->ragdolls.count, 1);
  EXPECT_EQ(phys_pool_at<rbc_ragdoll>(w.world->ragdolls, 0), other);
  EXPECT_EQ(w.world->points.count, 1);
  EXPECT_EQ(phys_pool_at<rbc_point>(w.world->points, 0), keep_point);
  EXPECT_EQ(w.world->dists.count, 0);
  EXPECT_EQ(w.world->wheels.count, 0);
  EXPECT_EQ(w.world->actuators.count, 0);
  EXPECT_EQ(w.world->contacts.count, 1);
  EXPECT_EQ(phys_world_find_contact(y, z), keep_contact);
  EXPECT_EQ(phys_world_find_contact(x, y), nullptr);
  EXPECT_EQ(w.world->bodies.count, 2);

  // A null body names nothing.
  phys_remove_body_constraints(nullptr);
  EXPECT_EQ(w.world->points.count, 1);
}

TEST(PhysPools, ReleasingAUserBodyReleasesItsConstraints) {
  scoped_world w;
  rigid_body* a = make_body();
  user_rigid_body* u = phys_pool_alloc_user_rigid_body(false);
  const matrix4x4 followed = phys_test::pose_at(0, 1, 0);
  u->init(&followed, vector4(0, 0, 0, 0));
  // The user body is the second end here and the first in the contact, so the release is tried
  // from both sides.
  phys_pool_alloc_rbc_point(a, u, false);
  phys_pool_find_or_alloc_rbc_contact(u, a, false);
  phys_free_user_rigid_body(u);
  EXPECT_EQ(w.world->user_bodies.count, 0);
  EXPECT_EQ(w.world->points.count, 0);
  EXPECT_EQ(w.world->contacts.count, 0);
  EXPECT_EQ(w.world->contact_tree, nullptr);
}

}  // namespace
