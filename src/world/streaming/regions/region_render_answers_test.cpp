/*
 * Checks the renderer's answers against region tables built from small generated grids.
 * Constructing a region_table installs the services and the fixture registers it as the world's,
 * so region_records() then answers over that table.
 */
#include "world/streaming/regions/region_render_answers.h"

#include <gtest/gtest.h>

#include <vector>

#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "entity/model/services/entity_world_services.h"
#include "fixtures/city/districts/district_graph_writer.h"
#include "physics/collision/subdivision/box_leaf.h"
#include "physics/collision/static_world/ground_polygon.h"
#include "render/city/entity_sphere_region_job_type.h"
#include "render/city/visibility/entity_visibility.h"
#include "physics/collision/static_world/region_lists.h"
#include "world/streaming/regions/district_graph.h"
#include "world/streaming/regions/region.h"

namespace {

struct world_table {
  explicit world_table(const district_graph_writer& w) : table(read(w)) { set_world_region_table(&table); }
  ~world_table() { set_world_region_table(nullptr); }
  // Static because it runs in the constructor's initializer list, before the table member exists.
  static district_graph read(const district_graph_writer& w) {
    std::vector<uint8_t> bytes = w.build();
    district_graph g;
    EXPECT_TRUE(district_graph_read(bytes.data(), static_cast<uint32_t>(bytes.size()), g, "test"));
    return g;
  }
  // Held by value: the destructor's body unregisters it before the member itself is destroyed.
  region_table table;
};

struct counting_visitor : subdivision_visitor {
  uint32_t visit(void*) override {
    ++count;
    return 0;
  }
  uint32_t count = 0;
};

TEST(RegionRenderAnswers, TheRendererReadsTheWorldsRegionsThroughThem) {
  world_table w(district_grid(3, 3, 100, 40, "d"));
  const region_table& t = w.table;
  // Place 4 is row 1, column 1 of the 3 by 3 grid: with cells of 100 it spans 100 to 200 in x and
  // z and has a neighbour on each of its four sides.
  region* centre = t.regions[4];
  const region_record_services& s = region_records();

  EXPECT_EQ(s.visibility_stamp(centre), &centre->visibility_stamp);
  EXPECT_FALSE(s.is_loaded(centre));
  EXPECT_EQ(s.render_data(centre), nullptr);  // nothing bound while not loaded
  EXPECT_EQ(s.static_leaf_tree(centre), nullptr);
  EXPECT_EQ(s.region_map(), t.static_region_list);

  // The bounds leaf is the region's box.
  vector3d lo, hi;
  leaf_node_get_world_aabb(s.bounds_leaf(centre), lo, hi);
  EXPECT_FLOAT_EQ(lo.x, 100.0f);
  EXPECT_FLOAT_EQ(hi.z, 200.0f);

  // Connections are indices into the world's table.
  ASSERT_EQ(s.connection_count(centre), 4u);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(s.connected_region(centre, i), t.regions[centre->connections[i]]);
  // One past the last connection, as 9 below is one past the last of nine regions.
  EXPECT_EQ(s.connected_region(centre, 4), nullptr);
  EXPECT_EQ(region_records().region_at_index(8), t.regions[8]);
  EXPECT_EQ(region_records().region_at_index(9), nullptr);

  EXPECT_EQ(s.district_for_point(vector3d(150, 10, 150)), centre);
  EXPECT_EQ(s.entity_lock(centre), &centre->lock);

  // The entity model marks visibility against the entity pass's counter.
  entity_visible_frame_advance();
  EXPECT_EQ(entity_regions().render_frame_number(), entity_visible_frame());
}

TEST(RegionRenderAnswers, EntitiesOfARegionAreOfferedToTheVisitor) {
  world_table w(district_grid(2, 1, 100, 40, "e"));
  region* r = w.table.regions[0];
  entity a, b;
  // Put straight into the district's own set, not through add_entity, so they are met by the walk
  // over r->entities that serves a district without a proximity set.
  r->entities.insert(&a);
  r->entities.insert(&b);
  ground_polygon polygon{};
  // One point is enough: that walk asks no more of the polygon than that it is not empty.
  ground_polygon_add(polygon, 0, 0);
  counting_visitor v;
  region_records().visit_entities_in_polygon(r, polygon, v);
  EXPECT_EQ(v.count, 2u);
  // An empty polygon covers nothing.
  ground_polygon empty{};
  region_records().visit_entities_in_polygon(r, empty, v);
  EXPECT_EQ(v.count, 2u);
  // a and b are destroyed before the table, so their pointers are taken out of the district first.
  r->entities.clear();
}

}  // namespace
