/*
 * Checks how an entity's bounding sphere turns into the list of regions it is filed in, both
 * through the per-frame run and through the direct call for one entity. The world's answers are
 * replaced by small functions installed in region_records, which hand out districts held at
 * namespace scope. The fixture installs the two-district map before each of its tests and resets
 * the services afterwards, so a test may install its own answers midway. Batch splitting is
 * checked separately, without a world.
 */
#include "render/city/entity_sphere_region_job_type.h"
#include "physics/collision/static_world/region_lists.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "entity/frame/moved_entity_list.h"
#include "entity/model/entity_test_support.h"

namespace {

test_district west, east;

// West of x = 100 is one district, east of it the other; nothing beyond 500.
int32_t two_districts(const vector3d& centre, float, region** out, uint32_t max) {
  // Zero means the sphere touches no region, which still empties the entity's list; only a
  // negative count leaves the list alone.
  if (max == 0 || centre.x > 500.0f) return 0;
  out[0] = centre.x < 100.0f ? &west : &east;
  return 1;
}

class entity_sphere_regions_test : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    west = test_district{};
    east = test_district{};
    // Starts from a copy of the installed services, so only the sphere query changes.
    region_record_services s = region_records();
    s.regions_for_sphere = two_districts;
    region_records.install(s);
  }
  void TearDown() override {
    region_records.reset();
    world_fixture::TearDown();
  }
  void move(entity& e, float x) {
    e.set_abs_position(vector3d(x, 0, 0));
    // The run reads the moved list, so the entity must be marked before the update.
    entity_mark_moved(e.handle);
    entity_sphere_regions_update(0.016f);
    moved_entity_list_process();
  }
};

TEST_F(entity_sphere_regions_test, moved_entities_follow_the_district_under_them) {
  // More entities than one job takes, so several jobs share the work.
  entity crowd[45];
  for (entity& e : crowd) move(e, 20.0f);
  for (entity& e : crowd) {
    ASSERT_EQ(e.region_count, 1u);
    EXPECT_EQ(e.regions[0], &west);
  }
  EXPECT_EQ(west.members.size(), 45u);

  move(crowd[0], 300.0f);
  ASSERT_EQ(crowd[0].region_count, 1u);
  EXPECT_EQ(crowd[0].regions[0], &east);
  EXPECT_EQ(west.members.size(), 44u);

  // Off the map: in no district.
  move(crowd[0], 900.0f);
  // Zero regions found still counts as an answer, so set_regions runs with an empty set and takes
  // the entity out of east.
  EXPECT_EQ(crowd[0].region_count, 0u);
  EXPECT_TRUE(east.members.empty());
}

TEST_F(entity_sphere_regions_test, entities_with_manual_regions_and_a_world_without_a_table_keep_theirs) {
  entity placed, other;
  placed.set_region(&east);
  // x = 20 lies in west, yet east stays: the run skips entities flagged as having manual regions.
  move(placed, 20.0f);
  ASSERT_EQ(placed.region_count, 1u);
  EXPECT_EQ(placed.regions[0], &east);

  entity_test::add_entity(&east, &other);
  region_record_services none = region_records();
  // A negative count makes gather_regions return false, so set_regions is not called for this
  // entity.
  none.regions_for_sphere = [](const vector3d&, float, region**, uint32_t) -> int32_t { return -1; };
  region_records.install(none);
  move(other, 20.0f);
  ASSERT_EQ(other.region_count, 1u);
  EXPECT_EQ(other.regions[0], &east);
}

TEST(entity_region_batches_test, runs_go_out_in_batches_of_twenty) {
  struct row {
    uint32_t count;
    std::vector<std::pair<uint32_t, uint32_t>> batches;
  };
  // 45 gives two full batches and a tail of 5; 40 ends exactly on a batch, so no empty tail
  // follows.
  const row rows[] = {
      {45, {{0, 20}, {20, 20}, {40, 5}}},
      {40, {{0, 20}, {20, 20}}},
      {5, {{0, 5}}},
      {0, {}},
  };
  for (const row& r : rows) {
    entity_region_batch out[8];
    const uint32_t n = entity_region_batches(r.count, out, 8);
    ASSERT_EQ(n, r.batches.size()) << r.count;
    for (uint32_t i = 0; i < n; ++i) {
      EXPECT_EQ(out[i].first, r.batches[i].first) << r.count;
      EXPECT_EQ(out[i].count, r.batches[i].second) << r.count;
    }
  }
}

// Many regions under one sphere, some of them twice: the entity's list takes
// the distinct ones, its home region first.
test_district many[20];
int32_t overlapping(const vector3d&, float, region** out, uint32_t max) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < 20 && n < max; ++i) out[n++] = &many[i % 4];
  return static_cast<int32_t>(n);
}

TEST_F(entity_sphere_regions_test, the_home_region_comes_first_and_each_region_once) {
  region_record_services s = region_records();
  s.regions_for_sphere = overlapping;
  s.region_at_index = [](uint32_t index) -> region* { return index < 20 ? &many[index] : nullptr; };
  region_records.install(s);
  entity e;
  e.home_region_index = 9;
  ASSERT_TRUE(entity_update_regions(&e));
  // The query fills 15 slots by cycling through many[0] to many[3]; with the repeats dropped, home
  // region 9 plus those four makes 5.
  ASSERT_EQ(e.region_count, 5u);
  EXPECT_EQ(e.regions[0], &many[9]);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(e.regions[i + 1], &many[i]);

  // A sphere in no region and no home region: an empty list.
  entity lone;
  s.regions_for_sphere = [](const vector3d&, float, region**, uint32_t) -> int32_t { return 0; };
  region_records.install(s);
  ASSERT_TRUE(entity_update_regions(&lone));
  EXPECT_EQ(lone.region_count, 0u);
}

TEST_F(entity_sphere_regions_test, an_entity_without_collision_geometry_uses_its_visual_sphere) {
  struct ball : entity {
    float get_visual_radius() override { return 3.0f; }
    void get_visual_centre(vector3d& out) override { out = vector3d(1, 2, 3); }
  } b;
  vector3d centre;
  float radius;
  entity_bounding_sphere(&b, centre, radius);
  EXPECT_FLOAT_EQ(centre.x, 1.0f);
  EXPECT_FLOAT_EQ(centre.y, 2.0f);
  EXPECT_FLOAT_EQ(centre.z, 3.0f);
  // Without collision geometry the visual radius is passed through as it is, without the 0.0001
  // margin added to a merged sphere.
  EXPECT_FLOAT_EQ(radius, 3.0f);
}

}  // namespace
