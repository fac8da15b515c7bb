/*
 * Checks the distance field, its sample cache and the surface walk in worlds of axis-aligned
 * boxes, where the right distance can be worked out by hand. A replacement closest-point service
 * answers from the box behind each object pointer and counts its calls, which tells a cache hit
 * from a fresh sample. The fixture holds the crawl lock, installs that service and empties the
 * process-wide cache around each test. Samples are keyed by position alone, so a test that changes
 * worlds midway has to empty the cache itself, or it reads distances of the previous world.
 */
#include "anim/ik/crawl/surface_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "anim/ik/crawl/crawl_ik_lock.h"
#include "entity/model/entity_math.h"

namespace {

// A world of axis-aligned solid boxes, seen through the collision objects'
// closest-point query: each object is one box.
struct test_box {
  vector3d lo, hi;
};

float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Raised on entry, before the range test, so a box out of reach counts too. With one box in the
// world it grows by one per sampled corner.
int queries = 0;

// Clamps the query point to the box on each axis, which gives the closest point of a solid box.
// For floor_box and the point (0.3, 0.4, 0.2) that is (0.3, 0, 0.2), with a squared distance of
// 0.16 and the normal (0, 1, 0).
bool box_closest_point(collision_object* object, const surface_query* q, surface_hit* hit) {
  ++queries;
  // Undoes the cast made in box_world: the pointer is a test_box and must not be used as a real
  // collision object.
  const test_box& b = *reinterpret_cast<const test_box*>(object);
  const vector3d c(clampf(q->point.x, b.lo.x, b.hi.x), clampf(q->point.y, b.lo.y, b.hi.y),
                   clampf(q->point.z, b.lo.z, b.hi.z));
  const vector3d d = v3_sub(q->point, c);
  const float d2 = vector3d_length_squared(d);
  // A point on a face also gives zero here and reports no hit; returning early keeps the normal
  // below from dividing by zero.
  if (d2 == 0.0f || d2 > q->range * q->range) return false;  // inside, or out of reach
  hit->point = c;
  hit->normal = v3_scale(d, 1.0f / std::sqrt(d2));
  hit->distance_squared = d2;
  return true;
}

// Starts from the table in force and replaces one entry, so the other services stay as they were.
als_game_source_services box_services() {
  als_game_source_services s = als_game_source();
  s.closest_point = box_closest_point;
  return s;
}

// Owns the boxes and the linked nodes that point at them. The nodes hold raw addresses into both
// vectors, so neither may grow after construction, and the world must outlive every use of its
// list.
class box_world {
 public:
  explicit box_world(std::vector<test_box> boxes) : boxes_(std::move(boxes)), nodes_(boxes_.size()) {
    for (size_t i = 0; i < boxes_.size(); ++i) {
      nodes_[i].object = reinterpret_cast<collision_object*>(&boxes_[i]);
      nodes_[i].next = i + 1 < nodes_.size() ? &nodes_[i + 1] : nullptr;
    }
  }
  // An empty world is a null list, the same as having no geometry at all.
  const collision_object_list* list() const { return nodes_.empty() ? nullptr : nodes_.data(); }

 private:
  // Declared before nodes_ because members are initialised in this order: nodes_ takes its size
  // from boxes_ after the argument has been moved in.
  std::vector<test_box> boxes_;
  std::vector<collision_object_list> nodes_;
};

// Every test holds the crawl lock, as the crawl IK does, over an empty cache.
class SurfaceField : public ::testing::Test {
 protected:
  // Runs after the members below are constructed, so the trim already happens under the lock. The
  // cache, its verify flag and the walk flag are process-wide and would otherwise carry over from
  // the test before.
  void SetUp() override {
    surface_distance_cache_trim(true);
    surface_distance_cache_instance().verify = false;
    surface_walk_went_wrong = false;
    queries = 0;
  }
  // Runs before the members are destroyed, so this trim is still under the lock.
  void TearDown() override { surface_distance_cache_trim(true); }

  crawl_ik_lock_guard lock_;
  // Declared after lock_ and therefore destroyed first, while the lock is still held.
  scoped_install<als_game_source_services> boxes_{als_game_source, box_services()};
};

const test_box floor_box{{-20, -1, -20}, {20, 0, 20}};
const test_box wall_box{{-1, -20, -20}, {0, 20, 20}};      // the wall's face is x = 0
const test_box ceiling_box{{-20, 3, -20}, {20, 4, 20}};    // the ceiling's face is y = 3
const test_box far_wall_box{{2, -20, -20}, {3, 20, 20}};   // with the floor: an inner corner at x = 2
const test_box block_box{{-20, -20, -20}, {0, 0, 20}};     // its top y = 0 (x < 0) and side x = 0 (y < 0)

// The up and forward passed in should be unit length and at right angles, as nothing here
// normalises them. The headroom is the offset added to the level: height 0.4 projects to 0.7.
crawl_surface_frame frame_at(vector3d position, vector3d up, vector3d forward, float height) {
  crawl_surface_frame f{};
  f.position = position;
  f.up = up;
  f.forward = forward;
  f.body_height = height;
  f.headroom = 0.3f;
  return f;
}

// The tolerance applies to each axis on its own, not to the distance between the points.
void expect_near(const vector3d& got, const vector3d& want, float tolerance, const char* what) {
  EXPECT_NEAR(got.x, want.x, tolerance) << what;
  EXPECT_NEAR(got.y, want.y, tolerance) << what;
  EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// Needs neither the lock nor the cache, since the hash depends on its arguments alone. Negative
// grid numbers wrap as unsigned before the mask, so -3 lands in bucket 2045. The last row has grid
// numbers 3, 2 and 1, which sum to 1499482 and give bucket 346.
TEST(tlFixedHash, RoundsToTheNearerGridPointAndTheLowerOnATie) {
  struct {
    vector3d p;
    uint32_t bucket;
  } cases[] = {
      {{0.05f, 0, 0}, 0},                                            // 0.5 rounds down
      {{0.06f, 0, 0}, 1},                                            // 0.6 rounds up
      {{-0.25f, 0, 0}, static_cast<uint32_t>(-3) & 2047u},           // -2.5 rounds to -3
      {{0, 0.1f, 0}, 75331u & 2047u},
      {{0, 0, -0.25f}, (static_cast<uint32_t>(-3) * 1348817u) & 2047u},
      {{0.3f, 0.2f, 0.1f}, (1348817u + 2u * 75331u + 3u) & 2047u},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tlFixedHash::compute_hash(c.p, 2048), c.bucket) << c.p.x << " " << c.p.y << " " << c.p.z;
}

TEST_F(SurfaceField, CornersAreSampledOnceAndThenHitInUseOrder) {
  box_world world({floor_box});
  float v[8];
  const vector3d f = field_cell_samples(vector3d(0.3f, 0.4f, 0.2f), world.list(), v);
  // On a grid point: fraction 0 and corner (0,0,0) first; the corner order
  // puts +y at 2, 3, 6, 7.
  EXPECT_NEAR(f.x, 0.0f, 1e-4f);
  EXPECT_NEAR(v[0], 0.4f, 1e-5f);
  // Bit 1 of the index (value 2) selects the upper y. The floor's distance depends on y only, so x
  // and z make no difference.
  for (int k = 0; k < 8; ++k) EXPECT_NEAR(v[k], (k & 2) ? 0.5f : 0.4f, 1e-5f) << k;
  surface_distance_cache& c = surface_distance_cache_instance();
  EXPECT_EQ(c.created, 8u);
  EXPECT_EQ(c.hits, 0u);
  EXPECT_EQ(queries, 8);

  // Lies in the same cell as the first point, between 0.3 and 0.4 in x, so all eight corners are
  // already cached.
  field_cell_samples(vector3d(0.35f, 0.45f, 0.25f), world.list(), v);
  EXPECT_EQ(c.created, 8u);
  EXPECT_EQ(c.hits, 8u);
  EXPECT_EQ(queries, 8) << "hits sample nothing";
  // The last corner visited is the most recently used.
  EXPECT_EQ(c.use_list.next, fixed_position_hash_find(vector3d(0.4f, 0.5f, 0.3f)));
  EXPECT_EQ(surface_distance_cache_size(), 8u);

  // Emptied in between, the same cell is sampled afresh.
  surface_distance_cache_trim(true);
  field_cell_samples(vector3d(0.35f, 0.45f, 0.25f), world.list(), v);
  // The trim zeroed created, so it reads 8 again and not 16, while queries belongs to the test and
  // runs on.
  EXPECT_EQ(c.created, 8u);
  EXPECT_EQ(c.hits, 0u);
  EXPECT_EQ(queries, 16);
  EXPECT_NEAR(v[7], 0.5f, 1e-5f);
  field_cell_samples(vector3d(0.35f, 0.45f, 0.25f), world.list(), v);
  EXPECT_EQ(c.hits, 8u);

  // With verification a hit samples again; the entry keeps its value.
  c.verify = true;
  field_cell_samples(vector3d(0.35f, 0.45f, 0.25f), world.list(), v);
  // 8 from the first fill, 8 after the trim and 8 from verifying; the two rounds of plain hits
  // added none.
  EXPECT_EQ(queries, 24);
  EXPECT_EQ(c.created, 8u);
}

TEST_F(SurfaceField, TrilinearValueProjectionAndNormalOverAFloor) {
  box_world world({floor_box});
  // The distance over a floor is linear in y, so interpolation gives it back exactly: 0.4 at the
  // lower corners plus 0.7 of a 0.1 cell is 0.47.
  EXPECT_NEAR(field_value(vector3d(0.33f, 0.47f, 0.21f), world.list()), 0.47f, 1e-5f);

  const vector3d q = project_to_level(vector3d(0.33f, 1.0f, 0.21f), 0.5f, world.list());
  expect_near(q, vector3d(0.33f, 0.5f, 0.21f), 0.005f, "projected onto the level");

  vector3d normal, point;
  // The target level is 0.4 + 0.3 = 0.7, so the point rises from 0.2 to 0.7 and the normal is the
  // unit vector of that move.
  surface_point_and_normal(vector3d(0.33f, 0.2f, 0.21f), 0.4f, 0.3f, world.list(), vector3d(1, 0, 0), &normal,
                           &point);
  expect_near(point, vector3d(0.33f, 0.7f, 0.21f), 0.005f, "point");
  expect_near(normal, vector3d(0, 1, 0), 1e-4f, "normal: away from the surface");

  // A point already on the level: the normal falls back to a vector at right
  // angles to the fallback.
  surface_point_and_normal(vector3d(0.33f, 0.7f, 0.21f), 0.4f, 0.3f, world.list(), vector3d(1, 0, 0), &normal,
                           &point);
  // Many vectors are at right angles to the fallback, so the test asks only for a right angle and
  // unit length, not for a particular direction.
  EXPECT_NEAR(vector3d_dot(normal, vector3d(1, 0, 0)), 0.0f, 1e-5f);
  EXPECT_NEAR(normal.length(), 1.0f, 1e-5f);
}

TEST_F(SurfaceField, ProjectionFromTheLevelOnlyPullsBackAlongTheSurface) {
  // A sloped field: the start is on the level, and stays within the pull.
  box_world world({floor_box});
  const vector3d start(0.31f, 0.5f, 0.27f);
  const vector3d q = project_to_level(start, 0.5f, world.list());
  // The bound is on the squared length: 0.0018 is a move of about 0.042, and 1e-6 is slack for
  // rounding.
  EXPECT_LE(vector3d_length_squared(v3_sub(q, start)), 0.03f * 0.03f * 2.0f + 1e-6f);
}

TEST_F(SurfaceField, ACornerWithoutGeometryIsCappedSoNothingInfiniteReachesTheCrawl) {
  // Only a far box: every corner is out of reach (the largest float).
  box_world far({{{10, -1, -1}, {11, 1, 1}}});
  for (const collision_object_list* list : {far.list(), static_cast<const collision_object_list*>(nullptr)}) {
    // Both lists sample the same corners, so without this the null list would be answered from the
    // far box's samples.
    surface_distance_cache_trim(true);
    float v[8];
    field_cell_samples(vector3d(0.05f, 0.05f, 0.05f), list, v);
    // Compared exactly, because the cap is a stored constant and not the result of arithmetic.
    for (float x : v) EXPECT_EQ(x, surface_distance_far);
    crawl_surface_frame f = frame_at(vector3d(0.05f, 0.05f, 0.05f), vector3d(0, 1, 0), vector3d(1, 0, 0), 0.4f);
    surface_walk(f, 0.5f, list, false);
    for (float x : {f.position.x, f.position.y, f.position.z, f.up.x, f.up.y, f.up.z, f.forward.x})
      EXPECT_TRUE(std::isfinite(x));
  }
  // Half the cell near a floor, half beyond reach: a finite, steep value.
  box_world floor_only({floor_box});
  surface_distance_cache_trim(true);
  // The value is a weighted mean of the corner values, so it stays finite as long as each corner
  // does.
  const float value = field_value(vector3d(0.05f, 5.03f, 0.05f), floor_only.list());
  EXPECT_TRUE(std::isfinite(value));
  EXPECT_LE(value, surface_distance_far);
}

// One walk and the frame it should end in. A negative distance walks backwards; the tolerance
// covers the position only, while up and forward get a fixed 0.05.
struct walk_case {
  const char* name;
  std::vector<test_box> world;
  crawl_surface_frame start;
  float distance;
  vector3d position, up, forward;
  float tolerance;
};

TEST_F(SurfaceField, WalksOverBoxWorlds) {
  // Each end position is one body height off the surface reached: the inner corner ends at x = 2 -
  // 0.4 = 1.6 and climbs, the outer corner at x = 0 + 0.4 beside the block and descends.
  const walk_case cases[] = {
      {"floor", {floor_box}, frame_at({0, 0.4f, 0}, {0, 1, 0}, {1, 0, 0}, 0.4f), 1.0f,
       {1, 0.4f, 0}, {0, 1, 0}, {1, 0, 0}, 0.01f},
      {"floor backwards keeps the forward", {floor_box}, frame_at({0, 0.4f, 0}, {0, 1, 0}, {1, 0, 0}, 0.4f), -0.5f,
       {-0.5f, 0.4f, 0}, {0, 1, 0}, {1, 0, 0}, 0.01f},
      {"wall upward", {wall_box}, frame_at({0.4f, 1, 0}, {1, 0, 0}, {0, 1, 0}, 0.4f), 0.5f,
       {0.4f, 1.5f, 0}, {1, 0, 0}, {0, 1, 0}, 0.01f},
      {"ceiling", {ceiling_box}, frame_at({0, 2.6f, 0.5f}, {0, -1, 0}, {0, 0, -1}, 0.4f), 1.0f,
       {0, 2.6f, -0.5f}, {0, -1, 0}, {0, 0, -1}, 0.01f},
      // Into the wall ahead: the walker climbs it.
      {"inner corner", {floor_box, far_wall_box}, frame_at({0.5f, 0.4f, 0}, {0, 1, 0}, {1, 0, 0}, 0.4f), 2.0f,
       {1.6f, 2.07f, 0}, {-1, 0, 0}, {0, 1, 0}, 0.01f},
      // Over the edge ahead: the walker goes down the side.
      {"outer corner", {block_box}, frame_at({-0.5f, 0.4f, 0}, {0, 1, 0}, {1, 0, 0}, 0.4f), 1.5f,
       {0.4f, -0.8f, 0}, {1, 0, 0}, {0, -1, 0}, 0.01f},
  };
  for (const walk_case& c : cases) {
    // The worlds share grid corners, so samples of the previous one must go first.
    surface_distance_cache_trim(true);
    box_world world(c.world);
    crawl_surface_frame f = c.start;
    surface_walk(f, c.distance, world.list(), false);
    expect_near(f.position, c.position, c.tolerance, c.name);
    expect_near(f.up, c.up, 0.05f, c.name);
    expect_near(f.forward, c.forward, 0.05f, c.name);
    // The walker ends at its height above the surface.
    EXPECT_NEAR(field_value(f.position, world.list()), c.start.body_height, 0.02f) << c.name;
  }
  // The longest walk, 2.0 in steps of 0.1, takes 20 of the 30 steps allowed.
  EXPECT_FALSE(surface_walk_went_wrong);
}

// At height 0.05 a step is 0.045, so 2.0 would need 45 steps and the walk stops at 30 x 0.045 =
// 1.35. All cases share one world, so cached samples can be reused between them.
TEST_F(SurfaceField, StepsAreBoundedByTheLevelAndAWalkByThirtySteps) {
  box_world world({floor_box});
  struct {
    float height, distance, reached;
    bool went_wrong;
  } cases[] = {
      {0.05f, 2.0f, 30 * 0.045f, true},  // 0.9 x 0.05 a step
      {0.4f, 2.0f, 2.0f, false},         // 0.1 a step: 20 steps
      {0.4f, 4.0f, 3.0f, true},          // 30 steps of 0.1
  };
  for (const auto& c : cases) {
    surface_walk_went_wrong = false;
    crawl_surface_frame f = frame_at({0, c.height, 0}, {0, 1, 0}, {1, 0, 0}, c.height);
    surface_walk(f, c.distance, world.list(), false);
    EXPECT_NEAR(f.position.x, c.reached, 0.005f) << c.height << " " << c.distance;
    EXPECT_EQ(surface_walk_went_wrong, c.went_wrong) << c.height << " " << c.distance;
  }
}

// The starting up and forward span the plane z = 0, so position and forward must keep z at 0 even
// while the walk turns up the wall.
TEST_F(SurfaceField, KeepingTheHeadingHoldsTheWalkToItsPlane) {
  box_world world({floor_box, far_wall_box});
  crawl_surface_frame f = frame_at({0.5f, 0.4f, 0}, {0, 1, 0}, {1, 0, 0}, 0.4f);
  surface_walk(f, 2.0f, world.list(), true);
  EXPECT_NEAR(f.position.z, 0.0f, 1e-3f);
  EXPECT_NEAR(f.forward.z, 0.0f, 1e-3f);
}

TEST_F(SurfaceField, WithoutAQueryTheWalkGathersAndFreesItsOwn) {
  // Static, since a lambda without captures can still reach these; that keeps the lambdas
  // convertible to plain function pointers.
  static box_world* world = nullptr;
  static int gathers = 0, frees = 0;
  static entity_base* excluded = nullptr;
  box_world floor({floor_box});
  world = &floor;
  // Statics outlive one run of the test, so the counts start over here.
  gathers = frees = 0;
  // The fixture's closest-point test stays in force beside the gather.
  als_game_source_services s = als_game_source();
  s.gather = [](const vector3d*, float radius, entity_base* exclude, uint32_t flags) {
    ++gathers;
    EXPECT_EQ(radius, 1.5f);
    EXPECT_EQ(flags, 0x30u);
    excluded = exclude;
    return const_cast<collision_object_list*>(world->list());
  };
  // Only clears the caller's pointer: the nodes belong to the box_world.
  s.list_free = [](collision_object_list** list) {
    ++frees;
    *list = nullptr;
  };
  scoped_install<als_game_source_services> installed{als_game_source, s};
  crawl_surface_frame f = frame_at({0, 0.4f, 0}, {0, 1, 0}, {1, 0, 0}, 0.4f);
  // The frame's own address serves as a recognisable owner; it is only compared, as there is no
  // entity behind it.
  f.owner = reinterpret_cast<entity_base*>(&f);
  surface_walk(f, 0.5f, nullptr, false);
  EXPECT_NEAR(f.position.x, 0.5f, 0.01f);
  // One gather serves the whole walk, not one per step.
  EXPECT_EQ(gathers, 1);
  EXPECT_EQ(frees, 1);
  EXPECT_EQ(excluded, f.owner);
}

TEST_F(SurfaceField, SetDirectionDropsTheNormalPart) {
  crawl_surface_frame f = frame_at({0, 0.4f, 0}, {0, 1, 0}, {1, 0, 0}, 0.4f);
  // Dropping the part along up leaves (0, 0, 2), which normalises to (0, 0, 1).
  surface_walker_set_direction(f, vector3d(0, 3, 2));
  expect_near(f.forward, vector3d(0, 0, 1), 1e-6f, "made tangent");
  // Only 0.00001 is left beside the normal, under the 0.0001 limit, so the forward set by the call
  // above must remain.
  surface_walker_set_direction(f, vector3d(0, 2, 0.00001f));
  expect_near(f.forward, vector3d(0, 0, 1), 1e-6f, "unchanged");
}

// A distinct grid corner for each index, 100 to a row along x: corner(150) is (5, 0.1, 0).
vector3d corner(int i) { return vector3d(0.1f * static_cast<float>(i % 100), 0.1f * static_cast<float>(i / 100), 0); }

// Visits the corners in rising order, which leaves corner(0) the least recently used.
void fill(int n, const collision_object_list* list) {
  for (int i = 0; i < n; ++i) surface_distance_corner(corner(i), list);
}

TEST_F(SurfaceField, TrimKeepsTheMostRecentlyUsed) {
  box_world world({floor_box});
  fill(1500, world.list());
  surface_distance_cache_trim(false);
  EXPECT_EQ(surface_distance_cache_size(), 1500u) << "1500 or fewer are left alone";

  // The first 1500 are hits that renew their order, so corner(0) is again the oldest when the
  // count reaches 1501.
  fill(1501, world.list());  // corner 1500 is new and the most recent
  surface_distance_cache_trim(false);
  EXPECT_EQ(surface_distance_cache_size(), 1500u);
  EXPECT_EQ(fixed_position_hash_find(corner(0)), nullptr) << "the least recently used goes";
  EXPECT_NE(fixed_position_hash_find(corner(1)), nullptr);
  EXPECT_NE(fixed_position_hash_find(corner(1500)), nullptr);

  // Use order, not insertion order: a refreshed old sample survives.
  surface_distance_corner(corner(1), world.list());
  // Brings the count back to 1501. With corner(1) just refreshed, corner(2) is the oldest and the
  // one to go.
  surface_distance_corner(corner(1501), world.list());
  surface_distance_cache_trim(false);
  EXPECT_NE(fixed_position_hash_find(corner(1)), nullptr);
  EXPECT_EQ(fixed_position_hash_find(corner(2)), nullptr);
  EXPECT_EQ(surface_distance_cache_instance().created, 0u) << "counters zeroed";

  surface_distance_cache_trim(true);
  EXPECT_EQ(surface_distance_cache_size(), 0u);
  EXPECT_EQ(fixed_position_hash_find(corner(1)), nullptr);
  surface_distance_cache& c = surface_distance_cache_instance();
  // In an empty circular list the sentinel points at itself.
  EXPECT_EQ(c.use_list.next, &c.use_list);
}

// The key rule of a lookup: the squared distance to the stored point below
// 1e-8, summed over all three axes.
TEST_F(SurfaceField, ALookupFindsTheSampleWithinTheKeyDistanceOfItsPoint) {
  box_world world({floor_box});
  surface_distance_cache& c = surface_distance_cache_instance();
  const vector3d at(0.3f, 0.2f, 0.1f);
  struct row {
    vector3d offset;
    bool same;
  };
  // Around the limit of 1e-8: 0.00009 squared is 8.1e-9 and matches, 0.00011 squared is 1.21e-8
  // and does not. Two axes of 0.00006 sum to 7.2e-9, three to 1.08e-8. The offsets are too small
  // to change the rounded grid point, so a miss comes from the distance and not from another
  // bucket.
  const row rows[] = {
      {{0.00009f, 0.0f, 0.0f}, true},          {{-0.00009f, 0.0f, 0.0f}, true},
      {{0.00011f, 0.0f, 0.0f}, false},         {{-0.00011f, 0.0f, 0.0f}, false},
      {{0.0f, -0.00011f, 0.0f}, false},        {{0.0f, 0.0f, 0.00011f}, false},
      {{0.00006f, 0.00006f, 0.0f}, true},      {{0.00006f, 0.0f, -0.00006f}, true},
      {{0.00006f, 0.00006f, 0.00006f}, false}, {{0.0f, 0.0f, 0.0f}, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.offset.x << " " << r.offset.y << " " << r.offset.z);
    surface_distance_cache_trim(true);
    surface_distance_corner(at, world.list());
    surface_distance_sample* stored = fixed_position_hash_find(at);
    ASSERT_NE(stored, nullptr);
    const vector3d q(at.x + r.offset.x, at.y + r.offset.y, at.z + r.offset.z);
    EXPECT_EQ(fixed_position_hash_find(q) == stored, r.same);
    surface_distance_corner(q, world.list());
    // The lookups above must not count as hits; a point outside the tolerance becomes a second
    // sample in the same bucket.
    EXPECT_EQ(c.hits, r.same ? 1u : 0u);
    EXPECT_EQ(surface_distance_cache_size(), r.same ? 1u : 2u);
  }
}

TEST_F(SurfaceField, RemoveMatchesWithinTheKeyTolerance) {
  box_world world({floor_box});
  surface_distance_cache& c = surface_distance_cache_instance();
  surface_distance_corner(vector3d(0.3f, 0.2f, 0.1f), world.list());
  EXPECT_FALSE(tlFixedHash::remove(c, vector3d(0.4f, 0.2f, 0.1f), nullptr));
  EXPECT_NE(fixed_position_hash_find(vector3d(0.3f, 0.2f, 0.1f)), nullptr) << "a miss changes nothing";

  surface_distance_sample* expected = fixed_position_hash_find(vector3d(0.3f, 0.2f, 0.1f));
  surface_distance_sample* out = nullptr;
  // Asserted, because out is dereferenced below. The removed sample is still on the use list, so
  // it has to return to its bucket before the fixture trims.
  ASSERT_TRUE(tlFixedHash::remove(c, vector3d(0.30001f, 0.2f, 0.1f), &out));
  EXPECT_EQ(out, expected) << "handed to the caller";
  EXPECT_EQ(fixed_position_hash_find(vector3d(0.3f, 0.2f, 0.1f)), nullptr);
  // Back into its bucket, so the use list and the hash agree again.
  const uint32_t b = tlFixedHash::compute_hash(out->position, 2048);
  out->chain_next = c.buckets[b];
  c.buckets[b] = out;
  EXPECT_TRUE(tlFixedHash::remove(c, vector3d(0.3f, 0.19999f, 0.1f), &out));
  // The bucket is still b: it follows from the sample's stored position, not from the nearby point
  // used to find it.
  out->chain_next = c.buckets[b];
  c.buckets[b] = out;
}

TEST_F(SurfaceField, AnExhaustedPoolGivesTheFreshValueUncached) {
  box_world world({floor_box});
  // 10 x 1024 = 10240 samples, far above the 1500 kept, which is possible because nothing trims
  // during the fill.
  const int capacity = static_cast<int>(surface_distance_pool_block_limit * 1024);
  fill(capacity, world.list());
  EXPECT_EQ(surface_distance_cache_size(), static_cast<uint32_t>(capacity));
  // Off the corners that fill visits, which have x from 0 up and z = 0, so it cannot be a hit.
  const vector3d extra(-5.0f, 0.7f, -5.0f);
  EXPECT_NEAR(surface_distance_corner(extra, world.list()), 0.7f, 1e-5f);
  EXPECT_EQ(fixed_position_hash_find(extra), nullptr);
  EXPECT_EQ(surface_distance_cache_size(), static_cast<uint32_t>(capacity));
  // Emptied, the pool serves again.
  surface_distance_cache_trim(true);
  surface_distance_corner(extra, world.list());
  EXPECT_NE(fixed_position_hash_find(extra), nullptr);
}

}  // namespace
