/*
 * Exercises region tables end to end. Small district graphs are written to bytes, read back and
 * turned into regions, which are then searched by name, id and point, given district info, filled
 * with entities and unloaded. Later tests take the graph, the info and the traffic light data from
 * a pack made current by a resource scope. Much of the state is global, such as the world table,
 * the live region count, the glass house and the hero's nearby regions. The tests therefore
 * compare counts with a value taken beforehand, or put the global back before the object behind it
 * goes out of scope.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <memory>

#include "core/strings/string_hash.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "entity/model/services/entity_world_services.h"
#include "fixtures/city/city_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/city/districts/district_graph_writer.h"
#include "fixtures/city/districts/district_info_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "physics/collision/entities/proximity/proximity_sets.h"
#include "physics/collision/static_world/region_graph.h"
#include "physics/collision/static_world/region_lists.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"
#include "world/objects/city_shape/glass_house.h"
#include "world/streaming/district_entry.h"
#include "world/streaming/regions/district_graph.h"
#include "world/streaming/regions/district_info.h"
#include "world/streaming/regions/region.h"
#include "entity/scene_entity_container.h"

namespace {

uint32_t h(const char* name) { return compute_string_hash(name); }

// Sends the graph through its byte image, so every table here is built from what the reader
// accepts, not from the writer's own structures. A failed read is recorded but does not stop the
// test, and g is returned as the reader left it.
district_graph read(const district_graph_writer& w) {
  std::vector<uint8_t> bytes = w.build();
  district_graph g;
  EXPECT_TRUE(district_graph_read(bytes.data(), static_cast<uint32_t>(bytes.size()), g, "test"));
  return g;
}

// A table that is also the world's while it lives.
struct world_table {
  // Registers the address of its own member, so the object must stay where it was built.
  explicit world_table(const district_graph_writer& w) : table(read(w)) { set_world_region_table(&table); }
  // Clears the world table instead of restoring an earlier one, so two of these must not overlap
  // in one test.
  ~world_table() { set_world_region_table(nullptr); }
  region_table table;
};

// Exact float comparison is right here: the position is a marker that is assigned, not calculated,
// and all three components must carry it.
bool invalid(const vector3d& v) {
  return v.x == region_unknown_position && v.y == region_unknown_position && v.z == region_unknown_position;
}

TEST(RegionTable, BuildsEachDistrictFromItsNode) {
  // Nodes run along x first, so index = x + 3 * z: node 4 is d_1_1 and node 5 is d_2_1. With cells
  // of 100 and a height of 40, node 4 is centred at (150, 20, 150).
  district_graph_writer w = district_grid(3, 3, 100, 40, "d");
  w.nodes[4].flag_byte = district_graph_locked;
  w.nodes[5].flag_byte = district_graph_own_position;
  w.nodes[5].position[0] = 7;
  // Other live regions may exist already, so the test checks the change in the count and not its
  // absolute value.
  const uint32_t before = region_live_count();
  {
    region_table t(read(w));
    EXPECT_EQ(region_live_count(), before + 9);
    ASSERT_EQ(t.region_count, 9);
    const region* r = t.regions[4];
    EXPECT_STREQ(r->name.c_str(), "d_1_1");
    EXPECT_EQ(r->index, 4);
    // The single locked flag of the graph node sets two region flags: the lock itself and the mark
    // of a lockable inner district.
    EXPECT_EQ(r->flags, region_flag_locked | region_flag_lockable_inner);
    EXPECT_EQ(r->box[0], 5);  // axis-aligned
    EXPECT_EQ(r->centre.x, 150.0f);
    EXPECT_EQ(r->centre.y, 20.0f);
    EXPECT_EQ(r->reference_point.z, 150.0f);  // the centre
    EXPECT_EQ(r->ground_height, 0.0f);
    // The middle cell of the grid is joined to its four side neighbours; the diagonal cells are
    // not connections.
    EXPECT_EQ(r->connections.size(), 4u);
    EXPECT_EQ(t.regions[5]->reference_point.x, 7.0f);  // keeps its own position
    EXPECT_EQ(region_table_find(&t, h("d_2_1")), t.regions[5]);
    EXPECT_EQ(region_table_find(&t, h("nowhere")), nullptr);
    // The region searches know each district's pathfinding node by its name.
    EXPECT_EQ(region_records().pathfinding_name(t.regions[5]), h("d_2_1"));
    EXPECT_EQ(region_records().pathfinding_name(t.regions[0]), h("d_0_0"));
    EXPECT_TRUE(invalid(t.last_viewpoint));
    EXPECT_NE(t.static_region_list, nullptr);
    std::vector<region*> found;
    t.collect_districts_at_point(vector3d(150, 10, 150), found);
    EXPECT_EQ(found, std::vector<region*>{t.regions[4]});
    // Box faces count as inside, so districts 0, 1, 3 and 4 all hold this point. The vector still
    // contains district 4 from the call before, and it must not be counted twice.
    t.collect_districts_at_point(vector3d(100, 10, 100), found);  // four districts share the corner
    EXPECT_EQ(found.size(), 4u);
  }
  // The table owns its regions: destroying it brings the live count back to where it started.
  EXPECT_EQ(region_live_count(), before);
}

TEST(RegionTable, AnOrientedDistrictIsFoundByItsBoundsButVisitedByItsBox) {
  district_graph_writer w;
  // Three half axes followed by the centre (50, 20, 50). The reach in x is |10| + |0| + |-10| =
  // 20, which gives the bounds 30 to 70.
  const float diamond[12] = {10, 0, 10, 0, 20, 0, -10, 0, 10, 50, 20, 50};  // bounds 30..70 in x and z
  w.add_oriented("diamond", diamond);
  w.add_box("square", 50, 20, 50, 100, 20, 100);
  w.add_box("other", 500, 20, 500, 10, 20, 10);
  world_table wt(w);
  region* diamond_region = wt.table.regions[0];
  region* square = wt.table.regions[1];
  // Lies within the diamond's bounds but outside the turned box: the offset (-18, -10, -18)
  // projected on the axis (10, 0, 10) is -360 / 200 = -1.8, beyond the limit of -1. The square
  // spans -50 to 150 and holds the point.
  const vector3d outside_box(32, 10, 32);
  EXPECT_EQ(find_district_for_point(outside_box, nullptr), diamond_region);
  EXPECT_EQ(find_district_for_point(outside_box, square), square);  // the hint holds it
  // A hint that does not hold the point is ignored, and the search gives the same answer as with
  // no hint.
  EXPECT_EQ(find_district_for_point(outside_box, wt.table.regions[2]), diamond_region);
  EXPECT_EQ(find_district_for_point(vector3d(1000, 10, 1000), nullptr), nullptr);
  region_list15 list{};
  wt.table.visit_regions_at(outside_box, list);
  ASSERT_EQ(list.count, 1);
  EXPECT_EQ(list.regions[0], square);
  // Both boxes hold the centre, so two entries join the one already there: 1 + 2 = 3, with the
  // square listed twice. A caller that wants a fresh answer must start with an empty list.
  wt.table.visit_regions_at(vector3d(50, 10, 50), list);  // appended
  EXPECT_EQ(list.count, 3);
}

TEST(RegionTable, TheInnermostDistrictIsTheHighestCandidate) {
  district_graph_writer w;
  w.add_box("ground", 50, 10, 50, 50, 10, 50);
  w.add_box("low", 50, 20, 50, 20, 10, 20, district_graph_locked);
  // Spans y 10 to 50, while the low box spans 10 to 30. Both start at the same height, so the
  // bottom face cannot decide which is higher. The point at y 15 lies in all three boxes.
  w.add_box("high", 50, 30, 50, 10, 20, 10, district_graph_locked);
  world_table wt(w);
  region* ground = wt.table.regions[0];
  region* low = wt.table.regions[1];
  region* high = wt.table.regions[2];
  struct innermost_case {
    const char* what;
    uint32_t low_flags, high_flags;
    bool include_locked;
    region* expected;
  } cases[] = {
      {"locked included", 0x81, 0x81, true, high},
      {"locked skipped", 0x81, 0x81, false, ground},  // no candidate: the first found
      {"forced counts", 0x81, 0x81 | region_flag_forced, false, high},
      {"unlocked low", 0x80, 0x81, false, low},
      {"no candidates", 0, 0, true, ground},
  };
  for (const innermost_case& c : cases) {
    // Both flag words are overwritten for each case, so no case depends on the one before it.
    low->flags = c.low_flags;
    high->flags = c.high_flags;
    EXPECT_EQ(find_innermost_district_for_point(vector3d(50, 15, 50), c.include_locked), c.expected) << c.what;
  }
  // The low box ends at 70 and the high one at 60, so ground alone holds this point. It is
  // returned although it is not a lockable inner district.
  EXPECT_EQ(find_innermost_district_for_point(vector3d(90, 15, 90), false), ground);  // only one
  EXPECT_EQ(find_innermost_district_for_point(vector3d(500, 15, 90), false), nullptr);
}

TEST(RegionTable, TheDistrictIndexMovesALateFindToTheFront) {
  region_table t(read(district_grid(4, 4, 10, 10, "d")));
  // The ids must be set before the first lookup, because that lookup builds the index from the ids
  // the regions hold at that moment.
  for (region* r : t.regions) r->district_id = 1000 + r->index;
  // A find this near the front leaves the order alone, as the next check shows.
  EXPECT_EQ(t.find_by_district_id(1000 + 5), t.regions[5]);
  EXPECT_EQ(std::vector<uint32_t>(t.index_ids.begin(), t.index_ids.begin() + 12),
            (std::vector<uint32_t>{1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011}));
  // Id 1013 sits at position 13. It ends up at the front, entries 0 to 9 each move back by one,
  // and id 1010, which stood at position 10, lands in position 13. Repeated lookups of the same id
  // are then short.
  EXPECT_EQ(t.find_by_district_id(1000 + 13), t.regions[13]);
  // Entry 10 went to the front and was swapped with the found entry.
  EXPECT_EQ(std::vector<uint32_t>(t.index_ids.begin(), t.index_ids.begin() + 14),
            (std::vector<uint32_t>{1013, 1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1011, 1012,
                                   1010}));
  // Ids and regions are kept in two parallel arrays, so each move has to be made in both or an id
  // would lead to the wrong region.
  for (size_t i = 0; i < t.index_ids.size(); ++i) EXPECT_EQ(t.index_regions[i]->district_id, t.index_ids[i]);
  EXPECT_EQ(t.find_by_district_id(77), nullptr);
}

TEST(RegionTable, GraphFaultsAreRefusedWithAReport) {
  district_graph_writer w;
  w.add_box("same", 0, 0, 0, 1, 1, 1);
  w.add_box("same", 10, 0, 0, 1, 1, 1);
  w.add_box("third", 20, 0, 0, 1, 1, 1);
  // The low half of 0x10001 is 1, so that entry becomes neighbour 1, while 3 is dropped with a
  // report and 0 is kept.
  w.nodes[2].connections = {0, 3, 0x10001};  // 3 is out of range; only the low 16 bits count
  // The capture has to exist before the table is built, since the report is made during
  // construction.
  debug_capture capture;
  region_table t(read(w));
  // Both districts called "same" stay in the table with their own indices, and only the lookup by
  // name is limited to the first. That is why "third" is still region 2.
  EXPECT_EQ(region_table_find(&t, h("same")), t.regions[0]);  // the first keeps the name
  EXPECT_EQ(t.regions[2]->connections, (std::vector<uint16_t>{0, 1}));
  EXPECT_TRUE(capture.contains("names neighbour 3 of 3"));
}

TEST(RegionTable, NoMoreThanEightHundredRegions) {
  const uint32_t before = region_live_count();
  // The limit applies to all live regions together, not to each table, so regions that are already
  // alive reduce what this table may keep. With none alive, 800 are kept and 812 - 800 = 12 are
  // left out.
  const uint32_t kept = region_table_capacity - before;
  debug_capture capture;
  {
    region_table t(read(district_grid(28, 29, 10, 10, "d")));  // 812 districts
    EXPECT_EQ(region_live_count(), region_table_capacity);
    EXPECT_EQ(t.region_count, static_cast<int32_t>(kept));
    EXPECT_TRUE(capture.contains((std::to_string(812 - kept) + " are left out").c_str()));
    // Neighbours beyond the table are dropped, reported.
    EXPECT_TRUE(capture.contains("names neighbour"));
    EXPECT_FALSE(capture.contains("is full"));  // the map of 800 fits its block
    std::vector<region*> found;
    // A district close to the end of those kept shows that the region map covers the table up to
    // its limit. Its centre is away from any shared face, so exactly one district is found.
    const region* target = t.regions[kept - 30];
    t.collect_districts_at_point(target->centre, found);
    EXPECT_EQ(found, std::vector<region*>{t.regions[kept - 30]});
    // The first table has used up the whole allowance, so this one is built empty instead of
    // failing.
    region_table second(read(district_grid(2, 1, 10, 10, "e")));
    EXPECT_EQ(second.region_count, 0);
  }
  EXPECT_EQ(region_live_count(), before);
}

TEST(RegionTable, DistrictInfoSetsHeightsFlagsAndIds) {
  region_table t(read(district_grid(2, 1, 10, 10, "d")));
  // Any value other than the unknown position will do: it makes the reset by apply_district_info
  // visible at the end.
  t.last_viewpoint = vector3d(1, 2, 3);
  EXPECT_EQ(t.find_by_district_id(0), t.regions[0]);  // an index built before the info
  // Bit 2 becomes the lockable inner flag, and 4, 8 and 0x10 set their own info flags. The
  // streamable flag comes from having an entry at all, as both districts get it with different
  // bits. The entry that matches no district is reported and the others are still applied.
  std::vector<district_info_desc> descs = {
      {"d_0_0", 3.4028235e38f, 2 | 4, 11}, {"d_1_0", -4.5f, 8 | 0x10, 12}, {"missing", 1.0f, 0, 0}};
  std::vector<uint8_t> bytes = district_info_image(descs);
  std::vector<district_info_entry> entries;
  ASSERT_TRUE(district_info_read(bytes.data(), static_cast<uint32_t>(bytes.size()), entries, "info"));
  debug_capture capture;
  t.apply_district_info(entries.data(), static_cast<uint32_t>(entries.size()));
  const region* a = t.regions[0];
  const region* b = t.regions[1];
  EXPECT_EQ(a->ground_height, 0.0f);  // FLT_MAX keeps the box's
  EXPECT_EQ(a->flags, region_flag_lockable_inner | region_flag_streamable | region_flag_info_4);
  // Applying the info replaces the district id with the hash of the district's name; the last word
  // of the entry is kept separately.
  EXPECT_EQ(a->district_id, h("d_0_0"));
  EXPECT_EQ(a->district_info_word, 11u);
  EXPECT_EQ(b->ground_height, -4.5f);
  EXPECT_EQ(b->flags, region_flag_streamable | region_flag_info_8 | region_flag_info_0x10);
  EXPECT_TRUE(capture.contains("no district is named missing"));
  EXPECT_TRUE(invalid(t.last_viewpoint));
  // The index built earlier holds the old ids, so this find succeeds only if applying the info
  // caused the index to be built anew.
  EXPECT_EQ(t.find_by_district_id(h("d_1_0")), b);
}

TEST(RegionTable, DistrictInfoThatDoesNotFitIsRefused) {
  std::vector<uint8_t> bytes = district_info_image({{"a"}, {"b"}});
  std::vector<district_info_entry> entries;
  debug_capture capture;
  // Cuts the image at each multiple of four bytes. The read must fail until the 64 bytes ahead of
  // the entries and both whole entries are present.
  for (uint32_t size = 0; size < bytes.size(); size += 4) {
    // Only the padding past the last entry may go.
    bool ok = district_info_read(bytes.data(), size, entries, "cut");
    EXPECT_EQ(ok, size >= 64 + 2 * sizeof(district_info_entry)) << size;
  }
  bytes[24] = 0xFF;  // a count that runs past the block
  EXPECT_FALSE(district_info_read(bytes.data(), static_cast<uint32_t>(bytes.size()), entries, "count"));
  // The vector has been used for all the reads above, so a refused read must leave it empty and
  // not with entries from an earlier one.
  EXPECT_TRUE(entries.empty());
}

// ---- filing entities ----

class light : public entity {
 public:
  light() : entity(string_hash("light"), 0) {}
  // This answer is what puts an entity in the region's light_sources as well as in its ordinary
  // entity list.
  bool is_light_source() const override { return true; }
};

class filing : public ::testing::Test {
 protected:
  // The handle table has to exist before a test makes its first entity. Entities owned by the test
  // body are destroyed when the body ends, before TearDown frees the table.
  void SetUp() override { entity_handle_table_init(); }
  void TearDown() override {
    entity_world.reset();
    entity_regions.reset();
    scene_entity_world.reset();
    entity_handle_table_free();
  }
};

TEST_F(filing, AnEntityIsFiledOnceAndALightTakesTheFirstFreeSlot) {
  region_table t(read(district_grid(2, 1, 10, 10, "d")));
  region* r = t.regions[0];
  r->flags |= region_flag_lockable_inner;
  {
    // The entities live in an inner block, so they are destroyed while the table and the regions
    // they point to still exist.
    auto plain = std::make_unique<entity>(string_hash("plain"), 0);
    auto a = std::make_unique<light>();
    auto b = std::make_unique<light>();
    auto c = std::make_unique<light>();
    // Through the entity model's services, as the entity code files them.
    entity_regions().region_add_entity(r, plain.get());
    // Filing again changes neither side of the link: the region lists the entity once and the
    // entity counts one region.
    entity_regions().region_add_entity(r, plain.get());
    EXPECT_EQ(r->entities.size(), 1u);
    EXPECT_EQ(plain->region_count, 1u);
    entity_regions().region_add_entity(t.regions[1], plain.get());
    EXPECT_EQ(plain->regions[0], r);  // a lockable inner district goes first
    r->add_entity(a.get());
    r->add_entity(b.get());
    r->add_entity(a.get());
    EXPECT_EQ(r->light_sources, (std::vector<entity*>{a.get(), b.get()}));
    // Removing a light empties its slot instead of closing the gap, so the other lights keep their
    // positions: b stays in slot 1. The next light added, c, takes the free slot 0.
    r->remove_entity(a.get());
    EXPECT_EQ(r->light_sources, (std::vector<entity*>{nullptr, b.get()}));
    EXPECT_EQ(a->region_count, 0u);
    r->add_entity(c.get());
    EXPECT_EQ(r->light_sources, (std::vector<entity*>{c.get(), b.get()}));
    // The entity was filed in two districts, and leaving one keeps its link to the other.
    r->remove_entity(plain.get());
    EXPECT_EQ(plain->region_count, 1u);
    // Four entities were added and two removed, which leaves b and c.
    EXPECT_EQ(r->entities.size(), 2u);
    EXPECT_EQ(entity_regions().region_flags(r), r->flags);
    EXPECT_FALSE(entity_regions().region_has_data(r));  // until its pack is read
    worldly_pack_slot slot;
    r->pack_slot = &slot;
    EXPECT_TRUE(entity_regions().region_has_data(r));
    // The slot is a local that ends with this block while the region lives on, so the pointer must
    // be cleared first.
    r->pack_slot = nullptr;
  }
}

// A district whose pack has been read files its entities by place in its
// proximity set, follows them as they move and gives the set and its stack
// back when it unloads.
class placed : public entity {
 public:
  placed() : entity(string_hash("placed"), 0) {}
  void get_visual_centre(vector3d& out) override { out = at; }
  float get_visual_radius() override { return radius; }
  // Writing to these fields moves or resizes the entity, but its filing does not change until its
  // region entries are refreshed.
  vector3d at{5, 1, 5};
  float radius = 1.0f;
};

TEST_F(filing, ADistrictsEntitiesAreFiledByPlaceInItsProximitySet) {
  region_table t(read(district_grid(2, 1, 160, 10, "d")));
  region* r = t.regions[0];
  // Stacks are counted across all regions, so the checks are relative to the number in use at the
  // start.
  const uint32_t stacks = proximity_stacks_in_use();
  r->create_dynamic_proximity();
  ASSERT_NE(r->dynamic_proximity, nullptr);
  EXPECT_EQ(proximity_stacks_in_use(), stacks + 1);
  auto* set = static_cast<entity_proximity_set*>(r->dynamic_proximity);
  auto e = std::make_unique<placed>();
  r->add_entity(e.get());
  const proximity_placement* p = entity_proximity_find(set, e.get());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->map_index, 1u);  // one fine cell (of 10)
  // The entity reaches from 4 to 6 in x, which is inside cell 0 when cells are 10 wide.
  EXPECT_EQ(p->ix0, 0);
  // Moved: the region-entry refresh files it where it now stands.
  e->at = vector3d(75, 1, 75);
  e->refresh_region_entries(nullptr);
  p = entity_proximity_find(set, e.get());
  ASSERT_NE(p, nullptr);
  // At 75 with radius 1 it reaches from 74 to 76, and both ends divided by 10 fall in cell 7.
  EXPECT_EQ(p->ix0, 7);
  EXPECT_EQ(p->iz1, 7);
  // An entity listed as moving every frame is kept out.
  e->flags |= entity_base::flag_every_frame_moved;
  e->refresh_region_entries(nullptr);
  EXPECT_EQ(entity_proximity_find(set, e.get()), nullptr);
  // Clearing the flag is not enough to bring the entity back; the refresh that follows files it
  // again. It stayed a member of the district all along and only left the proximity set.
  e->flags &= ~entity_base::flag_every_frame_moved;
  e->refresh_region_entries(nullptr);
  ASSERT_NE(entity_proximity_find(set, e.get()), nullptr);
  r->remove_entity(e.get());
  EXPECT_EQ(entity_proximity_find(set, e.get()), nullptr);
  // Filed again so that the unload has an entity to detach; otherwise the final region count of 0
  // would prove nothing.
  r->add_entity(e.get());
  // This one call frees the proximity set, returns its stack and unlinks the entity. After it, the
  // set pointer taken above is dangling.
  EXPECT_FALSE(r->unload_step(nullptr));
  EXPECT_EQ(r->dynamic_proximity, nullptr);
  EXPECT_EQ(proximity_stacks_in_use(), stacks);
  EXPECT_EQ(e->region_count, 0u);
}

// The demo's test city: 3 x 3 districts of box buildings. Every building and
// lamp lies in the district it was generated for, the district under a
// point is found by the region map, and the districts that hold the hero are
// exactly the one it stands in.
TEST(RegionTable, TheTestCitysDistrictsAreFoundUnderTheirBuildings) {
  const city_layout city = city_generate(city_layout_desc{});
  // The graph has to be the world's table here, because find_district_for_point searches that one
  // and takes no table argument.
  world_table w(city.graph());
  region_table& t = w.table;
  ASSERT_EQ(t.region_count, 9);
  for (const city_region_layout& rl : city.regions) {
    region* r = region_table_find(&t, h(rl.name.c_str()));
    ASSERT_NE(r, nullptr) << rl.name;
    for (const city_building& b : rl.buildings) {
      const vector3d at(b.centre[0], b.centre[1], b.centre[2]);
      // The bounds search, the region map, the box visit and the hero's list are asked about the
      // same point, and all of them must name the same district.
      EXPECT_EQ(find_district_for_point(at, nullptr), r) << b.mesh;
      EXPECT_EQ(find_preferred_region_at_point(static_cast<const region_grid*>(t.static_region_list), at), r);
      region_list15 out{};
      t.visit_regions_at(at, out);
      ASSERT_EQ(out.count, 1) << b.mesh;
      EXPECT_EQ(out.regions[0], r);
      // Rebuilding replaces the previous list, so the count stays 1 as the loop goes from one
      // district to the next.
      nearby_hero_regions_rebuild_at(at, t.static_region_list);
      EXPECT_EQ(nearby_hero_regions_count(), 1);
      EXPECT_TRUE(nearby_hero_regions_contains(r));
    }
    for (const city_lamp& l : rl.lamps)
      EXPECT_EQ(find_district_for_point(vector3d(l.position[0], 0.5f, l.position[2]), nullptr), r) << rl.name;
  }
  // Outside the city: no district.
  EXPECT_EQ(find_district_for_point(vector3d(-20, 5, 50), nullptr), nullptr);
  // The list is global and refers to regions of this table, so it is emptied before the table is
  // destroyed.
  nearby_hero_regions_clear();
}

// ---- the level's graph through the resource lookup ----

struct standalone_pack {
  explicit standalone_pack(pack_writer& w) : build(w.build()), part(build.part0) {
    slot.part_buffer[0] = part.data;
    // The directory is fixed up inside the part's own bytes and is given the address of this slot,
    // so the pack must stay in place and outlive whatever is looked up in it.
    slot.directory = pack_directory_fix_up(part.data, part.size, &slot, "level");
    slot.state = pack_slot_loaded;
  }
  // Members are initialised in the order they are declared, and part is made from build, so build
  // has to come first.
  pack_build build;
  pack_test::part_buffer part;
  worldly_pack_slot slot;
};

TEST(RegionTable, TheLevelsGraphAndInfoAreFoundInTheCurrentPack) {
  pack_writer w;
  district_graph_writer graph = district_grid(2, 2, 10, 10, "d");
  const float wall[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 5, 5};
  graph.add_wall(wall, 9);
  add_district_level(w, "city", graph);
  standalone_pack pack(w);
  glass_house house;
  // Set before the table is built, because building the table is what adds the graph's walls to
  // the glass house.
  g_glass_house = &house;
  const size_t walls_before = house.walls.size();
  {
    resource_context_scope scope(&pack.slot);
    region_table t("city");
    EXPECT_EQ(t.region_count, 4);
    ASSERT_EQ(house.walls.size(), walls_before + 1);
    EXPECT_EQ(house.walls.back().tag, 9);
    // The twelve floats are three axes followed by the position, so element 9 is the wall's x
    // position.
    EXPECT_EQ(house.walls.back().transform[9], 5.0f);
    EXPECT_TRUE(apply_level_district_info(&t, "city"));
    for (const region* r : t.regions) EXPECT_EQ(r->district_id, h(r->name.c_str()));
    EXPECT_EQ(t.regions[3]->flags, region_flag_streamable);
    debug_capture capture;
    // A level whose graph is not found gives an empty, usable table and a report, and applying
    // info to it returns false.
    region_table none("town");
    EXPECT_EQ(none.region_count, 0);
    EXPECT_TRUE(capture.contains("town.dsg: not in the level's packs"));
    EXPECT_FALSE(apply_level_district_info(&none, "town"));
    EXPECT_EQ(find_district_for_point(vector3d(5, 5, 5), nullptr), nullptr);  // no world table
  }
  // The house is a local, so the global pointer must not outlast it.
  g_glass_house = nullptr;
}

}  // namespace

namespace {

TEST(DistrictEntry, TheTrafficLightInfoIsBoundFromTheCurrentPack) {
  const uint32_t name = compute_string_hash("d_0_0");
  pack_writer w;
  w.add_hashed(name, 13, mashed_zero_image(24));
  w.add_hashed(name, 89, mashed_zero_image(24));
  standalone_pack pack(w);
  region_table t(read(district_grid(2, 1, 10, 10, "d")));
  // Starting at 1 separates the two binds: the first finds nothing and leaves the count at 1, and
  // the second finds its data and brings it to 0.
  district_unresolved_references = 1;
  {
    resource_context_scope scope(&pack.slot);
    district_entry_bind_resources(t.regions[1], compute_string_hash("d_1_0"), 1);  // nothing of its own
    EXPECT_EQ(t.regions[1]->traffic_light_info, nullptr);
    EXPECT_EQ(district_unresolved_references, 1);
    district_entry_bind_resources(t.regions[0], name, 0);
  }
  // The binding remains after the resource scope has closed; only the lookup needed the current
  // pack.
  EXPECT_NE(t.regions[0]->traffic_light_info, nullptr);
  EXPECT_EQ(district_unresolved_references, 0);
}

TEST(DistrictEntry, IndexTablesComeFilledWithMinusOneAndAreReused) {
  const uint32_t made = district_index_tables_made();
  int32_t* a = district_index_table_take();
  // Dirties one word, so that the check for -1 below fails unless a returned table is filled again
  // before it is handed out.
  a[5] = 12;
  int32_t* b = district_index_table_take();
  EXPECT_NE(a, b);
  district_index_table_give(a);
  int32_t* again = district_index_table_take();
  EXPECT_EQ(again, a);
  for (uint32_t i = 0; i < district_index_table_words; ++i) EXPECT_EQ(again[i], -1) << i;
  // Three takes need at most two new tables, since the third reuses the one given back. Fewer are
  // made if spare tables already existed.
  EXPECT_LE(district_index_tables_made(), made + 2);
  district_index_table_give(again);
  district_index_table_give(b);
  // This count is global as well, so it reaches 0 only if every table taken earlier has been given
  // back.
  EXPECT_EQ(district_index_tables_in_use(), 0u);
}

}  // namespace

namespace {
void expect_point(const vector3d& v, float x, float y, float z) {
  EXPECT_FLOAT_EQ(v.x, x);
  EXPECT_FLOAT_EQ(v.y, y);
  EXPECT_FLOAT_EQ(v.z, z);
}
}  // namespace

TEST(RegionTable, BoundsAndIndexOfARegion) {
  district_graph_writer w;
  const float diamond[12] = {10, 0, 10, 0, 20, 0, -10, 0, 10, 50, 20, 50};
  w.add_box("square", 0, 5, 0, 4, 5, 2);
  w.add_oriented("diamond", diamond);
  world_table wt(w);
  region_bounds_index out{};
  // For the turned box in x and z: 50 - 20 = 30 and 50 + 20 = 70. In y only the upright axis of 20
  // counts, which gives 0 to 40.
  region_bounds_and_index(out, wt.table.regions[1]);
  EXPECT_EQ(out.index, 1);
  // The turned box's reach is the sum of its absolute axes.
  expect_point(out.min, 30, 0, 30);
  expect_point(out.max, 70, 40, 70);
  region_bounds_and_index(out, wt.table.regions[0]);
  EXPECT_EQ(out.index, 0);
  expect_point(out.min, -4, 0, -2);
  expect_point(out.max, 4, 10, 2);

  // A region of a table that is not the world's has no index.
  district_graph_writer other;
  other.add_box("elsewhere", 0, 0, 0, 1, 1, 1);
  region_table apart(read(other));
  region_bounds_and_index(out, apart.regions[0]);
  EXPECT_EQ(out.index, -1);
  // The bounds are filled in even when the index is -1, so a caller can use them without checking
  // the index.
  expect_point(out.max, 1, 1, 1);
}
