#include "physics/collision/queries/line_info.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "core/containers/ring_queue32.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_math.h"
#include "fixtures/physics_data/hull_fixture.h"
#include "physics/collision/subdivision/cached_gather.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/entities/entity_grid.h"
#include "physics/collision/queries/box_world_fixture_test_support.h"
#include "physics/collision/queries/query_test_support.h"
#include "physics/collision/static_world/static_world_test_support.h"
#include "physics/collision/subdivision/snapshot_nodes.h"

namespace {

void expect_vector(const vector3d& got, float x, float y, float z, const char* what = "") {
  EXPECT_NEAR(got.x, x, 1e-4f) << what;
  EXPECT_NEAR(got.y, y, 1e-4f) << what;
  EXPECT_NEAR(got.z, z, 1e-4f) << what;
}

// Filters that let nothing through, so a worked-off check runs its query
// over nothing and misses.
struct no_entities : local_collision::entfilter_base {
  bool accept(entity_base*, entity_base*, const local_collision_query*) const override { return false; }
};
struct no_leaves : local_collision::static_colgeom_filter_base {
  bool accept(void*, const local_collision_query*) const override { return false; }
};
const no_entities nothing_entities;
const no_leaves nothing_static;

// The queued lines from head to tail.
std::vector<const line_info*> queued_lines() {
  const ring_queue32& r = line_check_queue_ring();
  std::vector<const line_info*> out;
  for (uint32_t i = 0, slot = r.head; i < r.count; ++i, slot = (slot + 1) % ring_queue32::capacity)
    out.push_back(reinterpret_cast<const line_info*>(static_cast<uintptr_t>(r.words[slot])));
  return out;
}

// Lines ready to queue: each along x at its own height, with the filters
// that find nothing, and a result from an earlier check.
std::vector<std::unique_ptr<line_info>> lines(int n) {
  std::vector<std::unique_ptr<line_info>> out;
  for (int i = 0; i < n; ++i) {
    auto l = std::make_unique<line_info>(vector3d(0, float(i), 0), vector3d(10, float(i), 0));
    l->entity_filter = &nothing_entities;
    l->static_filter = &nothing_static;
    l->set_hit(vector3d(1, 2, 3), vector3d(0, 1, 0), 0);
    out.push_back(std::move(l));
  }
  return out;
}

class line_queue : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_TRUE(line_check_queue_ring().empty()) << "a test left lines queued"; }
};

void expect_cleared(const line_info& l, const char* what) {
  expect_vector(l.hit_position, 0, 0, 0, what);
  expect_vector(l.local_hit_position, 0, 0, 0, what);
  expect_vector(l.hit_normal, 0, 0, 1, what);
  expect_vector(l.local_hit_normal, 0, 0, 1, what);
  EXPECT_EQ(l.hit_entity, 0u) << what;
  EXPECT_EQ(l.collided, 0) << what;
  EXPECT_EQ(l.has_result, 0) << what;
  EXPECT_EQ(l.queued, 0) << what;
}

TEST(line_info, ANewOrClearedLineHasTheDefaultResults) {
  const line_info fresh;
  expect_cleared(fresh, "new");
  expect_vector(fresh.start, 0, 0, 0, "new");
  line_info line(vector3d(1, 2, 3), vector3d(4, 5, 6));
  line.set_hit(vector3d(7, 8, 9), vector3d(1, 0, 0), 0);
  ASSERT_TRUE(line.collided);
  line.clear_collision();
  expect_cleared(line, "cleared");
  expect_vector(line.start, 1, 2, 3, "clearing keeps the line");
  line.reset();
  expect_vector(line.start, 0, 0, 0, "reset");
  expect_vector(line.end, 0, 0, 0, "reset");
}

TEST(line_info, SetHitStoresTheEntityFrameOrWorldCopiesForAHandleThatIsGone) {
  entity_handle_table_init();
  line_info line;
  uint32_t gone = 0;
  {
    entity_base e;
    matrix4x4 po;
    po.set_rotation_about_axis(vector3d(0, 1, 0), -1.5707964f);  // a quarter turn about y
    po.m[3][0] = 10;
    po.m[3][1] = 0;
    po.m[3][2] = 0;
    e.set_abs_po(po);
    gone = e.handle;
    // The point 2 along the entity's x axis, with the normal along it.
    const vector3d x_axis(po.m[0][0], po.m[0][1], po.m[0][2]);
    const vector3d point(10 + 2 * x_axis.x, 2 * x_axis.y, 2 * x_axis.z);
    line.set_hit(point, x_axis, e.handle);
    EXPECT_EQ(line.hit_entity, e.handle);
    expect_vector(line.local_hit_position, 2, 0, 0, "entity frame");
    expect_vector(line.local_hit_normal, 1, 0, 0, "entity frame");
    expect_vector(line.hit_position, point.x, point.y, point.z, "world");
    EXPECT_TRUE(line.collided && line.has_result);
  }
  line.set_hit(vector3d(3, 4, 5), vector3d(0, 1, 0), gone);
  EXPECT_EQ(line.hit_entity, 0u) << "the handle no longer resolves";
  expect_vector(line.local_hit_position, 3, 4, 5, "world copy");
  expect_vector(line.local_hit_normal, 0, 1, 0, "world copy");
  EXPECT_TRUE(line.collided && line.has_result);
  entity_handle_table_free();
}

TEST(line_info, PieceCountsOfTheLengthsTable) {
  struct {
    const char* name;
    vector3d d;
    uint32_t pieces;
  } cases[] = {
      {"horizontal 95", {95, 0, 0}, 1},
      {"horizontal 95.01", {95.01f, 0, 0}, 2},
      {"horizontal 200", {0, 0, 200}, 3},
      {"slanted 94 long", {60, 72.4568f, 0}, 1},
      {"vertical 900", {0, -900, 0}, 1},
      {"vertical 950", {0, 950, 0}, 1},
      {"vertical 951", {0, 951, 0}, 2},
      {"vertical 900, offset 0.02", {0.02f, -900, 0}, 10},
      {"vertical 3000", {0, 3000, 0}, 4},
      {"none", {0, 0, 0}, 1},
      {"infinite", {std::numeric_limits<float>::infinity(), 0, 0}, 0},
      {"not a number", {std::nanf(""), 0, 0}, 0},
      {"length overflows", {3e38f, 3e38f, 0}, 0},
      {"2^31 pieces", {2.1e11f, 0, 0}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(line_check_piece_count(c.d), c.pieces) << c.name;
  EXPECT_GT(line_check_piece_count(vector3d(1.0e11f, 0, 0)), 1000000000u) << "2^30 pieces still fit";
}

TEST_F(line_queue, QueueingSetsQueuedAndClearsTheResultOnce) {
  auto l = lines(2);
  l[0]->queue_check();
  l[0]->queue_check();
  l[1]->queue_check();
  EXPECT_EQ(queued_lines(), (std::vector<const line_info*>{l[0].get(), l[1].get()})) << "a line is queued once";
  EXPECT_EQ(l[0]->queued, 1);
  EXPECT_EQ(l[0]->has_result, 0);
  EXPECT_EQ(l[0]->collided, 1) << "only the result byte is cleared";
  line_check_queue_work_off(1);
  EXPECT_EQ(l[0]->queued, 0);
  EXPECT_EQ(l[0]->has_result, 1);
  EXPECT_EQ(l[0]->collided, 0);
  expect_vector(l[0]->hit_position, 10, 0, 0, "a miss ends at the line's end");
  expect_vector(l[0]->hit_normal, 0, 0, 1, "a miss has the default normal");
  EXPECT_EQ(queued_lines(), (std::vector<const line_info*>{l[1].get()}));
  line_check_queue_work_off(4);
  EXPECT_TRUE(line_check_queue_ring().empty());
}

TEST_F(line_queue, WorkOffRunsAtMostNFromTheHead) {
  auto l = lines(6);
  for (auto& line : l) line->queue_check();
  line_check_queue_work_off(4);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(l[i]->has_result, i < 4 ? 1 : 0) << i;
    EXPECT_EQ(l[i]->queued, i < 4 ? 0 : 1) << i;
  }
  EXPECT_EQ(queued_lines(), (std::vector<const line_info*>{l[4].get(), l[5].get()}));
  line_check_queue_work_off(0);
  EXPECT_EQ(queued_lines().size(), 2u);
  line_check_queue_work_off(100);
  EXPECT_TRUE(line_check_queue_ring().empty());
}

TEST_F(line_queue, AFullQueueRunsAll32BeforeTakingTheNext) {
  auto l = lines(33);
  for (int i = 0; i < 32; ++i) l[i]->queue_check();
  ASSERT_TRUE(line_check_queue_ring().full());
  for (int i = 0; i < 32; ++i) ASSERT_EQ(l[i]->has_result, 0);
  l[32]->queue_check();
  for (int i = 0; i < 32; ++i) {
    EXPECT_EQ(l[i]->has_result, 1) << i;
    EXPECT_EQ(l[i]->queued, 0) << i;
  }
  EXPECT_EQ(queued_lines(), (std::vector<const line_info*>{l[32].get()}));
  line_check_queue_work_off(1);
}

TEST_F(line_queue, EveryWayOutOfTheQueueMovesTheTailIntoTheGap) {
  // Each takes the second of five lines out: the last line moves into its
  // place and the others keep theirs.
  struct {
    const char* name;
    void (*take_out)(std::unique_ptr<line_info>& line);
  } ways[] = {
      {"check_collision", [](std::unique_ptr<line_info>& l) { l->check_collision(&nothing_entities, &nothing_static); }},
      {"remove_from_check_list", [](std::unique_ptr<line_info>& l) { l->remove_from_check_list(); }},
      {"clear_collision", [](std::unique_ptr<line_info>& l) { l->clear_collision(); }},
      {"reset", [](std::unique_ptr<line_info>& l) { l->reset(); }},
      {"set_hit", [](std::unique_ptr<line_info>& l) { l->set_hit(vector3d(0, 0, 0), vector3d(0, 1, 0), 0); }},
      {"destruction", [](std::unique_ptr<line_info>& l) { l.reset(); }},
  };
  for (const auto& way : ways) {
    auto l = lines(5);
    for (auto& line : l) line->queue_check();
    const line_info* second = l[1].get();
    way.take_out(l[1]);
    if (l[1] != nullptr) {
      EXPECT_EQ(l[1]->queued, 0) << way.name;
    }
    EXPECT_EQ(queued_lines(), (std::vector<const line_info*>{l[0].get(), l[4].get(), l[2].get(), l[3].get()}))
        << way.name;
    for (const line_info* q : queued_lines()) EXPECT_NE(q, second) << way.name;
    line_check_queue_work_off(32);
  }
}

// Threads queue and withdraw their own lines (12 each, so the queue fills
// and is worked off from inside queue_check) while another works off the
// queue: every line ends out of the ring, once withdrawn no check is still
// writing it, and the ring ends empty.
TEST_F(line_queue, ThreadsQueueWithdrawAndWorkOffUnderTheOneLock) {
  constexpr int threads = 4, rounds = 300, per_thread = 12;
  std::atomic<bool> done{false};
  std::atomic<int> faults{0};
  std::thread worker([&] {
    while (!done.load()) line_check_queue_work_off(4);
  });
  std::vector<std::thread> owners;
  for (int t = 0; t < threads; ++t) {
    owners.emplace_back([&] {
      auto mine = lines(per_thread);
      for (int r = 0; r < rounds; ++r) {
        for (auto& l : mine) l->queue_check();
        for (auto& l : mine) {
          l->remove_from_check_list();
          // Withdrawn: not queued, and a check that ran has finished.
          if (l->queued != 0 || (l->has_result && l->collided)) faults.fetch_add(1);
        }
      }
    });
  }
  for (std::thread& o : owners) o.join();
  done.store(true);
  worker.join();
  EXPECT_EQ(faults.load(), 0);
  EXPECT_TRUE(line_check_queue_ring().empty());
}

// ---- checks on the test city ----

// The test city with its ground slabs; stand-ins at y = 100 over the centre
// district (query_test_support.h).
class line_city : public query_test::ground_slab_fixture {
 protected:
  void SetUp() override {
    ground_slab_fixture::SetUp();
    const city_region_layout& r = city->layout.regions[city->centre_region()];
    cx = r.centre[0];
    cz = r.centre[2];
  }
  const local_collision::static_colgeom_filter_base* segment_statics() const {
    return local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test);
  }
  query_test::accept_entities every_entity;
  float cx = 0, cz = 0;
};

TEST_F(line_city, TheFirstPieceThatHitsEndsTheCheck) {
  // 200 units along x through the capsule actor (x = cx - 30) and on to the
  // hull actor (x = cx + 30): pieces of 66.67 end at cx - 43.33, cx + 23.33
  // and cx + 90, so the capsule lies in the second and the hull in the
  // third, which must not run (its hit would overwrite the second's).
  line_info line(vector3d(cx - 110, 100.5f, cz - 30), vector3d(cx + 90, 100.5f, cz - 30));
  ASSERT_EQ(line_check_piece_count(v3_sub(line.end, line.start)), 3u);
  ASSERT_TRUE(line.check_collision(&every_entity, segment_statics()));
  expect_vector(line.hit_position, cx - 30.5f, 100.5f, cz - 30, "the capsule's side");
  expect_vector(line.hit_normal, -1, 0, 0, "the capsule's side");
  EXPECT_EQ(line.hit_entity, ents->capsule_actor->handle);
  EXPECT_EQ(line.static_hit, nullptr);
  EXPECT_TRUE(line.has_result);
}

TEST_F(line_city, ASurfaceOnAPieceBoundaryIsFound) {
  // 150 units along z: two pieces meeting exactly at the mesh actor's near
  // face (z = cz - 31); the second piece starts 0.1 before it, so the face
  // is found whether or not the first piece's end counts.
  line_info line(vector3d(cx, 100.2f, cz - 106), vector3d(cx, 100.2f, cz + 44));
  ASSERT_EQ(line_check_piece_count(v3_sub(line.end, line.start)), 2u);
  ASSERT_TRUE(line.check_collision(&every_entity, segment_statics()));
  expect_vector(line.hit_position, cx, 100.2f, cz - 31, "the face on the boundary");
  expect_vector(line.hit_normal, 0, 0, -1, "the face on the boundary");
  EXPECT_EQ(line.hit_entity, ents->mesh_actor->handle);
}

TEST_F(line_city, StaticHitsKeepWorldCopiesAndNoEntity) {
  // Down onto the first building's roof of the centre district, and down
  // onto the street (the ground slab) beside it.
  const city_building& b = city->building(city->centre_region(), 0);
  line_info roof(vector3d(b.centre[0], 60, b.centre[2]), vector3d(b.centre[0], -10, b.centre[2]));
  ASSERT_TRUE(roof.check_collision(local_collision::entfilter_reject_all(), segment_statics()));
  expect_vector(roof.hit_position, b.centre[0], 2 * b.centre[1], b.centre[2], "roof");
  expect_vector(roof.hit_normal, 0, 1, 0, "roof");
  expect_vector(roof.local_hit_position, b.centre[0], 2 * b.centre[1], b.centre[2], "roof");
  expect_vector(roof.local_hit_normal, 0, 1, 0, "roof");
  EXPECT_EQ(roof.static_hit, city->leaf(city->centre_region(), 0));
  EXPECT_EQ(roof.hit_entity, 0u);

  const float street_x = b.centre[0] - b.half_extents[0] - 2;
  line_info street(vector3d(street_x, 30, b.centre[2]), vector3d(street_x, -10, b.centre[2]));
  ASSERT_TRUE(street.check_collision(local_collision::entfilter_reject_all(), segment_statics()));
  expect_vector(street.hit_position, street_x, 0, b.centre[2], "the ground slab");
  EXPECT_NE(street.static_hit, nullptr);
  EXPECT_NE(street.static_hit, roof.static_hit);
}

TEST_F(line_city, AnEntityHitIsGivenInTheFrameOfTheOwningClone) {
  // The clone stands turned a quarter about y: its hull member at (2, 0, 0)
  // in the clone's frame lies at (0, 0, -2) from it in the world.
  const vector3d c = ents->clone_position;
  line_info line(vector3d(c.x, c.y + 3, c.z - 2), vector3d(c.x, c.y - 3, c.z - 2));
  ASSERT_TRUE(line.check_collision(&every_entity, local_collision::static_filter_reject_all()));
  expect_vector(line.hit_position, c.x, c.y + 0.5f, c.z - 2, "the member's top, world");
  EXPECT_EQ(line.hit_entity, ents->clone->handle) << "the owning clone, not the member";
  expect_vector(line.local_hit_position, 2, 0.5f, 0, "in the clone's frame");
  expect_vector(line.local_hit_normal, 0, 1, 0, "in the clone's frame");
}

// A queued line is checked with the filters it was queued with: the camera
// line filter passes over a solid wall entity (one that blocks the hero)
// until its geometry carries the camera bit.
TEST_F(line_city, AQueuedLineIsCheckedWithTheFiltersItWasQueuedWith) {
  using namespace local_collision;
  collision_geometry* wall = ents->mesh_actor->get_colgeom();
  wall->geometry_flags |= 0x2;  // dynamic collision: the hero's filters meet it
  wall->geometry_flags &= ~0x10u;
  line_info line(vector3d(cx, 110, cz - 30), vector3d(cx, -10, cz - 30));
  struct row {
    const char* what;
    shared_filter filter;
    uint32_t camera_bit;
    bool hits_wall;
  };
  const row rows[] = {
      {"the hero's line meets the wall", shared_entfilter_entity_lineseg, 0, true},
      {"the camera's line passes it", shared_entfilter_camera_entity_lineseg, 0, false},
      {"until it collides with cameras", shared_entfilter_camera_entity_lineseg, 0x10, true},
  };
  for (const row& r : rows) {
    wall->geometry_flags = (wall->geometry_flags & ~0x10u) | r.camera_bit;
    line.queue_check_with_filters(shared_entfilter(r.filter), segment_statics());
    ASSERT_EQ(line.queued, 1) << r.what;
    EXPECT_EQ(line.entity_filter, shared_entfilter(r.filter)) << r.what;
    line_check_queue_work_off(1);
    ASSERT_EQ(line.has_result, 1) << r.what;
    EXPECT_TRUE(line.collided) << r.what << ": the world below is there either way";
    EXPECT_EQ(line.hit_entity, r.hits_wall ? ents->mesh_actor->handle : 0u) << r.what;
  }
  // Queuing a queued line again keeps its place; the filters it stores are
  // the ones the check runs with.
  line.queue_check_with_filters(shared_entfilter(shared_entfilter_entity_lineseg), segment_statics());
  line.queue_check_with_filters(entfilter_reject_all(), static_filter_reject_all());
  EXPECT_EQ(line_check_queue_ring().count, 1u);
  line_check_queue_work_off(1);
  EXPECT_FALSE(line.collided);
}

TEST_F(line_city, ALineWithNoSensibleLengthHasNoHit) {
  const float inf = std::numeric_limits<float>::infinity();
  struct {
    const char* name;
    vector3d start, end;
  } cases[] = {
      {"an infinite end", {cx, 100.5f, cz - 30}, {inf, 100.5f, cz - 30}},
      {"a start that is not a number", {std::nanf(""), 100.5f, cz - 30}, {cx, 100.5f, cz - 30}},
      {"both ends at infinity", {-inf, 100.5f, cz - 30}, {inf, 100.5f, cz - 30}},
      {"more pieces than an int holds", {cx - 1.0e11f, 100.5f, cz - 30}, {cx + 1.1e11f, 100.5f, cz - 30}},
      {"a length that overflows", {-3e38f, 100.5f, cz - 30}, {3e38f, 100.5f, cz - 30}},
  };
  for (const auto& c : cases) {
    line_info line(c.start, c.end);
    line.set_hit(vector3d(1, 1, 1), vector3d(1, 0, 0), 0);
    EXPECT_FALSE(line.check_collision(&every_entity, segment_statics())) << c.name;
    EXPECT_EQ(line.collided, 0) << c.name;
    EXPECT_EQ(line.has_result, 1) << c.name;
    expect_vector(line.hit_normal, 0, 0, 1, c.name);
    EXPECT_EQ(line.hit_entity, 0u) << c.name;
  }
}

// Lines of thousands of pieces check only the pieces near the regions and
// the entities, and find what the whole loop finds: the first thing along
// them.
TEST_F(line_city, AVeryLongLineFindsTheFirstThingAlongIt) {
  const city_building& b = city->building(city->centre_region(), 0);
  struct {
    const char* name;
    vector3d start, end;
    const local_collision::entfilter_base* entities;
    bool hits;
    vector3d at;
  } cases[] = {
      {"from a million units off to the capsule actor", {cx - 1.0e6f, 100.5f, cz - 30}, {cx + 90, 100.5f, cz - 30},
       &every_entity, true, {cx - 30.5f, 100.5f, cz - 30}},
      {"from far above down onto a roof", {b.centre[0], 1.0e6f, b.centre[2]}, {b.centre[0], -10, b.centre[2]},
       local_collision::entfilter_reject_all(), true, {b.centre[0], 2 * b.centre[1], b.centre[2]}},
      {"through the city from one far side to the other", {cx - 4.0e6f, 100.5f, cz - 30},
       {cx + 4.0e6f, 100.5f, cz - 30}, &every_entity, true, {cx - 30.5f, 100.5f, cz - 30}},
      {"ten million units from anything", {cx - 1.0e7f, 100.5f, cz + 1.0e7f}, {cx + 1.0e7f, 100.5f, cz + 1.0e7f},
       &every_entity, false, {0, 0, 1}},
      // A billion queries, each finding nothing, held the thread for minutes.
      {"a billion pieces far from anything", {cx - 5.0e10f, 100.5f, cz + 1.0e7f}, {cx + 5.0e10f, 100.5f, cz + 1.0e7f},
       &every_entity, false, {0, 0, 1}},
  };
  for (const auto& c : cases) {
    line_info line(c.start, c.end);
    ASSERT_GT(line_check_piece_count(v3_sub(line.end, line.start)), 64u) << c.name;
    EXPECT_EQ(line.check_collision(c.entities, segment_statics()), c.hits) << c.name;
    if (!c.hits) continue;
    // Pieces a million units from their start are placed to a float's
    // grain there, not to the 1e-4 of the short lines' tests.
    EXPECT_NEAR(line.hit_position.x, c.at.x, 0.01f) << c.name;
    EXPECT_NEAR(line.hit_position.y, c.at.y, 0.01f) << c.name;
    EXPECT_NEAR(line.hit_position.z, c.at.z, 0.01f) << c.name;
  }
}

// A gather round the mesh actor; the actor then leaves the grid, so only a
// check served by the gather can still hit it.
class line_cache : public line_city {
 protected:
  void SetUp() override {
    line_city::SetUp();
    only_mesh.wanted = ents->mesh_actor;
    gather.fill(vector3d(cx, 100, cz - 30), 10, &only_mesh, segment_statics());
    ASSERT_NE(gather.head, nullptr);
    entity_grid_remove(ents->mesh_actor);
  }
  // Through the mesh actor along z, inside the gather's sphere.
  line_info through_mesh() const { return line_info(vector3d(cx, 100.2f, cz - 38), vector3d(cx, 100.2f, cz - 22)); }
  query_test::only_entity only_mesh;
  cached_gather gather;
};

TEST_F(line_cache, ALineTheGatherCoversIsTestedOnItsList) {
  query_test::accept_entities other;
  struct {
    const char* name;
    const local_collision::entfilter_base* filter;
    bool use_cache;
    bool from_gather;
  } cases[] = {
      {"the gather's own entity filter", &only_mesh, false, true},
      // Kept as defined: accept-all is served by a gather made with a
      // narrower entity filter.
      {"the shared accept-all filter", local_collision::entfilter_accept_all(), false, true},
      {"another entity filter: a fresh query", &other, false, false},
      {"another filter, use-cache set", &other, true, true},
  };
  for (const auto& c : cases) {
    line_info line = through_mesh();
    EXPECT_EQ(line.check_collision(c.filter, segment_statics(), &gather, c.use_cache), c.from_gather) << c.name;
    if (!c.from_gather) continue;
    expect_vector(line.hit_position, cx, 100.2f, cz - 31, c.name);
    expect_vector(line.hit_normal, 0, 0, -1, c.name);
    EXPECT_EQ(line.hit_entity, ents->mesh_actor->handle) << c.name;
    expect_vector(line.local_hit_position, 0, 0.2f, -1, c.name);
  }
}

TEST_F(line_cache, UseCacheWithoutAGatherRunsAFreshQuery) {
  entity_grid_update(ents->mesh_actor);
  line_info line = through_mesh();
  ASSERT_TRUE(line.check_collision(&only_mesh, segment_statics(), nullptr, true));
  EXPECT_EQ(line.hit_entity, ents->mesh_actor->handle);
  expect_vector(line.hit_position, cx, 100.2f, cz - 31);
}

TEST_F(line_cache, UseCacheServesALineOutsideTheSphere) {
  // From 30 units off: the gather does not cover it, but the flag says use it.
  line_info line(vector3d(cx, 100.2f, cz - 60), vector3d(cx, 100.2f, cz - 22));
  EXPECT_FALSE(line.check_collision(&only_mesh, segment_statics(), &gather, false));
  EXPECT_TRUE(line.check_collision(&only_mesh, segment_statics(), &gather, true));
  EXPECT_EQ(line.hit_entity, ents->mesh_actor->handle);
}

TEST(cached_gather_covers_line, EachConditionInTurn) {
  query_test::accept_entities mine, theirs;
  query_test::accept_statics my_statics, their_statics;
  local_collision_primitive some{};
  struct {
    const char* name;
    bool has_list;
    const local_collision::entfilter_base* gather_entities;
    const local_collision::static_colgeom_filter_base* gather_statics;
    const local_collision::entfilter_base* line_entities;
    const local_collision::static_colgeom_filter_base* line_statics;
    vector3d start, end;
    bool covers;
  } cases[] = {
      {"same filters, inside", true, &mine, &my_statics, &mine, &my_statics, {1, 0, 0}, {0, 2, 0}, true},
      {"no list", false, &mine, &my_statics, &mine, &my_statics, {1, 0, 0}, {0, 2, 0}, false},
      {"ends exactly on the sphere", true, &mine, &my_statics, &mine, &my_statics, {5, 0, 0}, {0, 0, -5}, true},
      {"an end just outside", true, &mine, &my_statics, &mine, &my_statics, {5.001f, 0, 0}, {0, 0, 0}, false},
      {"a start outside", true, &mine, &my_statics, &mine, &my_statics, {0, 0, 0}, {0, 6, 0}, false},
      {"another entity filter", true, &mine, &my_statics, &theirs, &my_statics, {1, 0, 0}, {0, 2, 0}, false},
      {"the line's entity filter accept-all", true, &mine, &my_statics, local_collision::entfilter_accept_all(),
       &my_statics, {1, 0, 0}, {0, 2, 0}, true},
      {"the gather's entity filter accept-all", true, local_collision::entfilter_accept_all(), &my_statics, &mine,
       &my_statics, {1, 0, 0}, {0, 2, 0}, false},
      {"another static filter", true, &mine, &my_statics, &mine, &their_statics, {1, 0, 0}, {0, 2, 0}, false},
      {"the gather's static filter accept-all", true, &mine, local_collision::static_filter_accept_all(), &mine,
       &their_statics, {1, 0, 0}, {0, 2, 0}, true},
      {"the line's static filter accept-all", true, &mine, &my_statics, &mine,
       local_collision::static_filter_accept_all(), {1, 0, 0}, {0, 2, 0}, false},
  };
  for (const auto& c : cases) {
    cached_gather k;
    k.centre = vector3d(0, 0, 0);
    k.radius = 5;
    k.head = c.has_list ? &some : nullptr;
    k.entity_filter = c.gather_entities;
    k.static_filter = c.gather_statics;
    line_info l(c.start, c.end);
    l.entity_filter = c.line_entities;
    l.static_filter = c.line_statics;
    EXPECT_EQ(cached_gather_covers_line(k, l), c.covers) << c.name;
    k.head = nullptr;  // the record's own, not the pool's: nothing to release
  }
}

// ---- the static surface's not-crawlable mark ----

// A row of small static boxes along x, 10 apart, each a surface of its own
// kind, flags and surface record; a line straight down onto the top of box i.
class line_surface : public static_world_test::box_world_fixture {
 protected:
  line_surface() : box_world_fixture(10.0f) {}
  static vector3d top_of(size_t i) { return vector3d(10.0f * static_cast<float>(i), 1.0f, 0.0f); }
  static line_info down_onto(size_t i) {
    const vector3d t = top_of(i);
    return line_info(vector3d(t.x, t.y + 5, t.z), vector3d(t.x, t.y - 5, t.z));
  }
  const local_collision::static_colgeom_filter_base* segment_statics() const {
    return local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test);
  }
};

TEST_F(line_surface, AStaticHitReadsTheLeafsNotCrawlableFlagInEveryBoxKind) {
  const struct {
    const char* what;
    uint8_t kind;
    uint16_t flags;
    uint8_t surface_byte_2;  // the third byte of the box's six-byte record at 32
    bool refused;
  } rows[] = {
      {"plain", 5, 0, 0, false},
      {"not crawlable", 5, 0x40, 0, true},
      {"not crawlable among the other surface marks", 5, 0x40 | 0x08 | 0x10 | 0x20, 0, true},
      {"the other surface marks only", 5, 0x08 | 0x10 | 0x20 | 0x80 | 0x200, 0, false},
      {"bit 6 of the flag word's high byte", 5, 0x4000, 0, false},
      {"0x40 in the box's surface record only", 5, 0, 0x40, false},
      {"small box, not crawlable", 4, 0x40, 0, true},
      {"small turned box, not crawlable", 6, 0x40, 0, true},
      {"turned box, not crawlable", 7, 0x40, 0, true},
      {"turned box, plain", 7, 0, 0, false},
  };
  std::vector<static_box_leaf_desc> leaves;
  for (size_t i = 0; i < std::size(rows); ++i) {
    const vector3d t = top_of(i);
    static_box_leaf_desc d = static_world_test::box_leaf(vector3d(t.x - 2, 0, -2), vector3d(t.x + 2, t.y, 2),
                                                         rows[i].flags);
    d.kind = rows[i].kind;
    d.yaw = 0.5f;  // turns the turned kinds only
    d.surface[2] = rows[i].surface_byte_2;
    leaves.push_back(d);
  }
  load(leaves);
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].what);
    line_info line = down_onto(i);
    ASSERT_TRUE(line.check_collision(local_collision::entfilter_reject_all(), segment_statics()));
    EXPECT_EQ(line.static_hit, world->leaf(0, i));
    EXPECT_NEAR(line.hit_position.y, 1.0f, 2e-3f);  // the small kinds keep 16-bit extents
    EXPECT_EQ(line.hit_is_unattachable(), rows[i].refused);
  }
}

// The mark is the static hit's: a line that hits nothing, a cleared line
// and a hit entity answer for themselves.
TEST_F(line_surface, OnlyAStaticHitWithNoEntityReadsTheMark) {
  load({static_world_test::box_leaf(vector3d(-2, 0, -2), vector3d(2, 1, 2), 0x40)});
  line_info line = down_onto(0);
  ASSERT_TRUE(line.check_collision(local_collision::entfilter_reject_all(), segment_statics()));
  ASSERT_TRUE(line.hit_is_unattachable());

  // Cleared, the line still names the leaf it hit last but has no hit.
  line.clear_collision();
  ASSERT_EQ(line.static_hit, world->leaf(0, 0));
  EXPECT_FALSE(line.hit_is_unattachable());

  // A miss beside the box.
  line_info beside(vector3d(5, 6, 0), vector3d(5, -4, 0));
  EXPECT_FALSE(beside.check_collision(local_collision::entfilter_reject_all(), segment_statics()));
  EXPECT_FALSE(beside.hit_is_unattachable());

  // A hit recorded by hand on a plain entity, over the leaf of the last
  // check: the entity answers.
  line = down_onto(0);
  ASSERT_TRUE(line.check_collision(local_collision::entfilter_reject_all(), segment_statics()));
  entity_base plain(string_hash("plain"), 0);
  line.set_hit(vector3d(0, 1, 0), vector3d(0, 1, 0), plain.handle);
  ASSERT_EQ(line.hit_entity, plain.handle);
  EXPECT_FALSE(line.hit_is_unattachable());
}

// A convex hull leaf keeps its flag word where the boxes do: met through a
// gathered list (the cached path of a check), its mark is read the same way.
TEST_F(line_surface, AConvexHullLeafMetThroughAGatherReadsTheSameMark) {
  test_hull cube(test_hull::box(vector3d(0, 0, 0), vector3d(1, 1, 1)));
  for (const uint16_t flags : {uint16_t{0}, uint16_t{0x40}}) {
    SCOPED_TRACE(flags);
    convex_hull_leaf leaf{};
    leaf.kind = convex_hull_leaf_kind;
    leaf.flags = flags;
    leaf.hull = cube.block();
    local_collision_primitive p{};
    p.object = &leaf;
    p.kind = local_collision_primitive::kind_static_leaf;
    cached_gather gather;
    gather.radius = 10;
    gather.head = &p;
    line_info line(vector3d(0, 5, 0), vector3d(0, -5, 0));
    ASSERT_TRUE(line.check_collision(local_collision::entfilter_reject_all(), segment_statics(), &gather, true));
    EXPECT_EQ(line.static_hit, &leaf);
    EXPECT_NEAR(line.hit_position.y, 1.0f, 1e-4f);
    EXPECT_EQ(line.hit_is_unattachable(), flags != 0);
    gather.head = nullptr;  // the test's own primitive, not the pool's
  }
}

}  // namespace
