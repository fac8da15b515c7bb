/*
 * Tests cross-neighbourhood spawn items against real managers, with only the user interface
 * replaced by a recorder. The fixture loads three one-point lists into the shared spawn table
 * manager, and each test loads an item, places the hero, and steps the item either directly with
 * update or through the manager's spawn_standing_items. Results are read from the item's state,
 * from the recorded markers, map points and dialogs, and from the counter of a quest that listens
 * for the arrival event. The manager's selection holds raw pointers into the loaded images, so a
 * selection list has to be cleared before the image behind it goes.
 */
#include "entity/model/services/game_state.h"
#include "world/peds/cross_spawn_state.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/call_log.h"
#include "core/base/service_table.h"
#include "core/strings/string_hash.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "entity/model/entity_names.h"
#include "fixtures/missions/quest_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "resources/mash/mash_object.h"
#include "world/missions/quests/quest_manager.h"
#include "world/missions/quests/quest_resources.h"
#include "world/peds/cross_spawn_ui.h"
#include "world/peds/spawn_tables/tables/active_spawn_item.h"
#include "world/peds/spawn_tables/regions/neighborhood_info.h"
#include "world/peds/spawn_tables/regions/region_pack_manager.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "world/peds/spawn_tables/tables/spawn_items.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"
#include "world/peds/spawn_tables/tables/spawn_table_test_support.h"

namespace {

// What the user interface was asked for: the markers and map points that
// stand now, each map point's last state, the dialogs opened.
struct ui_record {
  std::vector<finger_of_god*> fog;
  // Counts every marker ever made and does not fall on removal, so a test can tell markers that
  // stayed from markers taken away and made again.
  int fog_made = 0;
  std::map<uint32_t, int32_t> map;  // slot -> state
  std::vector<int32_t> kinds;
  uint32_t next_slot = 0;
  int dialogs = 0;
  int32_t selection = 2;
  bool black = false;
};
// The recording callbacks capture nothing, so they reach the running test's record through this
// pointer. It must stay set for as long as an item can still ask for a marker to be removed, which
// includes the release of the items in TearDown.
ui_record* g_ui = nullptr;
entity*& g_cross_hero = g_game_state.hero;  // the record's, while a test runs
// Stand-ins for the markers: only their addresses are used.
char g_marker_tokens[64];

mission_ui_services recording_ui() {
  // Starts from the answers installed now, so the entries not replaced below keep their behaviour.
  mission_ui_services s = mission_ui();
  s.add_fog_marker = [](const vector3d&, float) {
    // The address identifies the marker and is never read through. Addresses repeat after 64
    // markers, and since removal erases by address, two live markers sharing one would vanish
    // together; a test here makes only a few.
    finger_of_god* e = reinterpret_cast<finger_of_god*>(&g_marker_tokens[g_ui->fog_made++ % 64]);
    g_ui->fog.push_back(e);
    return e;
  };
  s.remove_fog_marker = [](finger_of_god* e) { std::erase(g_ui->fog, e); };
  s.fog_marker_tracker = [](finger_of_god*) -> void* { return nullptr; };
  s.add_cross_map_point = [](const vector3d&, int32_t kind, bool) {
    g_ui->kinds.push_back(kind);
    // A new point starts at -1, which no test expects, so a point whose state was never set cannot
    // pass for one in state 0.
    g_ui->map[g_ui->next_slot] = -1;
    return g_ui->next_slot++;
  };
  s.set_map_point_state = [](uint32_t slot, int32_t state) {
    // A state for a removed slot is dropped. Plain indexing would bring the slot back into the map
    // and spoil the tests that count the standing points.
    if (g_ui->map.count(slot) != 0) g_ui->map[slot] = state;
  };
  s.remove_map_point = [](uint32_t slot) { g_ui->map.erase(slot); };
  s.is_black_screen = [] { return g_ui->black; };
  // Opening only counts. The player's answer is played by the test, which sets selection and then
  // raises DIALOG_3D_SELECTION.
  s.dialog_open = [](int32_t) { ++g_ui->dialogs; };
  s.dialog_selection = [] { return g_ui->selection; };
  return s;
}

// A quest manager with one active quest whose kind-5 objective counts the
// arrivals' event "COURIER_MET".
struct courier_quest {
  courier_quest() {
    quest_desc q;
    q.name = "q_courier";
    q.kind = 1;
    q.objectives[0] = quest_objective_desc{5, "COURIER_MET", 5, ""};
    image = std::make_unique<fixture_buffer>(quest_descriptions_image(0, {q}));
    // The descriptions are fixed up from the buffer that image owns, so the buffer has to outlive
    // both group and the quest record that takes its desc from it.
    group = mash_fixup_resource<quest_descriptions>(image->data(), image->size());
    quest_manager::quest_record r{"q_courier", quest_manager::quest_active};
    r.desc = group->quests.data[0];
    manager.quests.push_back(r);
    saved = g_quest_manager;
    g_quest_manager = &manager;
  }
  ~courier_quest() {
    // The global goes back first, so nothing reaches this manager while it is emptied. The records
    // go before the group's members are released because their desc comes from the group, and
    // image, declared after manager, is destroyed before it.
    g_quest_manager = saved;
    manager.quests.clear();
    group->release_members();
  }
  int32_t count() const { return manager.quests[0].counter[0]; }
  quest_manager manager;
  quest_manager* saved = nullptr;
  std::unique_ptr<fixture_buffer> image;
  quest_descriptions* group = nullptr;
};

// A live item that is ready at once and gives its position back as the
// real ones do.
struct standing_item : active_spawn_item {
  bool try_activate() override { return true; }
  bool release(bool) override {
    // The owner is told the position before the field is cleared, as afterwards there would be
    // nothing left to hand back. An item without an owner just drops its position.
    if (owner != nullptr) owner->on_active_item_ended(position);
    position = nullptr;
    return true;
  }
  void add_entity(uint32_t) override {}
  void collect_flag_sets(std::vector<mString>*) const override {}
};

// One point per spawn point list: "a" at x = 100, "b" at z = 100, "c" at
// x = -100, all on the ground.
spawn_point_list_collection_desc three_lists() {
  spawn_point_list_collection_desc d;
  const struct {
    const char* name;
    std::array<float, 3> at;
  } lists[] = {{"a", {100, 0, 0}}, {"b", {0, 0, 100}}, {"c", {-100, 0, 0}}};
  for (const auto& l : lists) {
    spawn_point_desc p;
    p.position = l.at;
    d.lists.push_back({l.name, {p}});
  }
  return d;
}

spawn_item_desc cross_desc(std::vector<std::vector<std::string>> stages, float stage_time, float radius) {
  spawn_item_desc d;
  d.class_name = "cross_neighborhood_spawn";
  d.name = "courier";
  d.script_name = "courier_script";
  d.stages = std::move(stages);
  // The warnings are fractions of this time: with 8 seconds, 0.5 falls at 4 seconds left and 0.25
  // at 2 seconds left. A time of 0 selects fog markers in place of timed map points.
  d.stage_time = stage_time;
  d.first_warning = 0.5f;
  d.second_warning = 0.25f;
  d.radius = radius;
  // Written in lower case while the objective of courier_quest names COURIER_MET, so the tests
  // that expect a count of 1 also need the two spellings to match.
  d.quest_event_name = "courier_met";
  return d;
}

// A spawn manager with its managers, a hero, the recording ui and the
// three lists loaded and known to the selection.
class CrossSpawn : public ::testing::Test {
 protected:
  void SetUp() override {
    entity_handle_table_init();
    event_registry_setup();
    hero = std::make_unique<entity>(string_hash("cross_hero"), 0);
    hero_hook = std::make_unique<scoped_game_state>(g_game_state);
    g_cross_hero = hero.get();
    g_ui = &ui;
    ui_hook = std::make_unique<scoped_install<mission_ui_services>>(mission_ui, recording_ui());
    saved_region_manager = g_region_spawn_manager;
    regions = std::make_unique<region_spawn_manager>();
    g_region_spawn_manager = regions.get();
    // The manager is the shared global one and outlives the test, so whatever a test puts in its
    // selection has to be taken out again.
    m = g_spawn_table_manager;
    lists = std::make_unique<loaded_spawn_image<spawn_point_list_collection>>(
        spawn_point_list_collection_image(three_lists()), spawn_points_resource_type);
    // The selection keeps the addresses of records inside the loaded image, not copies.
    for_each_record(lists->root->lists, [&](spawn_point_list& l) { m->selection.spawn_point_lists.add(&l); });
    platform::call_log_clear();
  }
  void TearDown() override {
    // Order matters from here on. The selection lets go of the items before their image is freed,
    // and the items are released while the point lists, the recording ui and g_ui still stand,
    // because their release gives points back and removes markers.
    m->selection.cross_neighborhood_items.clear();
    m->selection.quest_cross_neighborhood_items.clear();
    items.reset();
    m->selection.spawn_point_lists.clear();
    lists.reset();
    regions.reset();
    g_region_spawn_manager = saved_region_manager;
    ui_hook.reset();
    g_ui = nullptr;
    // The game state scope closes before the hero entity is destroyed on the next line; the entity
    // in turn goes before the event registry and the handle table set up ahead of it.
    hero_hook.reset();
    hero.reset();
    event_registry_shutdown();
    entity_handle_table_free();
  }

  // Builds an image holding just this item and enters the item in the selection. The reference is
  // good until items is reset or replaced. A test that loads again first clears the selection's
  // list, which would otherwise keep a pointer into the old image.
  cross_neighborhood_spawn& load(const spawn_item_desc& d) {
    static_spawn_item_collection_desc c;
    c.items = {d};
    items = std::make_unique<loaded_spawn_image<static_spawn_item_collection>>(static_spawn_item_collection_image(c),
                                                                              spawn_items_resource_type);
    auto* item = static_cast<cross_neighborhood_spawn*>(items->root->items[0]);
    m->selection.cross_neighborhood_items.push_back(item);
    return *item;
  }
  // Only moves the hero; an item notices arrival or departure on its next update.
  void hero_at(float x, float y, float z) { hero->set_abs_position(vector3d(x, y, z)); }
  // Compares addresses only, so it can be asked about a point without reading it.
  bool borrowed(const reserved_spawn_position* p) const {
    return std::find(m->borrowed_positions.begin(), m->borrowed_positions.end(), p) != m->borrowed_positions.end();
  }

  ui_record ui;
  std::unique_ptr<entity> hero;
  std::unique_ptr<scoped_game_state> hero_hook;
  std::unique_ptr<scoped_install<mission_ui_services>> ui_hook;
  region_spawn_manager* saved_region_manager = nullptr;
  std::unique_ptr<region_spawn_manager> regions;
  spawn_table_manager* m = nullptr;
  std::unique_ptr<loaded_spawn_image<spawn_point_list_collection>> lists;
  std::unique_ptr<loaded_spawn_image<static_spawn_item_collection>> items;
};

TEST_F(CrossSpawn, AStageAdvancesWhenThePointsItGotHaveRunOutEvenWhenANameFoundNone) {
  const struct {
    const char* what;
    std::vector<std::vector<std::string>> stages;
    std::vector<uint32_t> stage_points;
    uint32_t stage_after;  // after five updates of 2.5 s
    std::vector<float> timers;
  } cases[] = {
      {"a missing name in the first stage", {{"a", "missing"}, {"b"}}, {1, 1}, 1, {0.0f, 7.5f}},
      {"every name present", {{"a", "b"}, {"c"}}, {2, 1}, 1, {0.0f, 0.0f, 7.5f}},
      {"a first stage with no point at all", {{"missing"}, {"a"}}, {0, 1}, 2, {0.0f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    hero_at(0, 0, -500);
    cross_neighborhood_spawn& item = load(cross_desc(c.stages, 10.0f, 5.0f));
    // The hero stands far from all three points, so every update counts time. With 10 seconds a
    // stage, the fourth update brings the first stage to 0 and the fifth takes 2.5 from the next,
    // leaving 7.5. Points of one stage run down together, which gives 0, 0, 7.5 for a, b, c. A
    // first stage without points must not hold up the second, whose 10 seconds also run out within
    // the five updates.
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(item.update(2.5f));
    EXPECT_EQ(item.state->stage_points, c.stage_points);
    EXPECT_EQ(item.state->current_stage, c.stage_after);
    EXPECT_EQ(item.state->timers, c.timers) << "later stages wait with their full time";
    // Points of every stage have a map point, those of finished and of waiting stages included.
    EXPECT_EQ(ui.map.size(), item.state->points.size());
    for (int32_t kind : ui.kinds) EXPECT_EQ(kind, cross_map_point_kind);
    m->selection.cross_neighborhood_items.clear();
    items.reset();
    EXPECT_TRUE(ui.map.empty()) << "the release takes its map points away";
    // Removing a map point does not touch this list, so it is emptied by hand for the next case.
    ui.kinds.clear();
  }
}

TEST_F(CrossSpawn, MapPointStatesFollowTheWarningFractionsAndTheLastStageStopsTheCount) {
  hero_at(0, 0, -500);
  cross_neighborhood_spawn& item = load(cross_desc({{"a"}}, 8.0f, 5.0f));
  const struct {
    float dt;
    int32_t state;
  } steps[] = {{0.0f, 0}, {3.0f, 0}, {1.0f, 1}, {1.0f, 1}, {1.0f, 2}, {3.0f, 2}};
  for (const auto& s : steps) {
    item.update(s.dt);
    ASSERT_EQ(ui.map.size(), 1u);
    EXPECT_EQ(ui.map.begin()->second, s.state) << "after " << s.dt;
  }
  EXPECT_EQ(item.state->current_stage, 1u);
  item.update(5.0f);
  EXPECT_EQ(item.state->timers, std::vector<float>{0.0f});
  EXPECT_EQ(item.state->current_stage, 1u) << "past the last stage nothing counts";
}

TEST_F(CrossSpawn, PresenceByRadiusOrByTheHomeNeighbourhood) {
  neighborhood_definition docks;
  docks.name = "docks";
  neighborhood_definition park;
  park.name = "park";
  const struct {
    const char* what;
    float radius;
    const char* home;
    const neighborhood_definition* here;
    vector3d hero;
    bool present;
  } cases[] = {
      {"within the radius", 10.0f, "", nullptr, {105, 0, 0}, true},
      {"outside it", 10.0f, "", nullptr, {111, 0, 0}, false},
      {"above it: the height counts", 10.0f, "", nullptr, {100, 11, 0}, false},
      {"no radius, no home: never", 0.0f, "", &docks, {100, 0, 0}, false},
      {"no radius, at home anywhere", 0.0f, "docks", &docks, {0, 0, -900}, true},
      {"no radius, away from home", 0.0f, "docks", &park, {100, 0, 0}, false},
      {"radius at home: the distance stands", 10.0f, "docks", &docks, {0, 0, -900}, false},
      {"radius at home and near", 10.0f, "docks", &docks, {101, 0, 0}, true},
      {"near but away from home", 10.0f, "docks", &park, {101, 0, 0}, false},
      {"near with no neighbourhood known", 10.0f, "docks", nullptr, {101, 0, 0}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    spawn_item_desc d = cross_desc({{"a"}}, 30.0f, c.radius);
    d.home_neighbourhood = c.home;
    cross_neighborhood_spawn& item = load(d);
    // Points at a local definition. It is set back to null at the end of the test because docks
    // and park are gone before TearDown runs.
    regions->current_neighborhood = c.here;
    hero_at(c.hero.x, c.hero.y, c.hero.z);
    // Radius and home are separate conditions that must both hold when both are given. At x = 105
    // the hero is 5 from point a and inside a radius of 10; at x = 101 he is nearer still, yet
    // counts as away when the current neighbourhood is park or unknown.
    EXPECT_EQ(item.update(1.0f), c.present);
    EXPECT_EQ(ui.map.size(), c.present ? 0u : 1u) << "map points only while away";
    // The timers come with the map points, and run only while away.
    EXPECT_EQ(item.state->timers, c.present ? std::vector<float>{} : std::vector<float>{29.0f});
    m->selection.cross_neighborhood_items.clear();
    items.reset();
  }
  regions->current_neighborhood = nullptr;
}

TEST_F(CrossSpawn, NoStageTimeShowsFogMarkersAndNeverAdvances) {
  hero_at(0, 0, -500);
  cross_neighborhood_spawn& item = load(cross_desc({{"a", "b"}, {"c"}}, 0.0f, 5.0f));
  for (int i = 0; i < 3; ++i) item.update(100.0f);
  // One marker for each of a, b and c: without a stage time the points of later stages are shown
  // from the start, and 300 seconds of updates move no stage on.
  EXPECT_EQ(ui.fog.size(), 3u);
  EXPECT_EQ(ui.fog_made, 3) << "made once";
  EXPECT_TRUE(ui.map.empty());
  EXPECT_EQ(item.state->current_stage, 0u);
  hero_at(100, 0, 1);
  EXPECT_TRUE(item.update(1.0f));
  EXPECT_TRUE(ui.fog.empty()) << "the hero's arrival takes them away";
}

TEST_F(CrossSpawn, ArrivalSendsTheQuestEventOnceAndWaitsForTheBlackScreen) {
  courier_quest quests;
  cross_neighborhood_spawn& item = load(cross_desc({{"a"}}, 30.0f, 10.0f));
  hero_at(100, 0, 0);
  ui.black = true;
  // The hero counts as present even while the screen is black; only the event is held back. The
  // two updates after the screen clears then show that it is sent, and sent once.
  EXPECT_TRUE(item.update(0.1f));
  EXPECT_EQ(quests.count(), 0) << "not behind the loading screen";
  ui.black = false;
  item.update(0.1f);
  item.update(0.1f);
  EXPECT_EQ(quests.count(), 1);
}

TEST_F(CrossSpawn, TheDialogAsksOncePerVisitAndOnlyOptionTwoSendsTheEvent) {
  courier_quest quests;
  spawn_item_desc d = cross_desc({{"a"}}, 30.0f, 10.0f);
  d.ask_first = true;
  cross_neighborhood_spawn& item = load(d);
  hero_at(100, 0, 0);
  item.update(0.1f);
  item.update(0.1f);
  EXPECT_EQ(ui.dialogs, 1);
  EXPECT_NE(item.dialog_callback, 0u);
  // The recorder answers 2 unless told otherwise, so the refusal has to be set before the event is
  // raised.
  ui.selection = 1;
  raise_event(event_id::DIALOG_3D_SELECTION, 0);
  EXPECT_EQ(item.dialog_callback, 0u);
  EXPECT_FALSE(event_has_callbacks(0, event_id::DIALOG_3D_SELECTION)) << "any answer removes the callback";
  EXPECT_EQ(quests.count(), 0);

  hero_at(0, 0, -500);
  // This update while the hero is away is what ends the visit. Moving him out and back without one
  // would go unnoticed, and the dialog would not be asked again.
  item.update(0.1f);
  hero_at(100, 0, 0);
  item.update(0.1f);
  EXPECT_EQ(ui.dialogs, 2) << "asked again after the hero was away";
  ui.selection = 2;
  raise_event(event_id::DIALOG_3D_SELECTION, 0);
  // The first answer removed the callback, so a second raise must leave the count at 1.
  raise_event(event_id::DIALOG_3D_SELECTION, 0);
  EXPECT_EQ(quests.count(), 1);
}

TEST_F(CrossSpawn, TheStandingStepSpawnsAtTheNearestPointAndEndsTheItemWhenTheHeroLeaves) {
  cross_neighborhood_spawn& item = load(cross_desc({{"a", "c"}}, 30.0f, 50.0f));
  // The pack manager has laid its slots out and asks for nothing.
  g_region_pack_manager->layout_request = 0;
  // The hero is 10 from c and 190 from a, so with a radius of 50 only c is in reach. Its index is
  // 1 because points follow the order of the names in the stage.
  hero_at(-90, 0, 0);
  m->spawn_standing_items(0.1f);
  ASSERT_EQ(m->selection.new_items.size(), 1u);
  active_spawn_item* live = m->selection.new_items[0];
  EXPECT_EQ(item.state->live_item, live);
  EXPECT_EQ(live->position, item.state->points[1]) << "c is the nearer";
  EXPECT_FALSE(item.may_spawn());
  m->spawn_standing_items(0.1f);
  EXPECT_EQ(m->selection.new_items.size(), 1u) << "one instance";

  hero_at(0, 0, -500);
  // The step that ends the live item puts up no markers; they return on the step after, which is
  // why the map is checked twice.
  m->spawn_standing_items(0.1f);
  EXPECT_TRUE(m->selection.new_items.empty());
  EXPECT_EQ(item.state->live_item, nullptr);
  EXPECT_EQ(item.live_count, 0u);
  EXPECT_EQ(item.state->points.size(), 2u) << "the points stay";
  EXPECT_TRUE(ui.map.empty());
  m->spawn_standing_items(0.1f);
  EXPECT_EQ(ui.map.size(), 2u) << "the markers come back on the next step";
  EXPECT_TRUE(m->selection.new_items.empty());
}

TEST_F(CrossSpawn, AStartThatKeepsFailingSendsTheArrivalOnce) {
  courier_quest quests;
  load(cross_desc({{"a"}}, 30.0f, 10.0f));
  hero_at(100, 0, 0);
  // The premise of the test: with a layout request standing no start succeeds, so each of the
  // three steps finds the hero present and nothing live. The event must not be repeated with each
  // new attempt.
  ASSERT_NE(g_region_pack_manager->layout_request, 0u) << "the pack manager refuses every record";
  for (int i = 0; i < 3; ++i) m->spawn_standing_items(0.1f);
  EXPECT_TRUE(m->selection.new_items.empty());
  EXPECT_EQ(quests.count(), 1);
}

TEST_F(CrossSpawn, ALiveItemTheUnloadPassDestroysIsForgotten) {
  cross_neighborhood_spawn& item = load(cross_desc({{"a"}}, 30.0f, 10.0f));
  hero_at(0, 0, -500);
  item.update(0.1f);
  auto* live = new standing_item();
  live->owner = &item;
  m->selection.live_items.push_back(live);
  item.state->live_item = live;
  // The list entry, the live pointer and the count are set by hand to look like a started item,
  // and may_spawn has to refuse while they stand.
  ++item.live_count;
  EXPECT_FALSE(item.may_spawn());
  // The live item is destroyed in this call, so the test neither deletes it nor reads it
  // afterwards.
  region_pack_unlist_live_item(live);
  EXPECT_TRUE(m->selection.live_items.empty());
  EXPECT_EQ(item.state->live_item, nullptr);
  EXPECT_TRUE(item.may_spawn());
}

TEST_F(CrossSpawn, ReleaseGivesItsPointsBackAndTakesTheDialogCallbackAway) {
  spawn_item_desc d = cross_desc({{"a"}, {"b"}}, 0.0f, 10.0f);
  d.ask_first = true;
  cross_neighborhood_spawn& item = load(d);
  hero_at(100, 0, 0);
  item.update(0.1f);
  ASSERT_EQ(item.state->points.size(), 2u);
  EXPECT_TRUE(borrowed(item.state->points[0]));
  EXPECT_TRUE(event_has_callbacks(0, event_id::DIALOG_3D_SELECTION));
  // The visit borrowed the points and registered the dialog callback; leaving puts up the fog
  // markers. The release below therefore has all three kinds of hold to undo.
  hero_at(0, 0, -500);
  item.update(0.1f);
  EXPECT_EQ(ui.fog.size(), 2u);

  m->selection.cross_neighborhood_items.clear();
  items.reset();
  EXPECT_TRUE(m->borrowed_positions.empty());
  EXPECT_FALSE(event_has_callbacks(0, event_id::DIALOG_3D_SELECTION));
  EXPECT_TRUE(ui.fog.empty());
  raise_event(event_id::DIALOG_3D_SELECTION, 0);  // reaches nothing that is gone

  // The pack of the points unloads after: nothing is left pointing into it.
  m->selection.spawn_point_lists.clear();
  lists.reset();
  EXPECT_TRUE(m->borrowed_positions.empty());
}

TEST_F(CrossSpawn, UnloadingTheSpawnPointsPurgesEveryHoldOnThem) {
  cross_neighborhood_spawn& item = load(cross_desc({{"a", "b"}}, 30.0f, 10.0f));
  hero_at(0, 0, -500);
  item.update(0.1f);
  ASSERT_EQ(item.state->points.size(), 2u);
  auto* live = new standing_item();
  // No owner is set, so the position can only be cleared by the unload going through the manager's
  // live items, not through the cross-neighbourhood item.
  live->position = item.state->points[0];
  m->selection.live_items.push_back(live);

  m->selection.spawn_point_lists.clear();
  // Here the points go while the item is still loaded, the reverse of the order in the test
  // before. TearDown clears and resets the lists again, which does nothing the second time.
  lists.reset();
  EXPECT_TRUE(m->borrowed_positions.empty());
  EXPECT_TRUE(item.state->points.empty()) << "built again on the next update";
  EXPECT_TRUE(ui.map.empty());
  EXPECT_EQ(live->position, nullptr);

  // Taken off the manager's list before it is deleted, so the shared manager keeps no pointer to
  // it. This item never went through a release, so the test frees it itself.
  m->selection.live_items.clear();
  delete live;
  item.update(0.1f);
  EXPECT_TRUE(item.state->points.empty()) << "no list left to build from";
}

}  // namespace
