// The hero's spectacle point over the spawn manager's frames: made once per
// phase of the settings that want it, gone when the phase ends or on a
// refresh request.

#include "world/peds/spawn_tables/region_spawn_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"

namespace {

struct recorded_points {
  static inline std::vector<std::string> calls;
  static inline int32_t next = 0;
  static inline entity* hero = nullptr;
  static region_spawn_services services() {
    region_spawn_services s{};
    s.hero = [] { return hero; };
    s.spectacle_add_point_of_interest = [](const vector3d&, int32_t kind, float radius, float, entity_handle,
                                           float) {
      calls.push_back("add " + std::to_string(kind) + " r" + std::to_string(static_cast<int>(radius * 10.0f)));
      return next++;
    };
    s.spectacle_remove_point = [](int32_t index) { calls.push_back("remove " + std::to_string(index)); };
    return s;
  }
};

class HeroSpectacle : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    entity_test::world_fixture::SetUp();
    recorded_points::calls.clear();
    recorded_points::next = 0;
  }
  std::string frames(int n) {
    for (int i = 0; i < n; ++i) manager.update_hero_spectacle_point();
    std::string out;
    for (const std::string& c : recorded_points::calls) out += (out.empty() ? "" : "; ") + c;
    recorded_points::calls.clear();
    return out;
  }
  scoped_install<region_spawn_services> points{region_spawn, recorded_points::services()};
  region_spawn_manager manager;
  region_spawn_settings settings{};
};

TEST_F(HeroSpectacle, OnePointAPhaseGoneAtItsEndOrOnARefresh) {
  entity hero(string_hash("spectacle_hero"), 0);
  recorded_points::hero = &hero;
  manager.current_settings = &settings;

  EXPECT_EQ(frames(3), "") << "settings that do not want one";
  settings.spectacle = 1;
  EXPECT_EQ(frames(5), "add 1 r250") << "made once for the phase";
  EXPECT_EQ(manager.hero_spectacle_point_index, 0);
  EXPECT_EQ(manager.hero_spectacle_point_kind, 1);

  // A refresh finds the point by its entity and kind, then removes it; the
  // next frame makes it again while the phase lasts.
  manager.hero_spectacle_refresh = 1;
  EXPECT_EQ(frames(1), "add 1 r1; remove 1");
  EXPECT_EQ(manager.hero_spectacle_point_index, -1);
  manager.hero_spectacle_refresh = 0;
  EXPECT_EQ(frames(2), "add 1 r250");

  settings.spectacle = 0;  // the phase ends
  EXPECT_EQ(frames(2), "add 1 r1; remove 3");
  EXPECT_EQ(manager.hero_spectacle_point_kind, -1);

  // Without a hero nothing happens at all.
  recorded_points::hero = nullptr;
  settings.spectacle = 1;
  EXPECT_EQ(frames(2), "");
}

}  // namespace

namespace {

TEST(RegionSpawnTable, EntriesFillFromTheFirstFreeAndLeaveByRegionName) {
  region_spawn_manager manager;
  // Only compared, never read.
  auto* spawn = reinterpret_cast<region_spawn_interface*>(&manager);
  auto* north = reinterpret_cast<region*>(&manager.entry_name_hash[0]);
  auto* south = reinterpret_cast<region*>(&manager.entry_name_hash[1]);
  const uint32_t north_hash = compute_string_hash("north");
  EXPECT_EQ(manager.add_region_entry(spawn, north_hash, north), 0);
  EXPECT_EQ(manager.add_region_entry(spawn, compute_string_hash("south"), south), 1);
  EXPECT_EQ(manager.add_region_entry(spawn, north_hash, north), 2) << "the table itself checks no name";

  manager.clear_region_entries(north_hash);
  EXPECT_EQ(manager.entry_interface[0], nullptr);
  EXPECT_EQ(manager.entry_region[2], nullptr);
  EXPECT_EQ(manager.entry_region[1], south);
  EXPECT_EQ(manager.add_region_entry(spawn, north_hash, north), 0) << "the first free entry again";
  EXPECT_EQ(manager.add_region_entry(spawn, 1, south), 2);
  for (int i = 3; i < region_spawn_manager::region_entry_count; ++i)
    EXPECT_EQ(manager.add_region_entry(spawn, 100u + static_cast<uint32_t>(i), south), i);
  EXPECT_EQ(manager.add_region_entry(spawn, 2, south), -1) << "all 8 taken";
  manager.on_region_unloaded(nullptr);
  EXPECT_EQ(manager.entry_region[7], south);
}

std::vector<std::string> g_built;
region_spawn_interface* build_named(uint32_t, const char* name) {
  g_built.push_back(name);
  // "none" has no spawn data; any other name answers some address.
  return std::string(name) == "none" ? nullptr : reinterpret_cast<region_spawn_interface*>(&g_built);
}

TEST(DistrictInterfaceCache, TwoEntriesFilledInTurnAndAMissBuildsAgain) {
  region_spawn_manager manager;
  g_built.clear();
  manager.district_interface_cache_find("docks", build_named);   // entry 0
  manager.district_interface_cache_find("docks", build_named);   // hit
  manager.district_interface_cache_find("park", build_named);    // entry 1
  manager.district_interface_cache_find("docks", build_named);   // hit: entry 0 used last
  manager.district_interface_cache_find("harbor", build_named);  // entry 1 replaces park
  manager.district_interface_cache_find("docks", build_named);   // still there
  manager.district_interface_cache_find("park", build_named);    // built again, into entry 1
  EXPECT_EQ(g_built, (std::vector<std::string>{"docks", "park", "harbor", "park"}));

  // No interface is no hit: such a name is built again each time.
  EXPECT_EQ(manager.district_interface_cache_find("none", build_named), nullptr);
  EXPECT_EQ(manager.district_interface_cache_find("none", build_named), nullptr);
  EXPECT_EQ(g_built.size(), 6u);
}

}  // namespace
