// Region spawn interfaces (type 53): the handler's load and release, the
// completion of the ped reaction values, and which interface serves a region
// (its own, its district's, or "global").

#include "world/peds/spawn_tables/regions/region_spawn_interface.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "fixtures/city/spawn/neighborhood_writer.h"
#include "fixtures/city/spawn/region_info_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "world/streaming/regions/region.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "resources/classes/register_mash_classes.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "world/peds/spawn_tables/placement/spawn_position_search.h"
#include "world/peds/spawn_tables/regions/region_spawn_test_support.h"

namespace {

// An interface with just its reactions set; the name word is 0 and the point vector stays empty.
region_spawn_interface with(int32_t a, int32_t b, int32_t c) { return {0, {a, b, c}}; }

// Compares the writer's image with one laid out by hand, so the other tests can rely on the
// writer. The root starts at 16, which puts its reactions at image offsets 20, 24 and 28.
TEST(RegionSpawnInterface, TheWriterPutsTheThreeReactionsAtFourEightAndTwelve) {
  const std::vector<uint8_t> image = region_info_image({-1, 2, 7});
  byte_writer hand;
  hand.zeros(64);
  hand.patch_u32(4, 16);  // root offset
  hand.patch_u32(8, 64);  // end of the data stream: the 36-byte root, padded
  hand.patch_u32(20, 0xFFFFFFFFu);
  hand.patch_u32(24, 2);
  hand.patch_u32(28, 7);
  hand.u32(0);  // the prefix stream: no spawn points
  EXPECT_EQ(image, hand.bytes);
}

// The points load with the interface, grouped by the type they serve, and
// the groups go when the interface is released.
TEST(RegionSpawnInterface, ItsPointsAreGroupedByKindAtLoadAndForgottenAtRelease) {
  // The point classes are bound before any image is loaded, since the points in it are of
  // different classes.
  bind_region_point_mash_classes();
  register_mash_classes();
  // Points 0 and 2 keep the writer's default class and are expected in the road group; points 1
  // and 3 name theirs.
  std::vector<qp_region_point> points(4);
  points[0].position = {10.0f, 0.0f, 20.0f};
  points[1].class_name = "region_roof_point";
  points[1].position = {30.0f, 12.0f, 40.0f};
  points[1].fill = 3;
  points[2].position = {50.0f, 0.0f, 60.0f};
  points[3].class_name = "hand_selected_region_wall_point";
  points[3].position = {70.0f, 5.0f, 80.0f};
  fixture_buffer bytes(region_info_image({1, 2, 3}, points));
  resource_entry entry{};
  entry.type = region_spawn_interface_resource_type;
  entry.size = bytes.size();
  entry.data = bytes.data();
  // The object is the root, which lies 16 bytes into the image, behind the header.
  entry.object = bytes.data() + 16;
  debug_capture report;
  auto* in = unmash_resource<region_spawn_interface>(&entry);
  ASSERT_NE(in, nullptr) << report.text();
  EXPECT_EQ(in->ped_reaction[2], 3);
  // The expected x positions per type, in load order. The wall row is empty although a
  // hand-selected wall point exists, which shows that the two kinds are kept apart.
  const struct {
    uint32_t type;
    std::vector<float> xs;
  } groups[] = {{region_point_kind_road, {10.0f, 50.0f}},
                {region_point_kind_roof, {30.0f}},
                {region_point_kind_wall, {}},
                {region_point_kind_hand_selected_wall, {70.0f}}};
  for (const auto& g : groups) {
    const std::vector<base_region_point*>* group = spawn_point_group_find(in, g.type);
    std::vector<float> xs;
    // A type without points may have no group, so a null result counts as an empty list.
    if (group != nullptr)
      for (const base_region_point* p : *group) xs.push_back(p->position.x);
    EXPECT_EQ(xs, g.xs) << "type " << g.type;
  }
  release_resource<region_spawn_interface>(&entry);
  // The interface's address is now just the key of the lookup; a group still found here would hold
  // pointers to released points.
  EXPECT_EQ(spawn_point_group_find(in, region_point_kind_road), nullptr);
}

// Each row completes one interface and lists the three values expected. The district's 9 and
// global's 5 are both invalid, so a row can show the search passing over a source. In the first
// mixed row, 4, 4, 100 becomes 1 from the district, 3 from global because 9 is skipped, and -3
// from the district, as negative values are valid.
TEST(RegionSpawnInterface, CompletionKeepsValidValuesAndFillsTheOthersDistrictFirst) {
  const region_spawn_interface district = with(1, 9, -3);
  const region_spawn_interface global = with(2, 3, 5);
  struct {
    const char* what;
    region_spawn_interface in{};
    const region_spawn_interface* g;
    const region_spawn_interface* d;
    std::array<int32_t, 3> out;
  } cases[] = {
      {"valid values stay, -1 included", with(-1, 0, 3), &global, &district, {-1, 0, 3}},
      {"4 and above from the district", with(4, 4, 100), &global, &district, {1, 3, -3}},
      {"the district's invalid one from global", with(4, 4, 4), &global, &district, {1, 3, -3}},
      {"no district: global, whose 5 is invalid too", with(4, 8, 4), &global, nullptr, {2, 3, 0}},
      {"neither: 0", with(4, 8, 2), nullptr, nullptr, {0, 0, 2}},
      {"global invalid too: 0", with(4, 4, 4), nullptr, &global, {2, 3, 0}},
      {"the smallest negative is valid", with(INT32_MIN, 4, 4), nullptr, &district, {INT32_MIN, 0, -3}},
  };
  // Taken by reference because the completion writes into the row's own interface.
  for (auto& c : cases) {
    region_spawn_interface_complete(&c.in, c.g, c.d);
    EXPECT_EQ(c.in.ped_reaction[0], c.out[0]) << c.what;
    EXPECT_EQ(c.in.ped_reaction[1], c.out[1]) << c.what;
    EXPECT_EQ(c.in.ped_reaction[2], c.out[2]) << c.what;
  }
  region_spawn_interface_complete(nullptr, &global, &district);  // nothing to fill
}

TEST(RegionSpawnInterface, AnImageShorterThanItsRootIsRefusedWithAReport) {
  std::vector<uint8_t> image = region_info_image({1, 2, 3});
  // Keeps the 16-byte header and just 8 of the root's 36 bytes. The stream end in the header is
  // then moved to 24 to agree with the new size, so the short root is what gets the image refused.
  image.resize(16 + 8);
  const uint32_t end = 24;
  std::memcpy(&image[8], &end, 4);
  fixture_buffer bytes(image);
  resource_entry entry{};
  entry.type = region_spawn_interface_resource_type;
  entry.size = bytes.size();
  entry.data = bytes.data();
  entry.object = bytes.data() + 16;
  debug_capture report;
  EXPECT_EQ(unmash_resource<region_spawn_interface>(&entry), nullptr);
  EXPECT_TRUE(report.contains("left out")) << report.text();
  EXPECT_EQ(entry.data, nullptr);
  // Releasing an entry whose load was refused has to be harmless, though its data is already null.
  release_resource<region_spawn_interface>(&entry);
}

// The district of each region, as the UI's district table would answer.
struct district_table {
  // D1 and D2 share district 3, so one district interface can be seen serving two regions. S1's
  // district 5 has a name but no resource in the packs below, and other names get 42, the value
  // the build takes as no district.
  static int32_t of(uint32_t hash) {
    if (hash == compute_string_hash("D1") || hash == compute_string_hash("D2")) return 3;
    if (hash == compute_string_hash("S1")) return 5;
    return 42;
  }
  static const char* name(int32_t d) { return d == 3 ? "Upper East" : d == 5 ? "Bare Side" : ""; }
  // Starts from the services in place and swaps just the two district lookups, leaving the rest as
  // they were.
  static mission_ui_services services() {
    mission_ui_services s = mission_ui();
    s.district_of_region = of;
    s.district_display_name = name;
    return s;
  }
};

class RegionSpawnBuild : public ::testing::Test {
 protected:
  // The build asks mission_ui() on each call, so the table has to stay installed for as long as
  // the fixture lives.
  scoped_install<mission_ui_services> districts{mission_ui, district_table::services()};
};

TEST_F(RegionSpawnBuild, ARegionIsServedByItsOwnThenItsDistrictsThenTheGlobalInterface) {
  current_spawn_pack pack({
      {"global", region_spawn_interface_resource_type, region_info_image({1, 9, 2})},
      {"upper_east", region_spawn_interface_resource_type, region_info_image({4, -1, 6})},
      {"D1", region_spawn_interface_resource_type, region_info_image({3, 5, 5})},
      {"N1", region_spawn_interface_resource_type, region_info_image({7, 0, 8})},
  });
  ASSERT_TRUE(pack.loaded);
  region_spawn_manager manager;
  // Loaded first because the later builds fall back on the manager's global interface. Its 1, 9, 2
  // becomes 1, 0, 2.
  region_spawn_interface* global = manager.load_global_interface();
  ASSERT_EQ(global, pack.find<region_spawn_interface>("global", region_spawn_interface_resource_type));
  EXPECT_EQ(global->ped_reaction[1], 0) << "global alone has nothing to take 9 from";

  // Its own resource, completed from its district's ("Upper East" as a
  // resource name) before global.
  region_spawn_interface* d1 = region_spawn_interface_build(&manager, compute_string_hash("D1"), "D1");
  ASSERT_EQ(d1, pack.find<region_spawn_interface>("D1", region_spawn_interface_resource_type));
  EXPECT_EQ(d1->ped_reaction[0], 3);
  // The -1 can come just from the district, as global holds 0 in this slot by now; this proves the
  // district is asked first.
  EXPECT_EQ(d1->ped_reaction[1], -1);
  EXPECT_EQ(d1->ped_reaction[2], 2) << "the district's 6 is invalid too";
  // No resource of its own: the district's interface itself, completed
  // from global.
  region_spawn_interface* d2 = region_spawn_interface_build(&manager, compute_string_hash("D2"), "D2");
  region_spawn_interface* upper_east = pack.find<region_spawn_interface>("upper_east", region_spawn_interface_resource_type);
  // The same object, not a copy: what completion writes for D2 is seen through upper_east too,
  // whose 4 and 6 become 1 and 2.
  EXPECT_EQ(d2, upper_east);
  EXPECT_EQ(upper_east->ped_reaction[0], 1);
  EXPECT_EQ(upper_east->ped_reaction[2], 2);
  // Its own resource and no district: from global alone.
  region_spawn_interface* n1 = region_spawn_interface_build(&manager, compute_string_hash("N1"), "N1");
  EXPECT_EQ(n1->ped_reaction[0], 1);
  EXPECT_EQ(n1->ped_reaction[2], 2);
  // Neither its own nor its district's ("bare_side" is not there): global.
  EXPECT_EQ(region_spawn_interface_build(&manager, compute_string_hash("S1"), "S1"), global);
  // S1 has a district without a resource and "elsewhere" has no district at all; both end at the
  // same global pointer.
  EXPECT_EQ(region_spawn_interface_build(&manager, compute_string_hash("elsewhere"), "elsewhere"), global);
}

TEST_F(RegionSpawnBuild, WithoutAGlobalInterfaceItIsLookedUpOnceAndARegionWithNothingGetsNoEntry) {
  current_spawn_pack pack({{"N1", region_spawn_interface_resource_type, region_info_image({7, 0, 8})}});
  region_spawn_manager manager;
  EXPECT_EQ(manager.load_global_interface(), nullptr);
  // Bit 0 is set even though nothing was found.
  EXPECT_EQ(manager.flags & 1u, 1u);
  region n1(mString("N1"));
  region s1(mString("S1"));
  // N1 has its own resource, so it is served without global; its 7 and 8 have no source left and
  // become 0.
  EXPECT_NE(manager.on_region_loaded(&n1), nullptr);
  // S1 has neither a resource nor a district that has one, and global is null, so the build has
  // nothing to return.
  EXPECT_EQ(manager.on_region_loaded(&s1), nullptr);
  EXPECT_EQ(manager.entry_region[0], &n1);
  EXPECT_EQ(manager.entry_interface[1], nullptr) << "nothing serves S1";
  EXPECT_EQ(manager.on_region_loaded(nullptr), nullptr);
}

TEST_F(RegionSpawnBuild, UnloadingThePackReleasesBothKinds) {
  // Runs before the count is taken, so that strings it may create are not mistaken for ones the
  // pack left behind.
  spawn_record_classes_ready();
  const uint32_t live = mString::live_count();
  {
    // The inner block ends the lives of the set description and the pack before the final count,
    // since their strings would otherwise still be live.
    neighborhood_set_desc set{"default", "day"};
    set.definitions = {{"district_neighborhood_definition", "hood_a", {"D1", "D2"}}};
    current_spawn_pack pack({
        {"global", region_spawn_interface_resource_type, region_info_image({1, 2, 3})},
        {"neighborhoods", neighborhood_interface_resource_type, neighborhood_info_image({set})},
    });
    ASSERT_TRUE(pack.loaded);
    auto* hoods = pack.find<neighborhood_interface>("neighborhoods", neighborhood_interface_resource_type);
    ASSERT_NE(hoods, nullptr);
    ASSERT_EQ(hoods->sets.count, 1u);
    // Guards the final check: had loading created no strings, equal counts at the end would prove
    // nothing.
    EXPECT_NE(mString::live_count(), live);
    // First a wrong name with the right type, then the right name with the wrong type; neither may
    // match.
    EXPECT_EQ(pack.find<neighborhood_interface>("hoods", neighborhood_interface_resource_type), nullptr);
    EXPECT_EQ(pack.find<region_spawn_interface>("neighborhoods", region_spawn_interface_resource_type), nullptr)
        << "found by type as well as by name";
    pack.unload();
    // The count and pointer are cleared by the release, which shows that unload ran the type's
    // handler.
    EXPECT_EQ(hoods->sets.count, 0u);
    EXPECT_EQ(hoods->sets.data, nullptr);
  }
  // The loaded strings were counted and uncounted again (the pack's own
  // strings go with the pack).
  EXPECT_EQ(mString::live_count(), live);
}

}  // namespace
