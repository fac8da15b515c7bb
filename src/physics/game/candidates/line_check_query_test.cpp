#include <gtest/gtest.h>

#include <limits>

#include "physics/collision/queries/query_test_support.h"
#include "physics/collision/static_world/region_lists.h"
#include "physics/game/candidates/convex_tests.h"

namespace {

class line_check_run_query_test : public query_test::query_fixture {};

// A hit names what it hit in the output for its kind and leaves the other
// untouched; the region output names the district that holds the hit point.
TEST_F(line_check_run_query_test, EachHitFillsTheOutputOfItsKind) {
  query_test::accept_entities entities;
  query_test::accept_statics statics;
  const size_t centre = city->centre_region();
  const city_building& b = city->building(centre, 0);
  entity_base* const untouched_entity = reinterpret_cast<entity_base*>(0x1234);
  void* const untouched = reinterpret_cast<void*>(0x5678);

  vector3d point(9, 9, 9), normal(9, 9, 9);
  entity_base* hit_entity = untouched_entity;
  void* static_hit = untouched;
  void* region = untouched;
  ASSERT_TRUE(line_check_run_query(vector3d(b.centre[0], 60, b.centre[2]), vector3d(b.centre[0], -1, b.centre[2]),
                                   &entities, &statics, point, normal, &region, &hit_entity, &static_hit));
  EXPECT_FLOAT_EQ(point.y, 2 * b.centre[1]);
  EXPECT_FLOAT_EQ(normal.y, 1.0f);
  EXPECT_EQ(static_hit, city->leaf(centre, 0));
  EXPECT_EQ(hit_entity, untouched_entity) << "a static hit leaves the entity output";
  EXPECT_EQ(region, region_bounds_table[centre].region);

  // Down through the mesh actor onto nothing else (it stands above the roofs).
  const vector3d m = query_test::stand_ins::street_spot(*city, 0, -30);
  static_hit = untouched;
  ASSERT_TRUE(line_check_run_query(vector3d(m.x, m.y + 5, m.z), vector3d(m.x, m.y + 0.5f, m.z), &entities, &statics,
                                   point, normal, nullptr, &hit_entity, &static_hit));
  EXPECT_EQ(hit_entity, ents->mesh_actor);
  EXPECT_EQ(static_hit, untouched) << "an entity hit leaves the static output";
  EXPECT_FLOAT_EQ(point.y, m.y + 1);

  // A miss touches neither point nor normal, and names no region.
  point = normal = vector3d(9, 9, 9);
  region = untouched;
  EXPECT_FALSE(line_check_run_query(vector3d(m.x, m.y + 5, m.z), vector3d(m.x, m.y + 2, m.z), &entities, &statics,
                                    point, normal, &region));
  EXPECT_FLOAT_EQ(point.x, 9);
  EXPECT_FLOAT_EQ(normal.x, 9);
  EXPECT_EQ(region, nullptr);
}

TEST_F(line_check_run_query_test, ASegmentWithANonFiniteEndHitsNothing) {
  query_test::accept_entities entities;
  query_test::accept_statics statics;
  const float inf = std::numeric_limits<float>::infinity();
  const vector3d m = query_test::stand_ins::street_spot(*city, 0, -30);
  vector3d point(9, 9, 9), normal(9, 9, 9);
  for (const vector3d& end : {vector3d(m.x, -inf, m.z), vector3d(m.x, std::nanf(""), m.z)}) {
    EXPECT_FALSE(line_check_run_query(vector3d(m.x, m.y + 5, m.z), end, &entities, &statics, point, normal));
    EXPECT_FLOAT_EQ(point.x, 9);
  }
}

}  // namespace
