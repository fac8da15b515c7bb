/*
 * Runs entity_sphere_regions_update against a made-up two-district world and checks which regions
 * each entity ends up in. The fixture installs two_districts as the region answer, and move()
 * takes one entity through a frame's steps. The cases cover a change of district, leaving both
 * districts, and the two ways an entity keeps its regions: manual regions and a negative answer.
 */
#include "render/world/entity_sphere_region_job_type.h"

#include <gtest/gtest.h>

#include "entity/frame/moved_entity_list.h"
#include "entity/model/entity_test_support.h"

namespace {

region west, east;

// West of x = 100 is one district, east of it the other; nothing beyond 500.
int32_t two_districts(const vector3d& centre, float, region** out, uint32_t max) {
  // Zero is a real answer, unlike -1: the update then sets an empty list and the entity leaves its
  // regions.
  if (max == 0 || centre.x > 500.0f) return 0;
  out[0] = centre.x < 100.0f ? &west : &east;
  return 1;
}

class entity_sphere_regions_test : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    // Both regions are globals, so they are made new here; members left by an earlier test would
    // upset the counts.
    west = region{};
    east = region{};
    entity_sphere_region_services s = {};
    s.regions_for_sphere = two_districts;
    entity_sphere_regions.install(s);
  }
  void TearDown() override {
    entity_sphere_regions.reset();
    world_fixture::TearDown();
  }
  void move(entity& e, float x) {
    e.set_abs_position(vector3d(x, 0, 0));
    // The update reads only the moved list, so the mark has to come before it.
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
  EXPECT_EQ(crowd[0].region_count, 0u);
  EXPECT_TRUE(east.members.empty());
}

TEST_F(entity_sphere_regions_test, entities_with_manual_regions_and_a_world_without_a_table_keep_theirs) {
  entity placed, other;
  placed.set_region(&east);
  // At x = 20 the table answers west, so staying in east shows the entity was passed over.
  move(placed, 20.0f);
  ASSERT_EQ(placed.region_count, 1u);
  EXPECT_EQ(placed.regions[0], &east);

  entity_test::add_entity(&east, &other);
  entity_sphere_region_services none = {};
  // With -1 the update never calls set_regions; an answer of 0 would have emptied the list.
  none.regions_for_sphere = [](const vector3d&, float, region**, uint32_t) -> int32_t { return -1; };
  entity_sphere_regions.install(none);
  move(other, 20.0f);
  ASSERT_EQ(other.region_count, 1u);
  EXPECT_EQ(other.regions[0], &east);
}

}  // namespace
