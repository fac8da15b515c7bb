/*
 * Checks the prop operations around the engine step against worked numbers: speed scaling, swept
 * query volumes, merging into groups, the prop filter and the queue of touched entities. The group
 * tests build records by hand, run the merge and read the head, tail and next links it leaves; one
 * compares it with a plain nested walk over random boxes. The volume tests share a fixture with
 * one box-shaped body, whose distance from its reference point decides whether it sweeps. Body
 * records and the start queue are global, so the fixtures clear them before a test uses them.
 */
#include "physics/game/props/prop_stage_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "entity/actor/actor_services.h"
#include "entity/model/entity_test_support.h"
#include "entity/searches/entity_query.h"
#include "physics/collision/entities/filters/filter_test_support.h"
#include "physics/engine/phys_test_world.h"
#include "physics/game/candidates/convex_test_support.h"
#include "physics/game/props/prop_bodies.h"
#include "physics/game/props/shape_centroids.h"

namespace {

TEST(SpeedLimit, VectorsAboveTwoFiftyAreScaledToIt) {
  struct row {
    vector4 in;
    vector4 out;
  };
  // The third row has length 251 (150.6 squared plus 200.8 squared is 63001), so its y and z both
  // shrink by 250/251 and the direction is kept.
  const float k = 250.0f / 251.0f;
  const row rows[] = {
      {{251, 0, 0, 7}, {250, 0, 0, 7}},  // w untouched
      {{0, 250, 0, 0}, {0, 250, 0, 0}},  // exactly 250 stays
      {{0, -150.6f, 200.8f, 0}, {0, -150.6f * k, 200.8f * k, 0}},
      {{3, 4, 0, 0}, {3, 4, 0, 0}},
  };
  for (const row& r : rows) {
    vector4 v = r.in;
    vector_speed_limit(v);
    EXPECT_NEAR(v.x, r.out.x, 1e-3f);
    EXPECT_NEAR(v.y, r.out.y, 1e-3f);
    EXPECT_NEAR(v.z, r.out.z, 1e-3f);
    EXPECT_EQ(v.w, r.out.w);
  }
}

TEST(SpeedLimit, ForceIsLimitedByWhatItGivesPerInverseMass) {
  phys_test::scoped_world world;
  rigid_body* b = phys_test::make_body();
  b->velocity = vector4(300, 0, 0, 0);
  b->inv_mass = 0.5f;
  b->force = vector4(0, 600, 0, 2);  // 600 * 0.5 = 300 > 250
  // The velocity and the force are limited separately: 300 drops to 250, while the force is scaled
  // by 250/300, which takes its y from 600 to 500.
  rigid_body_speed_limit(b);
  EXPECT_NEAR(b->velocity.x, 250.0f, 1e-3f);
  EXPECT_NEAR(b->force.y, 500.0f, 1e-2f);
  EXPECT_NEAR(b->force.w, 2.0f * 250.0f / 300.0f, 1e-5f);  // all four floats scale
  b->force = vector4(0, 400, 0, 0);  // 200: kept
  rigid_body_speed_limit(b);
  EXPECT_EQ(b->force.y, 400.0f);
}

// ---- query volumes and groups ----

prop_query_record group_of(const vector3d& lo, const vector3d& hi, const vector3d& c, float r) {
  prop_query_record q{};
  q.box_min = lo;
  q.box_max = hi;
  q.centre = c;
  q.radius = r;
  // A group of one is its own head and tail. These pointers hold the address of the local record,
  // so callers set them again once the record has reached its final place.
  q.head = q.tail = &q;
  q.count = 1;
  return q;
}

TEST(PropQueryGroups, MergeLimitsAreInclusive) {
  struct row {
    float width;   // union box width on x
    float radius;  // each record's radius; the two centres 2 apart
    bool merged;
  };
  // Merged radius = (r + 2 + r) / 2 = r + 1.
  const row rows[] = {{5.0f, 9.0f, true}, {5.01f, 9.0f, false}, {4.0f, 9.01f, false}, {4.0f, 1.0f, true}};
  for (const row& r : rows) {
    prop_query_record a = group_of({0, 0, 0}, {1, 1, 1}, {0, 0, 0}, r.radius);
    // The box of b ends at the row's width and a's starts at 0, so the union is that wide, while
    // the centres stay 2 apart whatever the width.
    prop_query_record b = group_of({r.width - 1, 0, 0}, {r.width, 1, 1}, {2, 0, 0}, r.radius);
    a.head = a.tail = &a;
    b.head = b.tail = &b;
    prop_query_record* list[] = {&a, &b};
    const int32_t n = prop_query_groups_merge(list, 2);
    EXPECT_EQ(n, r.merged ? 1 : 2) << r.width << " " << r.radius;
    // The earlier group takes the later one: a stays in the list with both members, and b's null
    // head marks that it no longer leads a group.
    if (r.merged) {
      EXPECT_EQ(list[0], &a);
      EXPECT_EQ(a.count, 2);
      EXPECT_EQ(a.next, &b);
      EXPECT_EQ(a.tail, &b);
      EXPECT_EQ(b.head, nullptr);
      EXPECT_FLOAT_EQ(a.box_max.x, r.width);
      EXPECT_NEAR(a.radius, r.radius + 1, 1e-5f);
    }
  }
}

TEST(PropQueryGroups, ChainsMembersAndSortsLargestFirst) {
  // Far apart: p alone; q, r, s together (r joins q, then s joins q).
  prop_query_record p = group_of({-100, 0, 0}, {-99, 1, 1}, {-99.5f, 0.5f, 0.5f}, 1);
  prop_query_record q = group_of({0, 0, 0}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}, 1);
  prop_query_record r = group_of({1, 0, 0}, {2, 1, 1}, {1.5f, 0.5f, 0.5f}, 1);
  prop_query_record s = group_of({2, 0, 0}, {3, 1, 1}, {2.5f, 0.5f, 0.5f}, 1);
  for (prop_query_record* x : {&p, &q, &r, &s}) x->head = x->tail = x;
  prop_query_record* list[] = {&p, &q, &r, &s};
  // The union of q, r and s is 3 wide and its sphere grows from 1 to 1.5 to 2, far below the
  // limits. With three members q moves ahead of p, which came first in the list.
  ASSERT_EQ(prop_query_groups_merge(list, 4), 2);
  EXPECT_EQ(list[0], &q);
  EXPECT_EQ(list[1], &p);
  EXPECT_EQ(q.count, 3);
  std::vector<prop_query_record*> members;
  for (prop_query_record* m = &q; m != nullptr; m = m->next) members.push_back(m);
  EXPECT_EQ(members, (std::vector<prop_query_record*>{&q, &r, &s}));
}

// The merge looks only at the groups in reach along x; its groups must be
// those of the plain walk over every later group, member for member. Boxes
// on a half-unit grid put many unions exactly at the limits, on either side
// of the group that takes them; a non-finite box, or one inside out, takes
// the plain walk.
void plain_merge(std::vector<prop_query_record>& g) {
  // Written as i + 1 < size, because size() - 1 would wrap round to a huge unsigned value for an
  // empty vector.
  for (size_t i = 0; i + 1 < g.size(); ++i) {
    prop_query_record& a = g[i];
    // A null head means an earlier group already took this one; its members are reached through
    // that group's chain.
    if (a.head == nullptr) continue;
    for (size_t j = i + 1; j < g.size(); ++j) {
      prop_query_record& b = g[j];
      if (b.head == nullptr) continue;
      // fmin and fmax return the other operand when one is NaN, so a NaN bound drops out of the
      // union as soon as the other box has a number there.
      const vector3d lo(std::fmin(a.box_min.x, b.box_min.x), std::fmin(a.box_min.y, b.box_min.y),
                        std::fmin(a.box_min.z, b.box_min.z));
      const vector3d hi(std::fmax(a.box_max.x, b.box_max.x), std::fmax(a.box_max.y, b.box_max.y),
                        std::fmax(a.box_max.z, b.box_max.z));
      // The comparisons are strict, so a union exactly 5 long is accepted. The union is held in
      // locals until both tests pass, which leaves a unchanged when b is refused.
      if (hi.x - lo.x > prop_group_max_extent || hi.y - lo.y > prop_group_max_extent ||
          hi.z - lo.z > prop_group_max_extent)
        continue;
      vector3d c;
      float r;
      sphere_merge(a.centre, a.radius, b.centre, b.radius, c, r);
      if (r > prop_group_max_radius) continue;
      // The old tail must be linked to b's head before a.tail is overwritten, or the chain would
      // lose b's members. From here on, later groups are tested against the grown box and sphere.
      a.tail->next = b.head;
      a.tail = b.tail;
      a.box_min = lo;
      a.box_max = hi;
      a.centre = c;
      a.radius = r;
      a.count += b.count;
      b.head = nullptr;
    }
  }
}

TEST(PropQueryGroups, MergeGivesThePlainWalksGroups) {
  for (int trial = 0; trial < 40; ++trial) {
    // The seed depends on the trial number alone, so a failing trial gives the same boxes again on
    // the next run.
    uint32_t seed = 12345u + 977u * trial;
    auto draw = [&seed](int below) {
      // The low bits of a generator modulo 2^32 repeat after short periods, so the draw drops the
      // lowest eight before taking the remainder.
      seed = seed * 1664525u + 1013904223u;
      return static_cast<int>((seed >> 8) % static_cast<uint32_t>(below));
    };
    // Trials hold 20 to 219 groups, except the last, which has 512 and, being number 39, also gets
    // a NaN bound below.
    const int n = trial == 39 ? 512 : 20 + draw(200);
    std::vector<prop_query_record> fast(n), plain(n);
    for (int k = 0; k < n; ++k) {
      // x runs from -1000 to -940.5 in half steps, y from 0 to 3.5 and z from 0 to 14.5. Halves
      // are exact in a float, so unions can be exactly 5 long without rounding error.
      const float x = 0.5f * draw(120) - 1000.0f, y = 0.5f * draw(8), z = 0.5f * draw(30);
      const float w = 0.5f * (1 + draw(6));
      fast[k] = group_of({x, y, z}, {x + w, y + 1, z + 1}, {x + w / 2, y + 0.5f, z + 0.5f}, 0.5f + 0.5f * draw(6));
    }
    if (trial % 10 == 9) fast[draw(n)].box_max.x = NAN;
    if (trial % 10 == 4) std::swap(fast[draw(n)].box_min.x, fast[draw(n)].box_max.x);  // may turn one inside out
    // Copied after the odd bounds are put in, so both walks start from the same boxes. The copied
    // head and tail pointers do not refer to the new vector, so the loop below sets them for both.
    plain = fast;
    std::vector<prop_query_record*> list;
    for (int k = 0; k < n; ++k) {
      fast[k].head = fast[k].tail = &fast[k];
      plain[k].head = plain[k].tail = &plain[k];
      list.push_back(&fast[k]);
    }
    // The merge reorders the pointer list but not the records in fast, so index k still names the
    // same starting group in both vectors afterwards.
    const int32_t kept = prop_query_groups_merge(list.data(), n);
    plain_merge(plain);
    int32_t plain_kept = 0;
    for (int k = 0; k < n; ++k) {
      ASSERT_EQ(fast[k].head == nullptr, plain[k].head == nullptr) << trial << " " << k;
      if (plain[k].head == nullptr) continue;
      ++plain_kept;
      EXPECT_EQ(fast[k].count, plain[k].count) << trial << " " << k;
      // The two chains live in different vectors, so members are compared by index and not by
      // address. Their order counts as well as their set.
      std::vector<size_t> a, b;
      for (prop_query_record* m = &fast[k]; m != nullptr; m = m->next) a.push_back(m - fast.data());
      for (prop_query_record* m = &plain[k]; m != nullptr; m = m->next) b.push_back(m - plain.data());
      EXPECT_EQ(a, b) << trial << " " << k;
      // Compared bit for bit: a NaN bound that survives in an unmerged group would never be equal
      // to itself under ==.
      EXPECT_EQ(std::memcmp(&fast[k].box_min, &plain[k].box_min, sizeof(vector3d)), 0) << trial << " " << k;
      EXPECT_EQ(std::memcmp(&fast[k].box_max, &plain[k].box_max, sizeof(vector3d)), 0) << trial << " " << k;
      EXPECT_EQ(fast[k].radius, plain[k].radius) << trial << " " << k;
    }
    EXPECT_EQ(kept, plain_kept) << trial;
    EXPECT_LT(kept, n) << trial;  // the scene is dense enough to merge
  }
}

TEST(PropQueryGroups, SortOrdersByCountLargestFirst) {
  std::vector<prop_query_record> records(9);
  const int counts[] = {3, 1, 4, 1, 5, 9, 2, 6, 5};
  std::vector<prop_query_record*> list;
  for (int i = 0; i < 9; ++i) {
    records[i].count = counts[i];
    list.push_back(&records[i]);
  }
  // The second pointer is the last element itself, not one past it as with the standard
  // algorithms.
  prop_query_groups_sort(list.data(), list.data() + list.size() - 1);
  // Counts 1 and 5 each occur twice, so neighbours may be equal; the order among equals is left
  // open.
  for (size_t i = 1; i < list.size(); ++i) EXPECT_GE(list[i - 1]->count, list[i]->count);
}

// A prop that is not an actor, with a geometry the test can plug in. It stays null unless set.
class test_prop : public entity_base {
 public:
  test_prop() : entity_base(string_hash("stage_prop"), 0) {}
  collision_geometry* get_colgeom() const override { return geometry; }
  collision_geometry* geometry = nullptr;
};

class PropQueryRecord : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    g_phys_body_records.reset();
    e.geometry = &hull.geometry;
    e.world_po->set_identity();
    body = phys_body_create(&record, &e, nullptr, 0.0f, nullptr);
    ASSERT_NE(body, nullptr);
    rb = body->body;
    // Predicted starts equal to the pose, so the body has a step of zero length until a test moves
    // it.
    rb->predicted = rb->pose;
  }
  void TearDown() override {
    g_phys_body_records.reset();
    world_fixture::TearDown();
  }
  // Puts the reference dx away from the predicted position along x alone, so the sweep distance is
  // the size of dx. It must be called again after predicted changes.
  void place_reference(float dx) {
    body->reference = vector3d(rb->predicted.m[3][0] + dx, rb->predicted.m[3][1], rb->predicted.m[3][2]);
  }

  phys_test::scoped_world world;
  test_hull hull{test_hull::box(vector3d(0, 0, 0), vector3d(0.5f, 0.5f, 0.5f))};
  test_prop e;
  phys_entity_record record{};
  phys_body_record* body = nullptr;
  rigid_body* rb = nullptr;
};

TEST_F(PropQueryRecord, BoundsFollowThePredictedPose) {
  rb->predicted.m[3][1] = 3.0f;
  place_reference(0.0f);
  prop_query_record q;
  prop_query_record_build(q, body);
  // The box has half size 0.5 about y = 3, giving 2.5 to 3.5, and each side is then grown by 0.1.
  // The sphere's radius grows by the same amount.
  EXPECT_NEAR(q.box_min.y, 2.5f - 0.1f, 1e-5f);
  EXPECT_NEAR(q.box_max.y, 3.5f + 0.1f, 1e-5f);
  EXPECT_NEAR(q.centre.y, 3.0f, 1e-5f);
  EXPECT_NEAR(q.radius, hull.geometry.get_radius() + 0.1f, 1e-5f);
  EXPECT_EQ(q.head, &q);
  EXPECT_EQ(q.count, 1);
  EXPECT_EQ(rb->flags & rigid_body_swept, 0u);
}

TEST_F(PropQueryRecord, SweepsFromAReferencePointFartherThan0095) {
  place_reference(-0.09f);
  prop_query_record q;
  prop_query_record_build(q, body);
  EXPECT_EQ(rb->flags & rigid_body_swept, 0u);
  EXPECT_NEAR(q.box_min.x, -0.6f, 1e-5f);

  place_reference(-0.1f);
  prop_query_record_build(q, body);
  EXPECT_NE(rb->flags & rigid_body_swept, 0u);
  // Unswept, the box runs from -0.6 to 0.6. The sweep of 0.1 extends the near side to -0.7 and
  // leaves the far side alone, and the centre moves halfway to the reference.
  EXPECT_NEAR(q.box_min.x, -0.7f, 1e-5f);  // grown towards the reference
  EXPECT_NEAR(q.box_max.x, 0.6f, 1e-5f);
  EXPECT_NEAR(q.centre.x, -0.05f, 1e-5f);
}

TEST_F(PropQueryRecord, ThirtyFarSweepsInARowStopTheSweep) {
  // The body barely moves in a step, far from its reference: every build
  // counts one more sweep, and the 30th no longer sweeps.
  place_reference(-1.0f);
  prop_query_record q;
  for (int i = 1; i <= 29; ++i) {
    prop_query_record_build(q, body);
    ASSERT_NE(rb->flags & rigid_body_swept, 0u) << i;
  }
  prop_query_record_build(q, body);
  EXPECT_EQ(rb->flags & rigid_body_swept, 0u);
  // A step at least half the distance long resets the count.
  rb->predicted.m[3][0] = rb->pose.m[3][0] + 0.6f;
  // The reference has to follow the move. Left in place it would be 1.6 away, and the step of 0.6
  // would be less than half of that; at distance 1 it is more than half.
  place_reference(-1.0f);
  prop_query_record_build(q, body);
  EXPECT_NE(rb->flags & rigid_body_swept, 0u);
  EXPECT_EQ(body->sweep_count, 0.0f);
}

TEST_F(PropQueryRecord, LongBoxesAndLargeSpheresAreCapped) {
  place_reference(-500.0f);
  prop_query_record q;
  prop_query_record_build(q, body);
  const float dx = q.box_max.x - q.box_min.x, dy = q.box_max.y - q.box_min.y, dz = q.box_max.z - q.box_min.z;
  // Uncapped, the swept box would be about 501.2 long on x alone. The cap is on the diagonal, and
  // the radius limit is half the edge of a cube with that diagonal.
  EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 99.0f, 1e-2f);
  EXPECT_FLOAT_EQ(q.radius, prop_query_max_radius);
}

// ---- entity tests, the filter and touched entities ----

class EntityTests : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    actor_physics_services s{};
    // Reads the flags straight from the geometry, so a test decides whether an actor is dynamic by
    // setting bit 0x2 on its hull.
    s.flag_word = [](const collision_geometry* g) { return g->geometry_flags; };
    actor_physics.install(s);
    phys_start_queue.count = 0;
  }
  void TearDown() override {
    actor_physics.reset();
    world_fixture::TearDown();
  }
};

TEST_F(EntityTests, PropFilterAcceptsOnlyDynamicActorsWithoutBodies) {
  filter_test::hull_geometry hull;
  hull.hull.geometry_flags = 0x2;
  prop_entfilter_t filter;
  struct row {
    bool collisions, dynamic, body, vehicle, accepted;
  };
  // The first row is the accepted case, and each later row differs from it in one condition, so a
  // failure points to the test that let it through.
  const row rows[] = {
      {true, true, false, false, true},
      {false, true, false, false, false},
      {true, false, false, false, false},
      {true, true, true, false, false},
      {true, true, false, true, false},
  };
  for (const row& r : rows) {
    filter_test::stand_in a;
    a.colgeom = &hull.hull;
    // The hull is shared by the rows, so its flags are written for each of them, while the actor
    // is made afresh and carries nothing over.
    hull.hull.geometry_flags = r.dynamic ? 0x2 : 0;
    if (r.collisions) a.flags |= entity_base::flag_collisions;
    if (r.body) a.flags2 |= entity_flags2_has_body;
    a.vehicle = r.vehicle;
    EXPECT_EQ(filter.accept(&a, nullptr, nullptr), r.accepted);
  }
  test_prop plain;  // not an actor
  EXPECT_FALSE(filter.accept(&plain, nullptr, nullptr));
}

TEST_F(EntityTests, ActorsAndPropsMayCollide) {
  filter_test::stand_in a;
  test_prop p;
  // Both argument orders are tried, since either entity of a pair may come first.
  EXPECT_TRUE(actors_may_collide(&a, &p));
  EXPECT_TRUE(actors_may_collide(&p, &a));
}

TEST_F(EntityTests, TouchedEntitiesAreQueuedOncePerStampAndFiftyAFrame) {
  // The slot's current stamp marks entities as seen in this pass. The slot stays held until the
  // release at the end, so the stamp is the same for all calls.
  const uint32_t slot = entity_query_buffer_acquire(false);
  std::vector<std::unique_ptr<entity>> es;
  for (int i = 0; i < 52; ++i) es.push_back(std::make_unique<entity>(string_hash("touched"), 0));
  es[3]->flags2 |= entity_flags2_has_body;
  for (auto& e : es) phys_notice_touched_entity(e.get(), slot);
  phys_notice_touched_entity(es[0].get(), slot);  // already stamped
  EXPECT_EQ(phys_start_queue.count, 50);
  EXPECT_EQ(phys_start_queue.entities[0], es[0].get());
  EXPECT_EQ(phys_start_queue.entities[3], es[4].get());  // the one with a body is skipped
  // The 52nd entity (the 51st without a body) is stamped but not queued:
  // offered again under the same stamp, it is still not queued.
  EXPECT_EQ(es[51]->visited_stamps[slot], entity_query_slot_stamp(slot));
  // Lowering the count makes room in the queue, so the refusal that follows can come from the
  // stamp alone and not from the limit of 50.
  phys_start_queue.count = 49;
  phys_notice_touched_entity(es[51].get(), slot);
  EXPECT_EQ(phys_start_queue.count, 49);
  entity_query_buffer_release(slot, false);
}

}  // namespace
