/*
 * Runs the spectacle table, its queries, its two sphere queues and its frame against entities made
 * in a test world. The table and the queues are global state, so the fixture empties them before
 * and after each test, and a hook decides whether a followed actor counts as alive. Tests of
 * adding and removing read the queues directly. Tests of the frame install a world of one region
 * and watch its bounds callback, which runs once per sphere handed to the lanes. Additions and
 * removals look alike there, so those tests run a frame after adding to flush the additions before
 * measuring anything else.
 */
#include "ai/civilian/attraction_points.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/traffic/road/road_queries.h"
#include "ai/framework/ai_world_services.h"
#include "ai/traffic/road/traffic_lanes.h"
#include "core/base/service_table.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"

namespace {

// The answer the installed is_alive hook gives for every core. SetUp puts it back to true, so a
// test that kills its actor does not affect the next one.
inline bool g_alive = true;

// An actor whose life the test decides (through the AI's answer).
class followed_actor : public actor {
 public:
  explicit followed_actor(const char* name) : actor(string_hash(name), 0) {
    // The holder's own address only serves as a non-null core; it points to no ai_core, so nothing
    // may read through it.
    holder.core = reinterpret_cast<ai_core*>(&holder);  // never read: the hook answers
    ai_holder = &holder;
  }
  // The holder is a member and is destroyed before the actor base destructor runs, so the base
  // must not be left with a pointer to it.
  ~followed_actor() override { ai_holder = nullptr; }
  ::ai_holder holder{};
};

// Holds the is_alive hook in place for the length of one test and offers short forms for adding
// fixed points and counting slots and queued spheres.
class SpectaclePoints : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    spectacle_table_clear();
    g_alive = true;
    // Starts from a copy of the current services, so that only is_alive differs while the hook is
    // installed.
    actor_ai_services a = actor_ai();
    a.is_alive = [](const ai_core*) { return g_alive; };
    life = std::make_unique<scoped_install<actor_ai_services>>(actor_ai, a);
  }
  void TearDown() override {
    // Clears while the world and the hook still stand, since deleting an announced point posts its
    // removal; the same call then empties the queues.
    spectacle_table_clear();
    life.reset();
    world_fixture::TearDown();
  }

  // Entity 0 makes the point a fixed one. With the default tag, two adds of the same kind and
  // radius at the same place refresh one slot instead of taking two.
  static int32_t add_fixed(const vector3d& p, uint32_t kind, float radius, float tag = 0.0f, float shrink = 0.0f) {
    return spectacle_add_point_of_interest(p.x, p.y, p.z, kind, radius, tag, 0, shrink);
  }
  // Walks all the slots rather than stopping at the highest used one, so the count does not depend
  // on that mark being right. The pointers are only compared with null, never read.
  static int32_t used_count() {
    int32_t n = 0;
    for (int32_t i = 0; i < spectacle_slot_count; ++i) n += spectacle_point_at(i) != nullptr;
    return n;
  }
  // Queue 0 holds removals and queue 1 additions. Counting works on a copy and drains nothing.
  static uint32_t queued(int32_t queue) { return spectacle_queue_copy(queue).count; }

  std::unique_ptr<scoped_install<actor_ai_services>> life;
};

TEST_F(SpectaclePoints, SameEntityAndKindRefreshOneSlotWithTheNewValues) {
  entity e(string_hash("crowd_magnet"), 0);
  e.set_abs_position(vector3d(4, 0, 4));
  const int32_t first = spectacle_add_point_of_interest(0, 0, 0, 1, 5.0f, 0.0f, e.handle, 1.0f);
  const int32_t again = spectacle_add_point_of_interest(9, 0, 9, 1, 8.0f, 0.0f, e.handle, -3.0f);
  EXPECT_EQ(again, first);
  EXPECT_EQ(used_count(), 1);
  const spectacle_point* p = spectacle_point_at(first);
  ASSERT_NE(p, nullptr);
  EXPECT_FLOAT_EQ(p->radius, 8.0f);
  EXPECT_FLOAT_EQ(p->start_radius, 8.0f);
  // The rate is stored as minus the absolute value given, so -3 stays -3 and a shrink of 3 would
  // read the same.
  EXPECT_FLOAT_EQ(p->shrink_rate, -3.0f);
  EXPECT_FLOAT_EQ(p->registered_position.x, 4.0f) << "announced at the entity, not the point given";
  // Each add announces the point; the refresh first takes the old one back.
  EXPECT_EQ(queued(1), 2u);
  // Two additions and one removal leave the lanes with a single live announcement for the one
  // point.
  EXPECT_EQ(queued(0), 1u);
  // The removal carries the start radius of the point as first added, 5 and not the new 8, so it
  // cancels exactly what was announced.
  EXPECT_FLOAT_EQ(spectacle_queue_copy(0).spheres[0].radius, 5.0f);
  // Another kind for the same entity is a second point.
  EXPECT_NE(spectacle_add_point_of_interest(0, 0, 0, 3, 5.0f, 0.0f, e.handle, 0.0f), first);
}

TEST_F(SpectaclePoints, FixedPointsMatchByKindTagRadiusAndPlace) {
  // Each row is a second add tried against a point of kind 2 at (1, 0, 0) with radius 3 and tag 7.
  // The rows that must not match differ from it in one field only, so a failure points to one
  // rule.
  struct {
    vector3d at;
    uint32_t kind;
    float radius, tag;
    bool same;
  } const cases[] = {
      {{1.3f, 0, 0}, 2, 3.0f, 7.0f, true},        // within 0.3
      {{1.0f, 0.3f, 0}, 2, 3.00005f, 7.0f, true}, // height counts; radius within 0.0001
      {{1.4f, 0, 0}, 2, 3.0f, 7.0f, false},       // 0.4 away
      {{1.0f, 0, 0}, 2, 3.0f, 8.0f, false},       // another tag
      {{1.0f, 0, 0}, 2, 3.01f, 7.0f, false},      // another radius
      {{1.0f, 0, 0}, 4, 3.0f, 7.0f, false},       // another kind
  };
  for (const auto& c : cases) {
    spectacle_table_clear();  // a refresh moves the point
    const int32_t first = add_fixed(vector3d(1, 0, 0), 2, 3.0f, 7.0f);
    const int32_t slot = add_fixed(c.at, c.kind, c.radius, c.tag);
    EXPECT_EQ(slot == first, c.same) << c.at.x << " " << c.at.y << " kind " << c.kind << " tag " << c.tag;
    // A refresh leaves slot 0 as the highest; a point that did not match has taken slot 1.
    EXPECT_EQ(spectacle_highest_slot(), c.same ? 0 : 1);
  }
  // A refresh takes the new place: the next match is measured from there.
  spectacle_table_clear();
  add_fixed(vector3d(1, 0, 0), 2, 3.0f, 7.0f);
  add_fixed(vector3d(1.3f, 0, 0), 2, 3.0f, 7.0f);
  // 1.6 is 0.6 from the first place but only 0.3 from the second, so slot 0 can only come from
  // measuring at the refreshed place. Otherwise the add would take slot 1.
  EXPECT_EQ(add_fixed(vector3d(1.6f, 0, 0), 2, 3.0f, 7.0f), 0);
}

TEST_F(SpectaclePoints, AFullTableRefusesAndChangesNothing) {
  // Places 10 apart never match one another, so every add takes a new slot in order. Kind 2 is not
  // announced, which keeps the add queue empty for the check on the refused add below.
  for (int32_t i = 0; i < spectacle_slot_count; ++i) ASSERT_EQ(add_fixed(vector3d(i * 10.0f, 0, 0), 2, 1.0f), i);
  EXPECT_EQ(spectacle_highest_slot(), 199);
  EXPECT_EQ(add_fixed(vector3d(-50, 0, 0), 1, 1.0f), -1);
  EXPECT_EQ(queued(1), 0u) << "a refused add announces nothing";
  EXPECT_FALSE(spectacle_point_contains(vector3d(-50, 0, 0), 1));
  // 30 is where the loop put the point of slot 3. Matching an existing point needs no free slot,
  // so a full table does not stop it.
  EXPECT_EQ(add_fixed(vector3d(30, 0, 0), 2, 1.0f), 3) << "a refresh still finds its slot";
}

TEST_F(SpectaclePoints, RemovingChecksTheSlotAndKeepsTheHighest) {
  add_fixed(vector3d(0, 0, 0), 2, 1.0f);
  add_fixed(vector3d(10, 0, 0), 2, 1.0f);
  add_fixed(vector3d(20, 0, 0), 2, 1.0f);
  // One below the range, one just past its end, and one inside it that is empty.
  for (int32_t bad : {-1, 200, 5}) EXPECT_EQ(spectacle_remove_point_of_interest(bad), -1) << bad;
  EXPECT_EQ(spectacle_remove_point_of_interest(2), 2);
  EXPECT_EQ(spectacle_remove_point_of_interest(2), -1);
  EXPECT_EQ(spectacle_highest_slot(), 1);
  EXPECT_EQ(spectacle_remove_point_of_interest(0), 0);
  // Removing the top slot lowered the highest from 2 to 1, but slot 0 lies below a slot still in
  // use, so the mark stays.
  EXPECT_EQ(spectacle_highest_slot(), 1);
  EXPECT_EQ(add_fixed(vector3d(50, 0, 0), 2, 1.0f), 0) << "the first free slot";
}

// A slot's next point is told from its last by the generation; a refresh of
// the same point keeps it, and only the point of the generation given goes.
TEST_F(SpectaclePoints, ANewPointInASlotHasTheSlotsNextGeneration) {
  EXPECT_EQ(spectacle_slot_generation(0), 0u) << "empty";
  EXPECT_EQ(spectacle_slot_generation(-1), 0u);
  EXPECT_EQ(spectacle_slot_generation(spectacle_slot_count), 0u);
  ASSERT_EQ(add_fixed(vector3d(0, 0, 0), 2, 1.0f), 0);
  const uint32_t first = spectacle_slot_generation(0);
  EXPECT_NE(first, 0u);
  ASSERT_EQ(add_fixed(vector3d(0, 0, 0), 2, 1.0f), 0) << "the same point refreshed";
  EXPECT_EQ(spectacle_slot_generation(0), first);
  ASSERT_EQ(spectacle_remove_point_of_interest(0), 0);
  // The emptied slot is the first free one, so a different point lands in it. This is the case in
  // which a slot index alone would mislead its holder.
  ASSERT_EQ(add_fixed(vector3d(30, 0, 0), 2, 1.0f), 0);
  const uint32_t second = spectacle_slot_generation(0);
  EXPECT_NE(second, first);
  EXPECT_EQ(spectacle_remove_point_of_generation(0, first), -1) << "the earlier point is gone";
  EXPECT_NE(spectacle_point_at(0), nullptr);
  // 0 is what an empty slot reports, so it must never match a slot that holds a point.
  EXPECT_EQ(spectacle_remove_point_of_generation(0, 0), -1);
  EXPECT_EQ(spectacle_remove_point_of_generation(0, second), 0);
  EXPECT_EQ(spectacle_point_at(0), nullptr);
}

TEST_F(SpectaclePoints, OnlyKindsOneFiveAndSevenAreAnnounced) {
  for (uint32_t kind = 0; kind <= 8; ++kind) {
    // Also empties both queues, so each kind is judged by its own add and removal alone.
    spectacle_table_clear();
    const int32_t slot = add_fixed(vector3d(2, 3, 4), kind, 6.0f);
    spectacle_remove_point_of_interest(slot);
    const uint32_t expected = kind == 1 || kind == 5 || kind == 7 ? 1u : 0u;
    EXPECT_EQ(queued(1), expected) << "add, kind " << kind;
    EXPECT_EQ(queued(0), expected) << "remove, kind " << kind;
  }
  const spectacle_sphere s = spectacle_queue_copy(0).spheres[0];
  EXPECT_EQ(s.centre.x, 2.0f);
  EXPECT_EQ(s.centre.z, 4.0f);
  EXPECT_EQ(s.radius, 6.0f);
}

TEST_F(SpectaclePoints, AFullQueueDropsFurtherSpheres) {
  // The sphere's x is its number. The 129th, with x 128, finds 128 entries and is dropped, so the
  // last entry still has x 127: a full queue keeps what it has.
  for (int i = 0; i < 129; ++i) spectacle_event_queue_push(static_cast<float>(i), 0, 0, 1.0f, 1);
  const spectacle_sphere_list added = spectacle_queue_copy(1);
  EXPECT_EQ(added.count, 128u);
  EXPECT_EQ(added.spheres[127].centre.x, 127.0f);
  EXPECT_EQ(queued(0), 0u);
}

TEST_F(SpectaclePoints, ADeadFollowerGoesOnTheNextAddAndIsMeasuredAtItsPointMeanwhile) {
  auto e = std::make_unique<entity>(string_hash("street_act"), 0);
  e->set_abs_position(vector3d(20, 0, 0));
  spectacle_add_point_of_interest(0, 0, 0, 3, 2.0f, 0.0f, e->handle, 0.0f);
  // The place asked about is 1 away from the entity in the ground plane, within the radius of 2;
  // the height difference of 5 does not count.
  EXPECT_TRUE(spectacle_point_contains(vector3d(21, 5, 0), 3)) << "measured at the entity";
  EXPECT_FALSE(spectacle_point_contains(vector3d(0, 0, 0), 3));
  // From here the handle no longer resolves, so the position falls back to the stored point at the
  // origin, although the point still sits in its slot.
  e.reset();
  EXPECT_TRUE(spectacle_point_contains(vector3d(0, 0, 1), 3)) << "the stored point";
  EXPECT_FALSE(spectacle_point_contains(vector3d(20, 0, 0), 3));
  add_fixed(vector3d(90, 0, 0), 2, 1.0f);
  EXPECT_EQ(used_count(), 1) << "the add dropped the dead follower first";
  EXPECT_FALSE(spectacle_point_contains(vector3d(0, 0, 0), 3));
}

TEST_F(SpectaclePoints, QueriesMeasureInTheGroundPlaneWithTheScale) {
  EXPECT_FALSE(spectacle_point_contains(vector3d(0, 0, 0), 1)) << "empty table";
  // Values no query would give, so that any write by a failed query shows.
  vector3d out(-1, -1, -1);
  uint32_t kind = 99;
  EXPECT_FALSE(spectacle_find_watchable(vector3d(0, 0, 0), 1.0f, &out, &kind));
  add_fixed(vector3d(0, 0, 0), 1, 4.0f);
  // Covered means (radius times scale) squared is at least the squared distance. With radius 4,
  // 4.01 fails at scale 1 since 16.08 exceeds 16, while 7.9 passes at scale 2 since 62.41 is below
  // 64.
  struct {
    vector3d at;
    float scale;
    bool covered;
  } const cases[] = {
      {{4, 0, 0}, 1.0f, true},        // on the circle
      {{0, 50, 4}, 1.0f, true},       // height ignored
      {{4.01f, 0, 0}, 1.0f, false},
      {{7.9f, 0, 0}, 2.0f, true},
      {{0, 9, 0}, 0.0f, true},        // scale 0: only the point's own XZ place
      {{0.01f, 0, 0}, 0.0f, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(spectacle_find_watchable(c.at, c.scale, nullptr, nullptr), c.covered) << c.at.x << " s " << c.scale;
  EXPECT_FALSE(spectacle_find_watchable(vector3d(9, 0, 0), 1.0f, &out, &kind));
  EXPECT_EQ(out.x, -1.0f) << "a failed query writes nothing";
  EXPECT_EQ(kind, 99u);
  // 257 has 1 in its low byte, so comparing only that byte would wrongly match the kind 1 point at
  // the origin.
  EXPECT_FALSE(spectacle_point_contains(vector3d(0, 0, 0), 1 + 256)) << "the whole kind word is compared";
}

TEST_F(SpectaclePoints, EachQueryTakesItsKinds) {
  add_fixed(vector3d(100, 0, 0), 2, 50.0f);  // a kind no query takes
  // Kind 5 is added before kind 4 so that slot order, not kind order, decides the answer below.
  add_fixed(vector3d(1, 0, 0), 5, 5.0f);
  add_fixed(vector3d(2, 0, 0), 4, 5.0f);
  add_fixed(vector3d(3, 0, 0), 3, 5.0f);
  vector3d at;
  uint32_t kind = 0;
  ASSERT_TRUE(spectacle_find_kind_4_5(vector3d(0, 0, 0), 1.0f, &at, &kind));
  EXPECT_EQ(kind, 5u) << "the first in slot order";
  EXPECT_EQ(at.x, 1.0f);
  ASSERT_TRUE(spectacle_find_watchable(vector3d(0, 0, 0), 1.0f, &at, &kind));
  EXPECT_EQ(kind, 3u);
  EXPECT_FALSE(spectacle_find_nearest_kind_6(vector3d(0, 0, 0), 1.0f, nullptr, nullptr));
  EXPECT_FALSE(spectacle_point_contains(vector3d(60, 0, 0), 3));
  // 60 is 40 from the kind 2 point at 100, inside its radius of 50, but far outside the others.
  EXPECT_TRUE(spectacle_point_contains(vector3d(60, 0, 0), 2));
}

TEST_F(SpectaclePoints, TheAverageTakesEveryCoveringWatchablePoint) {
  entity e(string_hash("busker"), 0);
  e.set_abs_position(vector3d(10, 0, 0));
  add_fixed(vector3d(0, 0, 0), 1, 20.0f);
  add_fixed(vector3d(-30, 0, 0), 1, 5.0f);  // does not cover
  spectacle_add_point_of_interest(0, 0, 0, 3, 20.0f, 0.0f, e.handle, 0.0f);
  vector3d average;
  uint32_t kind = 0, count = 0, who = 0;
  ASSERT_TRUE(spectacle_average_watchable(vector3d(5, 0, 0), 1.0f, &average, &kind, &count, &who));
  // The covering points stand at 0 and at 10, where the entity is, which gives 5. The point at -30
  // is 35 away with a radius of 5 and would pull the mean down if it were counted.
  EXPECT_EQ(average.x, 5.0f);
  EXPECT_EQ(average.z, 0.0f);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(kind, 3u) << "the last covering point";
  EXPECT_EQ(who, e.handle);
  EXPECT_FALSE(spectacle_average_watchable(vector3d(500, 0, 0), 1.0f, &average, &kind, &count, &who));
  // The failed query left the count of the one before it untouched.
  EXPECT_EQ(count, 2u);
}

TEST_F(SpectaclePoints, TheNearestKindSixWinsAndATieKeepsTheFirst) {
  entity a(string_hash("near_a"), 0), b(string_hash("near_b"), 0), c(string_hash("near_c"), 0);
  a.set_abs_position(vector3d(3, 0, 0));
  b.set_abs_position(vector3d(-2, 0, 0));
  c.set_abs_position(vector3d(0, 0, 2));
  // All three are given the origin as their point. If that were measured instead of the entities,
  // all would be equally near and the first, a, would win.
  for (entity* e : {&a, &b, &c}) spectacle_add_point_of_interest(0, 0, 0, 6, 10.0f, 0.0f, e->handle, 0.0f);
  vector3d at;
  uint32_t who = 0;
  ASSERT_TRUE(spectacle_find_nearest_kind_6(vector3d(0, 0, 0), 1.0f, &at, &who));
  EXPECT_EQ(who, b.handle) << "b and c are both 2 away; b comes first";
  EXPECT_EQ(at.x, -2.0f);
}

TEST_F(SpectaclePoints, TheFrameAgesAndRemovesPoints) {
  followed_actor star("performer");
  const int32_t shrinking = add_fixed(vector3d(0, 0, 0), 1, 2.0f, 0.0f, 1.5f);
  const int32_t steady = add_fixed(vector3d(50, 0, 0), 2, 2.0f);
  const int32_t followed = spectacle_add_point_of_interest(0, 0, 0, 4, 3.0f, 0.0f, star.handle, 0.0f);
  // Takes the shrinking point from 2 to 0.5. The next second would bring it to -1, which is held
  // at 0 and removes it.
  spectacle_frame_advance(1.0f);
  ASSERT_NE(spectacle_point_at(shrinking), nullptr);
  EXPECT_FLOAT_EQ(spectacle_point_at(shrinking)->radius, 0.5f);
  EXPECT_FLOAT_EQ(spectacle_point_at(shrinking)->start_radius, 2.0f);
  g_alive = false;
  spectacle_frame_advance(1.0f);
  EXPECT_EQ(spectacle_point_at(shrinking), nullptr) << "shrunk to 0";
  EXPECT_EQ(spectacle_point_at(followed), nullptr) << "its actor died";
  ASSERT_NE(spectacle_point_at(steady), nullptr);
  EXPECT_FLOAT_EQ(spectacle_point_at(steady)->radius, 2.0f);
  // The points in slots 0 and 2 are gone, so the highest slot has to come down to the steady one
  // in slot 1.
  EXPECT_EQ(spectacle_highest_slot(), steady);
}

// The frame hands the spheres on with the table's lock released: the lanes
// take the region search lock, which the road queries hold while they ask
// the table.
recursive_lock* g_watched_lock = nullptr;
// One entry per bounds call, in call order: true when nobody held the watched lock at that moment.
std::vector<bool> g_lock_free_at_visit;
bool watched_bounds(uint32_t, vector3d* min, vector3d* max) {
  // An owner of 0 means the lock is free. The flag is stored here and checked after the frame, so
  // both visits are judged.
  g_lock_free_at_visit.push_back(__atomic_load_n(&g_watched_lock->owner, __ATOMIC_SEQ_CST) == 0);
  *min = vector3d(-100, -100, -100);
  *max = vector3d(100, 100, 100);
  return true;
}

TEST_F(SpectaclePoints, TheFrameDrainsTheQueuesAndUpdatesTheLanesUnlocked) {
  ai_world_services regions = ai_world();
  regions.region_count = [] { return 1u; };
  regions.region_bounds = watched_bounds;
  scoped_install<ai_world_services> on(ai_world, regions);
  g_watched_lock = &spectacle_lock;
  g_lock_free_at_visit.clear();
  const int32_t slot = add_fixed(vector3d(0, 0, 0), 7, 3.0f);
  // Removed before any frame runs, so the table is empty while each queue still holds one sphere.
  spectacle_remove_point_of_interest(slot);
  spectacle_frame_advance(0.0f);
  EXPECT_EQ(queued(0), 0u);
  EXPECT_EQ(queued(1), 0u);
  ASSERT_EQ(g_lock_free_at_visit.size(), 2u) << "one add and one removal";
  EXPECT_TRUE(g_lock_free_at_visit[0]);
  EXPECT_TRUE(g_lock_free_at_visit[1]);
  // A second frame would visit the region again if the first had copied the queues without
  // emptying them.
  spectacle_frame_advance(0.0f);
  EXPECT_EQ(g_lock_free_at_visit.size(), 2u) << "nothing queued, nothing visited";
}

// The lanes see one region, so each sphere handed on by a frame asks for its
// bounds once: the count is the number of additions and removals.
uint32_t g_spheres_handed = 0;
// The box holds every place these tests use, the filler spheres at 500 included.
bool counting_bounds(uint32_t, vector3d* min, vector3d* max) {
  ++g_spheres_handed;
  *min = vector3d(-1000, -1000, -1000);
  *max = vector3d(1000, 1000, 1000);
  return true;
}

// Adds the one-region world to the fixture, so that a test can tell from the return value of
// advance how many spheres a frame gave to the lanes.
class SpectacleFrame : public SpectaclePoints {
 protected:
  void SetUp() override {
    SpectaclePoints::SetUp();
    ai_world_services regions = ai_world();
    regions.region_count = [] { return 1u; };
    regions.region_bounds = counting_bounds;
    lanes = std::make_unique<scoped_install<ai_world_services>>(ai_world, regions);
    g_spheres_handed = 0;
  }
  void TearDown() override {
    // Undone before the base teardown, in the reverse order of the set-up.
    lanes.reset();
    SpectaclePoints::TearDown();
  }
  // The spheres the frame handed to the lanes.
  static uint32_t advance(float dt) {
    // Zeroed on each call, so the result belongs to this frame alone.
    g_spheres_handed = 0;
    spectacle_frame_advance(dt);
    return g_spheres_handed;
  }
  static void fill_queue(int32_t queue) {
    // Tops the queue up from its present count, so spheres already waiting keep their places and
    // no filler is dropped.
    for (uint32_t i = spectacle_queue_copy(queue).count; i < spectacle_sphere_list_capacity; ++i)
      spectacle_event_queue_push(500, 0, 0, 1.0f, queue);
  }
  std::unique_ptr<scoped_install<ai_world_services>> lanes;
};

// A point that shrinks by 1 a second from 5 is there for 4 seconds of frames
// and gone on the fifth, announcing its removal then.
TEST_F(SpectacleFrame, AShrinkingPointLastsItsRadiusOverTheRate) {
  const int32_t slot = add_fixed(vector3d(0, 0, 0), 7, 5.0f, 0.0f, 1.0f);
  EXPECT_EQ(advance(1.0f), 1u) << "its addition";
  for (int frame = 2; frame <= 4; ++frame) EXPECT_EQ(advance(1.0f), 0u) << frame;
  ASSERT_NE(spectacle_point_at(slot), nullptr);
  EXPECT_FLOAT_EQ(spectacle_point_at(slot)->radius, 1.0f);
  // The radius is 4 after the first frame and 1 after the fourth; this one brings it to 0.
  EXPECT_EQ(advance(1.0f), 1u) << "its removal";
  EXPECT_EQ(spectacle_point_at(slot), nullptr);
  EXPECT_EQ(spectacle_highest_slot(), -1);
}

// Each way of expiring announces one removal; when the remove queue is full
// the point waits a frame instead of losing its removal.
TEST_F(SpectacleFrame, EachExpiryWaitsForRoomToAnnounceItsRemoval) {
  enum class expiry { shrunk, entity_gone, actor_dead };
  for (expiry how : {expiry::shrunk, expiry::entity_gone, expiry::actor_dead}) {
    SCOPED_TRACE(static_cast<int>(how));
    g_alive = true;
    auto star = std::make_unique<followed_actor>("performer");
    star->set_abs_position(vector3d(3, 0, 0));
    const int32_t slot = how == expiry::shrunk
                             ? add_fixed(vector3d(3, 0, 0), 1, 2.0f, 0.0f, 4.0f)
                             : spectacle_add_point_of_interest(0, 0, 0, 1, 2.0f, 0.0f, star->handle, 0.0f);
    // A step of 0 flushes the addition without shrinking the point, so later counts hold removals
    // only.
    advance(0.0f);
    if (how == expiry::entity_gone) star.reset();
    if (how == expiry::actor_dead) g_alive = false;
    // With 128 fillers waiting, the expired point finds no room for its removal. In the shrunk
    // case, 2 minus 4 times 1 second reaches 0 in that same frame.
    fill_queue(0);
    EXPECT_EQ(advance(1.0f), spectacle_sphere_list_capacity) << "only the spheres already queued";
    ASSERT_NE(spectacle_point_at(slot), nullptr) << "kept for its removal";
    EXPECT_EQ(spectacle_queue_copy(0).count, 0u);
    // The frame before handed on the fillers and emptied the queue, so the removal now fits and is
    // the only sphere.
    EXPECT_EQ(advance(1.0f), 1u);
    EXPECT_EQ(spectacle_point_at(slot), nullptr);
    spectacle_table_clear();
  }
}

// A followed point of radius 10 whose entity walks 1 unit a frame is counted
// again only when it is more than 5 units from where it was registered.
TEST_F(SpectacleFrame, AFollowedPointIsCountedAgainAfterMovingHalfItsRadius) {
  auto walker = std::make_unique<entity>(string_hash("walker"), 0);
  walker->set_abs_position(vector3d(0, 0, 0));
  const int32_t slot = spectacle_add_point_of_interest(0, 0, 0, 5, 10.0f, 0.0f, walker->handle, 0.0f);
  advance(0.0f);
  std::vector<int> recounted;
  for (int frame = 1; frame <= 12; ++frame) {
    walker->set_abs_position(vector3d(static_cast<float>(frame), 0, 0));
    const uint32_t handed = advance(0.0f);
    if (handed != 0) {
      EXPECT_EQ(handed, 2u) << "a removal and an addition";
      recounted.push_back(frame);
      EXPECT_EQ(spectacle_point_at(slot)->registered_position.x, static_cast<float>(frame));
    }
  }
  // The point is registered at 0. At 5 it is not yet more than half of 10 away, so 6 is the first
  // recount; from there the next falls at 12.
  EXPECT_EQ(recounted, (std::vector<int>{6, 12}));
  // A kind that is not announced follows without being counted.
  auto other = std::make_unique<entity>(string_hash("other_walker"), 0);
  spectacle_add_point_of_interest(0, 0, 0, 4, 2.0f, 0.0f, other->handle, 0.0f);
  // 50 is far beyond half the radius of 2, so only the kind keeps this point from being counted
  // again.
  other->set_abs_position(vector3d(50, 0, 0));
  EXPECT_EQ(advance(0.0f), 0u);
}

// 130 counted points jumping in one frame: the queues hold 128 pairs, and the
// two left over keep their old centres and move on the next frame, so the
// lanes get exactly one removal per addition.
TEST_F(SpectacleFrame, MovesBeyondTheQueuesWaitAFrameAndStayPaired) {
  std::vector<std::unique_ptr<entity>> walkers;
  std::vector<int32_t> slots;
  for (int i = 0; i < 130; ++i) {
    walkers.push_back(std::make_unique<entity>(string_hash("walker"), 0));
    walkers.back()->set_abs_position(vector3d(static_cast<float>(i), 0, 0));
    slots.push_back(spectacle_add_point_of_interest(0, 0, 0, 7, 4.0f, 0.0f, walkers.back()->handle, 0.0f));
    ASSERT_GE(slots.back(), 0);
    // All 130 additions at once would overflow the 128 entries of the add queue and lose two.
    if (i == 99) {  // added over two frames, so every addition is queued
      EXPECT_EQ(advance(0.0f), 100u);
    }
  }
  EXPECT_EQ(advance(0.0f), 30u);
  // A jump of 20 is well over 2, half the start radius, so every point is due in the same frame.
  for (int i = 0; i < 130; ++i) walkers[i]->set_abs_position(vector3d(static_cast<float>(i), 0, 20));
  // 128 removals and 128 additions.
  EXPECT_EQ(advance(0.0f), 256u);
  int moved = 0;
  for (int32_t slot : slots) moved += spectacle_point_at(slot)->registered_position.z == 20.0f;
  EXPECT_EQ(moved, 128);
  // A removal and an addition for each of the two points left over.
  EXPECT_EQ(advance(0.0f), 4u);
  for (int32_t slot : slots) EXPECT_EQ(spectacle_point_at(slot)->registered_position.z, 20.0f);
  EXPECT_EQ(advance(0.0f), 0u);
}

TEST_F(SpectaclePoints, BlockingPointsAreKindsOneAndSeven) {
  ai_world_services q = ai_world();
  // Points the service at the real table, so the road query is tested against the points added
  // here.
  q.spectacle_point_contains = spectacle_point_contains;
  scoped_install<ai_world_services> on(ai_world, q);
  add_fixed(vector3d(0, 0, 0), 3, 5.0f);
  // The place is covered, but kind 3 does not block.
  EXPECT_FALSE(point_in_blocking_spectacle(vector3d(0, 0, 0)));
  for (uint32_t kind : {1u, 7u}) {
    const int32_t slot = add_fixed(vector3d(0, 0, 0), kind, 5.0f);
    EXPECT_TRUE(point_in_blocking_spectacle(vector3d(4, 0, 0))) << kind;
    EXPECT_FALSE(point_in_blocking_spectacle(vector3d(6, 0, 0))) << kind;
    // Removed so that the kind 1 point cannot answer for kind 7 on the next pass.
    spectacle_remove_point_of_interest(slot);
  }
}

}  // namespace
