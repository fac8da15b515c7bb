// The hero's spectacle point over the spawn manager's frames: made once per
// phase of the settings that want it, gone when the phase ends or on a
// refresh request.

#include "entity/model/services/game_state.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/call_log.h"
#include "core/base/stub_log.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/services/entity_world_services.h"
#include "fixtures/city/districts/district_graph_writer.h"
#include "fixtures/city/spawn/neighborhood_writer.h"
#include "fixtures/city/spawn/region_info_writer.h"
#include "fixtures/city/spawn/spawn_table_writer.h"
#include "script/events/script_event_raise.h"
#include "world/missions/mission_manager.h"
#include "world/peds/spawn_tables/regions/neighborhood_info.h"
#include "world/peds/spawn_tables/regions/region_pack_manager.h"
#include "world/peds/spawn_tables/regions/region_spawn_test_support.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"
#include "world/peds/spawn_tables/tables/spawn_table_test_support.h"
#include "world/peds/spawn_tables/tables/state_condition.h"
#include "world/peds/summon_manager.h"
#include "world/streaming/regions/district_graph.h"
#include "world/streaming/regions/region.h"

namespace {

// Entity handles and the event registry, for the hero and the events raised.
class event_world : public ::testing::Test {
 protected:
  // The derived fixtures call this before they make their entities, and TearDown undoes the two
  // steps in reverse order.
  void SetUp() override {
    entity_handle_table_init();
    event_registry_setup();
  }
  void TearDown() override {
    event_registry_shutdown();
    entity_handle_table_free();
  }
};

// Stands in for the AI's spectacle points and writes each call down as text. The lambdas below
// capture nothing, so what they write to has to be static; it outlives a single test, and
// HeroSpectacle::SetUp therefore resets it.
struct recorded_points {
  static inline std::vector<std::string> calls;
  static inline int32_t next = 0;
  static inline entity*& hero = g_game_state.hero;  // the record's, while a test runs
  static mission_ui_services services() {
    mission_ui_services s = mission_ui();
    // Starting from a copy of the current services keeps the other answers as they are; just the
    // two spectacle calls are replaced.
    s.spectacle_add_point_of_interest = [](const vector3d&, int32_t kind, float radius, float, entity_handle,
                                           float) {
      // The radius is logged in tenths, which tells the two uses of the add call apart: the real
      // point with 25.0 gives r250, the lookup before a removal with 0.1 gives r1.
      calls.push_back("add " + std::to_string(kind) + " r" + std::to_string(static_cast<int>(radius * 10.0f)));
      // Each add gets a new number, even for the same entity and kind. A removal that uses the
      // looked-up index can so be told from one that uses the index stored earlier.
      return next++;
    };
    s.spectacle_remove_point = [](int32_t index) { calls.push_back("remove " + std::to_string(index)); };
    return s;
  }
};

// Drives update_hero_spectacle_point alone, without the rest of the population frame. The services
// and the game state are declared before the manager, so they are installed when it is constructed
// and still there when it is destroyed.
class HeroSpectacle : public event_world {
 protected:
  void SetUp() override {
    event_world::SetUp();
    recorded_points::calls.clear();
    recorded_points::next = 0;
  }
  // Runs n updates and returns the calls they made, joined by "; ". The log is emptied afterwards,
  // so each expectation sees the calls of its own frames; an empty string means that no call was
  // made.
  std::string frames(int n) {
    for (int i = 0; i < n; ++i) manager.update_hero_spectacle_point();
    std::string out;
    for (const std::string& c : recorded_points::calls) out += (out.empty() ? "" : "; ") + c;
    recorded_points::calls.clear();
    return out;
  }
  scoped_install<mission_ui_services> points{mission_ui, recorded_points::services()};
  scoped_game_state context{[] {
    // The copy keeps the rest of the game state and clears the hero, so a test has a hero only
    // after it sets one.
    game_state_record s = g_game_state;
    s.hero = nullptr;
    return s;
  }()};
  region_spawn_manager manager;
  region_spawn_settings settings{};
};

TEST_F(HeroSpectacle, OnePointAPhaseGoneAtItsEndOrOnARefresh) {
  entity hero(string_hash("spectacle_hero"), 0);
  recorded_points::hero = &hero;
  // The manager holds the address of the settings, so the later writes to settings.spectacle reach
  // it without another assignment.
  manager.current_settings = &settings;

  EXPECT_EQ(frames(3), "") << "settings that do not want one";
  settings.spectacle = 1;
  // The first frame finds the kind at -1 and adds point 0; the other four find it at 1 and return
  // early.
  EXPECT_EQ(frames(5), "add 1 r250") << "made once for the phase";
  EXPECT_EQ(manager.hero_spectacle_point_index, 0);
  EXPECT_EQ(manager.hero_spectacle_point_kind, 1);

  // A refresh finds the point by its entity and kind, then removes it; the
  // next frame makes it again while the phase lasts.
  manager.hero_spectacle_refresh = 1;
  EXPECT_EQ(frames(1), "add 1 r1; remove 1");
  EXPECT_EQ(manager.hero_spectacle_point_index, -1);
  // The update reads the request but does not reset it. Left at 1, it would make the second of the
  // next two frames remove the point that the first one adds.
  manager.hero_spectacle_refresh = 0;
  EXPECT_EQ(frames(2), "add 1 r250");

  settings.spectacle = 0;  // the phase ends
  // The real point was number 2, so the lookup answers 3. The second frame has no index left to
  // remove and makes no call.
  EXPECT_EQ(frames(2), "add 1 r1; remove 3");
  EXPECT_EQ(manager.hero_spectacle_point_kind, -1);

  // Without a hero nothing happens at all.
  recorded_points::hero = nullptr;
  settings.spectacle = 1;
  // The settings want a point again, so it is the missing hero alone that keeps the log empty.
  EXPECT_EQ(frames(2), "");
}

}  // namespace

namespace {

// Works on the table directly, with made-up addresses and no region loaded, to pin down which slot
// is filled, which are freed, and what a full table answers.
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

  // Entries 0 and 2 carry the north hash and are freed together; entry 1 keeps south. The two adds
  // that follow must fill the gaps, 0 and then 2, before the loop goes on with 3 to 7.
  manager.clear_region_entries(north_hash);
  EXPECT_EQ(manager.entry_interface[0], nullptr);
  EXPECT_EQ(manager.entry_region[2], nullptr);
  EXPECT_EQ(manager.entry_region[1], south);
  EXPECT_EQ(manager.add_region_entry(spawn, north_hash, north), 0) << "the first free entry again";
  EXPECT_EQ(manager.add_region_entry(spawn, 1, south), 2);
  for (int i = 3; i < region_spawn_manager::region_entry_count; ++i)
    EXPECT_EQ(manager.add_region_entry(spawn, 100u + static_cast<uint32_t>(i), south), i);
  EXPECT_EQ(manager.add_region_entry(spawn, 2, south), -1) << "all 8 taken";
  // A null region must be ignored: the last entry is still filled afterwards.
  manager.on_region_unloaded(nullptr);
  EXPECT_EQ(manager.entry_region[7], south);
}

std::vector<std::string> g_built;
// Matches interface_builder, a plain function pointer that can carry no state, so the names it is
// asked for go to a global list. The length of that list shows which requests missed the cache.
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
  // This hit moves the mark back to entry 0. Without it entry 1 would be the last used, and harbor
  // would replace docks instead of park.
  manager.district_interface_cache_find("docks", build_named);   // hit: entry 0 used last
  manager.district_interface_cache_find("harbor", build_named);  // entry 1 replaces park
  manager.district_interface_cache_find("docks", build_named);   // still there
  manager.district_interface_cache_find("park", build_named);    // built again, into entry 1
  EXPECT_EQ(g_built, (std::vector<std::string>{"docks", "park", "harbor", "park"}));

  // No interface is no hit: such a name is built again each time.
  EXPECT_EQ(manager.district_interface_cache_find("none", build_named), nullptr);
  // The first request put null into entry 0, over docks. The second finds the hash there but no
  // interface, so it builds again and takes entry 1, which brings the four earlier builds to six.
  EXPECT_EQ(manager.district_interface_cache_find("none", build_named), nullptr);
  EXPECT_EQ(g_built.size(), 6u);
}

}  // namespace

namespace {

// ---- creation ----

TEST(RegionSpawnManagerCreation, ItMakesItsThreeManagersAndDeletesThem) {
  // The managers must not exist yet: the constructor would use those it finds, and its destructor
  // would leave them alive, so the null checks at the end would fail.
  ASSERT_EQ(g_spawn_table_manager, nullptr);
  ASSERT_EQ(g_region_pack_manager, nullptr);
  ASSERT_EQ(g_summon_manager, nullptr);
  {
    // The inner block ends the manager's life before the last three checks.
    region_spawn_manager manager;
    ASSERT_NE(g_spawn_table_manager, nullptr);
    EXPECT_NE(g_region_pack_manager, nullptr);
    EXPECT_NE(g_summon_manager, nullptr);
    EXPECT_EQ(g_spawn_table_manager->pacing, 80);
    EXPECT_EQ(manager.current_entry, -1);
    EXPECT_EQ(manager.current_region, nullptr);
    EXPECT_EQ(manager.district_cache_last, -1);
    EXPECT_EQ(manager.populating_mission, 0);
  }
  EXPECT_EQ(g_spawn_table_manager, nullptr);
  EXPECT_EQ(g_region_pack_manager, nullptr);
  EXPECT_EQ(g_summon_manager, nullptr);
}

TEST(RegionSpawnManagerCreation, InPackBuildingModeItMakesNothing) {
  entity_world_services s = entity_world();
  s.pack_building_mode = [] { return true; };
  // The mode is installed before the manager is made because the constructor asks for it. The
  // destructor does not ask again; it goes by the made flags.
  scoped_install building(entity_world, s);
  region_spawn_manager manager;
  EXPECT_EQ(g_spawn_table_manager, nullptr);
  EXPECT_EQ(g_region_pack_manager, nullptr);
  EXPECT_EQ(g_summon_manager, nullptr);
}

// ---- the region table, tracking and neighbourhoods ----

entity*& g_walker = g_game_state.hero;  // the record's, while a test runs
std::vector<std::string> g_changes;

// The event carries a pointer to the name, not its characters, so the pointer is copied out of the
// raw bytes and the text is stored as a string at once. A parameter block too short for a pointer
// is logged as "(null)", which no expectation matches.
void on_neighborhood_changed(event* e, uint32_t, uint32_t) {
  script_event_parameter_bytes p = script_event_parameters(e);
  const char* text = nullptr;
  if (p.bytes != nullptr && p.size >= sizeof(text)) std::memcpy(&text, p.bytes, sizeof(text));
  g_changes.push_back(text != nullptr ? text : "(null)");
}

neighborhood_definition_desc district_def(const std::string& name, std::vector<std::string> regions) {
  return {"district_neighborhood_definition", name, std::move(regions)};
}

// A row of ten 10 x 10 districts along x: D1 ... D9 and "strip_9", the
// last on the strip "Harbour Road". The hero is placed in them by index.
class RegionTracking : public event_world {
 protected:
  static constexpr int district_count = 10;

  void SetUp() override {
    event_world::SetUp();
    district_graph_writer g;
    // Each box is given by its centre and half sizes. For i = 3 the centre is at x = 35, so D4
    // reaches from 30 to 40, and step_to(3) lands in its middle.
    for (int i = 0; i < district_count; ++i)
      g.add_box(name_of(i), 10.0f * static_cast<float>(i) + 5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 5.0f);
    const std::vector<uint8_t> bytes = g.build();
    ASSERT_TRUE(district_graph_read(bytes.data(), static_cast<uint32_t>(bytes.size()), graph, "test"));
    table = std::make_unique<region_table>(graph);
    // The manager looks districts up by point without naming a table, so this one has to be the
    // world's before the first frame.
    set_world_region_table(table.get());
    // The strip's hash is written straight into the loaded region; its own name stays "strip_9",
    // so the two can be told apart in the strip test.
    district(9)->strip_name_hash = compute_string_hash("Harbour Road");
    hero = std::make_unique<entity>(string_hash("walker"), 0);
    g_walker = hero.get();
    g_changes.clear();
    add_global_event_callback(compute_string_hash("NEIGHBORHOOD_CHANGED"), on_neighborhood_changed, 0, false);
  }
  void TearDown() override {
    // The manager goes first, since it holds pointers to the regions of the table and to the
    // neighbourhood data of the pack. The event registry and the handle table are shut down last,
    // after the hero is gone.
    manager.reset();
    pack.reset();
    set_world_region_table(nullptr);
    table.reset();
    hero.reset();
    g_walker = nullptr;
    event_world::TearDown();
  }

  static std::string name_of(int i) { return i == 9 ? "strip_9" : "D" + std::to_string(i + 1); }
  region* district(int i) { return table->regions[static_cast<size_t>(i)]; }

  // The level's pack with "global" and the neighbourhood sets, current;
  // the manager made and its level started.
  void start(const std::vector<neighborhood_set_desc>& sets) {
    pack = std::make_unique<current_spawn_pack>(std::vector<spawn_pack_resource>{
        {"global", region_spawn_interface_resource_type, region_info_image({1, 2, 3})},
        {"neighborhoods", neighborhood_interface_resource_type, neighborhood_info_image(sets)},
    });
    ASSERT_TRUE(pack->loaded);
    manager = std::make_unique<region_spawn_manager>();
    // The pack has to be current by now, because level_init looks up "neighborhoods" once and
    // keeps the result. No set is in force after this; a test that wants one calls
    // refresh_neighborhood itself.
    manager->level_init("test", nullptr);
    ASSERT_NE(manager->neighborhoods, nullptr);
  }
  void load(int i) { manager->on_region_loaded(district(i)); }
  void unload(int i) { manager->on_region_unloaded(district(i)); }
  // The hero into district i (-1: out of every district), one frame.
  void step_to(int i) {
    // The row covers x from 0 to 100, so -50 is outside every district. With the hero already gone
    // only the frame runs.
    if (hero != nullptr) hero->set_abs_position(vector3d(i < 0 ? -50.0f : 10.0f * static_cast<float>(i) + 5.0f, 5, 5));
    manager->frame_advance(0.016f);
  }
  // Each name stands in brackets so that an event with an empty name, "[]", differs from no event
  // at all, "". Reading the list also empties it.
  std::string changes() {
    std::string out;
    for (const std::string& c : g_changes) out += (out.empty() ? "" : " ") + ("[" + c + "]");
    g_changes.clear();
    return out;
  }

  scoped_game_state with_hero{[] {
    game_state_record s = g_game_state;
    s.hero = nullptr;
    return s;
  }()};
  district_graph graph;
  std::unique_ptr<region_table> table;
  std::unique_ptr<entity> hero;
  std::unique_ptr<current_spawn_pack> pack;
  std::unique_ptr<region_spawn_manager> manager;
};

TEST_F(RegionTracking, NineRegionsFillTheEightEntriesAndTheNinthIsServedUnrecorded) {
  start({});
  EXPECT_EQ(manager->on_region_loaded(nullptr), nullptr);
  // The pack has no data under the districts' own names, so every one of them is served with the
  // global interface, the ninth included.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(manager->on_region_loaded(district(i)), manager->global_interface) << i;
  ASSERT_NE(manager->global_interface, nullptr);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(manager->entry_region[i], district(i));
    EXPECT_EQ(manager->entry_name_hash[i], compute_string_hash(name_of(i).c_str()));
  }
  // Loading one already there adds nothing.
  manager->on_region_unloaded(district(2));
  EXPECT_EQ(manager->entry_interface[2], nullptr);
  load(0);
  EXPECT_EQ(manager->entry_interface[2], nullptr) << "D1 is in entry 0 already";
  load(8);
  EXPECT_EQ(manager->entry_region[2], district(8)) << "the ninth takes the freed entry";

  // The hero in the ninth region while it had no entry: no region at all.
  manager->on_region_unloaded(district(8));
  // D9 lies under the hero, but match_region_entry finds no entry for it and answers -1, so the
  // region is not kept either.
  step_to(8);
  EXPECT_EQ(manager->current_region, nullptr);
  EXPECT_EQ(manager->current_entry, -1);
  step_to(1);
  EXPECT_EQ(manager->current_region, district(1));
  EXPECT_EQ(manager->current_entry, 1);

  // A new level starts the table over; the interfaces stay with their packs.
  manager->level_init("test", nullptr);
  for (int i = 0; i < region_spawn_manager::region_entry_count; ++i) {
    EXPECT_EQ(manager->entry_interface[i], nullptr);
    EXPECT_EQ(manager->entry_region[i], nullptr);
  }
  EXPECT_EQ(manager->current_region, nullptr);
  EXPECT_NE(manager->global_interface, nullptr);
}

TEST_F(RegionTracking, UnloadingTheHerosRegionForgetsItBeforeAnotherTakesItsEntry) {
  neighborhood_set_desc set{"default", ""};
  set.definitions = {district_def("hood_a", {"D1"}), district_def("hood_b", {"D3"})};
  start({set});
  // Puts the set in force. No entry is current yet, so no neighbourhood is looked up and no event
  // is raised until the first step.
  manager->refresh_neighborhood();  // as the mission manager does on its state change
  load(0);
  load(1);
  step_to(0);
  ASSERT_EQ(manager->current_entry, 0);
  EXPECT_EQ(changes(), "[hood_a]");

  // D1 goes and D3 comes into its entry before the next tracking step.
  unload(0);
  EXPECT_EQ(manager->current_entry, -1);
  EXPECT_EQ(manager->current_region, nullptr);
  // Entry 0 is the first free one, so D3 lands exactly where the hero's region was.
  load(2);
  ASSERT_EQ(manager->entry_region[0], district(2));
  // With current_entry at -1 this stops after choosing the set. Had the index stayed 0, it would
  // read D3 from that entry and raise hood_b while the hero still stands in D1.
  manager->refresh_neighborhood();
  EXPECT_EQ(changes(), "") << "D3's neighbourhood is not taken for the hero's";
  step_to(0);
  EXPECT_EQ(manager->current_entry, -1) << "D1 has no entry now";
  EXPECT_EQ(manager->current_region, nullptr);
  EXPECT_EQ(manager->get_neighborhood_name(), "hood_a") << "the neighbourhood stays until a refresh finds another";
  step_to(2);
  EXPECT_EQ(manager->current_entry, 0);
  EXPECT_EQ(changes(), "[hood_b]");
}

TEST_F(RegionTracking, AWalkAcrossTwoDistrictsRaisesOneEventPerChange) {
  neighborhood_set_desc set{"default", ""};
  // D1 and D2 are one neighbourhood at first, D2 its own later in the list.
  set.definitions = {district_def("hood_a", {"D1", "D2", "D4"}), district_def("hood_b", {"D2"})};
  set.meta_definitions = {district_def("uptown", {"D1", "D2"})};
  start({set});
  manager->refresh_neighborhood();
  EXPECT_EQ(manager->get_neighborhood_set_name(), "default");
  for (int i = 0; i < 4; ++i) load(i);

  struct {
    int to;
    const char* events;
    const char* hood;
    const char* meta;
  } walk[] = {
      {0, "[hood_a]", "hood_a", "uptown"},
      {0, "", "hood_a", "uptown"},  // staying raises nothing
      {1, "[hood_b]", "hood_b", "uptown"},
      {1, "", "hood_b", "uptown"},
      {3, "[hood_a]", "hood_a", ""},
      {2, "[]", "", ""},  // D3 is in no definition
      {-1, "", "", ""},   // out of every district: no region, no change
      {2, "", "", ""},
      {0, "[hood_a]", "hood_a", "uptown"},
  };
  // The steps build on each other. Going from D3 out of the row and back raises nothing, because
  // the neighbourhood was null before and is null again after the new match; D1 then raises hood_a
  // once more.
  for (const auto& w : walk) {
    step_to(w.to);
    EXPECT_EQ(changes(), w.events) << "to " << w.to;
    EXPECT_EQ(manager->get_neighborhood_name(), w.hood) << "to " << w.to;
    EXPECT_EQ(manager->get_meta_neighborhood_name(), w.meta) << "to " << w.to;
  }
}

TEST_F(RegionTracking, StripsMatchByTheRegionsStripHashAndTheLastHoldingSetWins) {
  neighborhood_set_desc first{"first", ""};
  first.definitions = {district_def("first_hood", {"D1"})};
  neighborhood_set_desc second{"second", ""};
  // The second definition lists the region's own name and would match if strips were compared by
  // it. The expected waterfront shows that the strip hash decides.
  second.definitions = {{"strip_neighborhood_definition", "waterfront", {"Harbour Road"}},
                        {"strip_neighborhood_definition", "by_name", {"strip_9"}},
                        district_def("second_hood", {"D1"})};
  start({first, second});
  manager->refresh_neighborhood();
  EXPECT_EQ(manager->get_neighborhood_set_name(), "second") << "both hold: the last";
  load(0);
  load(9);
  step_to(0);
  EXPECT_EQ(changes(), "[second_hood]");
  step_to(9);
  EXPECT_EQ(changes(), "[waterfront]") << "by the strip hash, never by the region's own name";
}

// A set whose condition stops holding while a later one's starts: the later
// set comes in with no neighbourhood (no event), then the same refresh
// raises the event for the region's neighbourhood in the new set.
TEST_F(RegionTracking, ASetWhoseConditionStopsHoldingGivesWayToTheNextThatHolds) {
  neighborhood_set_desc day{"day", ""};
  day.definitions = {district_def("market", {"D1"})};
  neighborhood_set_desc night{"night", ""};
  night.definitions = {district_def("market", {"D1"})};
  start({day, night});
  // Whatever the act, it is not above 1000; a node without a test holds.
  state_condition holds{};
  state_condition never{};
  never.kind_op = condition_kind_act | condition_op_greater;
  never.value = 1000.0f;
  // The loaded sets are changed in place, so that the test can switch their conditions without
  // building another pack.
  neighborhood_set* first = manager->neighborhoods->sets[0];
  neighborhood_set* second = manager->neighborhoods->sets[1];
  first->condition = &holds;
  second->condition = &never;
  manager->refresh_neighborhood();
  EXPECT_EQ(manager->get_neighborhood_set_name(), "day");
  load(0);
  step_to(0);
  EXPECT_EQ(changes(), "[market]");

  first->condition = &never;
  second->condition = &holds;
  // The chosen set changes from day to night, which clears the neighbourhood. The lookup then
  // finds night's market, compares it with null and raises the event, although the name is the
  // same as before.
  manager->refresh_neighborhood();
  EXPECT_EQ(manager->get_neighborhood_set_name(), "night");
  EXPECT_EQ(changes(), "[market]") << "another set's definition of the same name";
  first->condition = &holds;  // both hold: the last still wins
  manager->refresh_neighborhood();
  EXPECT_EQ(manager->get_neighborhood_set_name(), "night");
  EXPECT_EQ(changes(), "");
  // The conditions are locals of this test, while the sets live on in the pack until TearDown, so
  // the pointers are taken out before the locals end.
  first->condition = nullptr;
  second->condition = nullptr;
}

TEST_F(RegionTracking, WithoutAHeroTrackingDoesNothing) {
  neighborhood_set_desc set{"default", ""};
  set.definitions = {district_def("hood_a", {"D1"}), district_def("hood_b", {"D2"})};
  start({set});
  manager->refresh_neighborhood();
  load(0);
  load(1);
  step_to(0);
  EXPECT_EQ(changes(), "[hood_a]");
  // The move to x = 15 matters: if tracking still ran on the old position's owner, D2 would come
  // in and raise hood_b. The expected state is still that of D1.
  hero->set_abs_position(vector3d(15, 5, 5));  // into D2, then the hero goes
  g_walker = nullptr;
  for (int i = 0; i < 3; ++i) manager->frame_advance(0.016f);
  EXPECT_EQ(manager->current_region, district(0));
  EXPECT_EQ(manager->current_entry, 0);
  EXPECT_EQ(changes(), "");
  EXPECT_EQ(manager->get_neighborhood_name(), "hood_a");
}

TEST_F(RegionTracking, WithoutNeighbourhoodsNothingIsChosenAndTheNamesAreEmpty) {
  // start is not used here, as it insists on the neighborhoods resource. The region still gets its
  // entry and is tracked; refresh_neighborhood returns at once, so no set is ever chosen.
  pack = std::make_unique<current_spawn_pack>(std::vector<spawn_pack_resource>{
      {"global", region_spawn_interface_resource_type, region_info_image({1, 2, 3})}});
  manager = std::make_unique<region_spawn_manager>();
  manager->level_init("test", nullptr);
  EXPECT_EQ(manager->neighborhoods, nullptr);
  load(0);
  manager->refresh_neighborhood();
  step_to(0);
  EXPECT_EQ(manager->current_entry, 0);
  EXPECT_EQ(changes(), "");
  EXPECT_EQ(manager->get_neighborhood_set_name(), "");
  EXPECT_EQ(manager->get_neighborhood_name(), "");
}

// A change of neighbourhood under the hero selects that neighbourhood's
// spawn tables; a step that changes nothing leaves the pools alone.
TEST_F(RegionTracking, ANeighbourhoodChangeSelectsTheNeighbourhoodsSpawnTables) {
  mission_manager missions;  // between missions
  // Both globals are saved because they are about to point at objects that end with this test: the
  // local mission manager and the fixture's manager.
  mission_manager* saved_missions = g_mission_manager;
  region_spawn_manager* saved_manager = g_region_spawn_manager;
  missions.state = ms_between_missions;  // past its start-up wait
  g_mission_manager = &missions;
  spawn_table_classes_ready();
  install_spawn_table_resource_handlers();

  neighborhood_set_desc set{"default", ""};
  set.definitions = {district_def("hood_a", {"D1", "D2"}), district_def("hood_b", {"D3"})};
  spawn_table_interface_desc global;
  // The global interface refers to the collections by the hash of their names. Each collection
  // belongs to one neighbourhood and names its items in rules, and city_items holds the items
  // themselves, so all the names have to agree.
  global.item_collections = {compute_string_hash("hood_a"), compute_string_hash("hood_b")};
  global.static_item_collections = {compute_string_hash("city_items")};
  spawn_item_collection_desc a;
  a.neighborhood = "hood_a";
  a.item_rules = {{"", "", {"thug"}, {}, {}}};
  spawn_item_collection_desc b;
  b.neighborhood = "hood_b";
  b.item_rules = {{"", "", {"cop"}, {}, {}}};
  static_spawn_item_collection_desc items;
  for (const char* name : {"thug", "cop"}) {
    spawn_item_desc d;
    d.name = name;
    d.script_name = name;
    items.items.push_back(d);
  }
  pack = std::make_unique<current_spawn_pack>(std::vector<spawn_pack_resource>{
      {"global", region_spawn_interface_resource_type, region_info_image({1, 2, 3})},
      {"neighborhoods", neighborhood_interface_resource_type, neighborhood_info_image({set})},
      {"global", spawn_table_resource_type, spawn_table_interface_image(global)},
      {"hood_a", spawn_item_collection_resource_type, spawn_item_collection_image(a)},
      {"hood_b", spawn_item_collection_resource_type, spawn_item_collection_image(b)},
      {"city_items", spawn_items_resource_type, static_spawn_item_collection_image(items)},
  });
  ASSERT_TRUE(pack->loaded);
  manager = std::make_unique<region_spawn_manager>();
  // The selection is told to update without being handed a manager, so this one is put in the
  // global before its level starts.
  g_region_spawn_manager = manager.get();
  manager->level_init("test", nullptr);
  ASSERT_NE(g_spawn_table_manager, nullptr);
  spawn_table_selection& selection = g_spawn_table_manager->selection;
  ASSERT_NE(selection.tables, nullptr);
  manager->refresh_neighborhood();
  for (int i = 0; i < 3; ++i) load(i);
  // The names in the ambient pool, in pool order and separated by spaces.
  auto pool = [&] {
    std::string out;
    for (const static_spawn_item* i : selection.ambient_pool) out += (out.empty() ? "" : " ") + std::string(i->name.c_str());
    return out;
  };

  step_to(0);
  EXPECT_EQ(pool(), "thug");
  selection.push_mission_item("cop");  // a mark that a new selection would clear
  // D2 is another region but has the same definition, so the three pointers compared in
  // match_region_entry are unchanged and the selection is not updated. The cop added by hand
  // therefore survives.
  step_to(1);
  EXPECT_EQ(changes(), "[hood_a]");
  EXPECT_EQ(pool(), "thug cop") << "the same neighbourhood: not selected again";
  // D3 brings another definition, so the pool is filled anew from hood_b: thug is gone.
  step_to(2);
  EXPECT_EQ(changes(), "[hood_b]");
  EXPECT_EQ(pool(), "cop");

  g_region_spawn_manager = saved_manager;
  g_mission_manager = saved_missions;
}

TEST_F(RegionTracking, ThePopulationFrameRunsInItsFixedOrder) {
  start({});
  // Making the manager has already recorded its constructor, so the log is emptied to leave just
  // the calls of one frame.
  platform::call_log_clear();
  {
    frame_trace_scope trace;
    manager->frame_advance(0.25f);
  }
  // The exact list fixes both the order and the number of calls: tracking before the three
  // managers, each once. The spectacle step records no call of its own, so its place is not
  // checked here.
  EXPECT_EQ(platform::call_log_calls("engine"), (std::vector<std::string>{"region_spawn_manager::frame_advance",
                                             "region_spawn_manager::track_hero_region",
                                             "spawn_table_manager::frame_advance", "summon_manager::frame_advance",
                                             "region_pack_manager::frame_advance"}));
}

}  // namespace
