/*
 * Runs the marker code and the quest manager around it against a fake interface that writes its
 * calls down as strings, so tests can compare the exact calls and their order. Each test loads a
 * small quest list built in memory, forces quest states with set_states, calls the function under
 * test and then reads the stored state, the marker record and the fake's log. The fake's state is
 * static and shared by all tests, so SetUp resets it, and the manager globals are swapped in there
 * and put back in TearDown.
 */
#include "world/missions/quests/quest_markers.h"
#include "world/peds/spawn_tables/tables/spawn_items.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/missions/quest_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_object.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"
#include "world/missions/mission_manager.h"
#include "world/missions/quests/quest_giver_record.h"
#include "world/missions/quests/quest_manager.h"
#include "world/missions/quests/quest_queries.h"
#include "world/missions/quests/quest_resources.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"

namespace {

// The interface as the markers see it: every marker made gets the next
// handle and tracker 100 + handle; the test drops markers to make their
// handles stale.
struct fake_ui {
  static inline uint32_t next = 0;
  // A handle is in live from its add until its remove; active is filled by the tests alone. The
  // two are independent, so a handle can be active yet no longer alive.
  static inline std::set<uint32_t> live, active;
  static inline std::vector<std::string> calls;
  static inline std::map<uint32_t, vector3d> positions;
  static inline std::map<int32_t, std::vector<std::string>> tracker_names;
  static inline std::map<int32_t, bool> quest_target;
  static inline std::map<uint32_t, std::string> texts;  // by key hash

  // The statics outlive a test. Restarting next at 0 makes the first marker of each test handle 1
  // with tracker 101, which the expected call strings rely on.
  static void reset() {
    next = 0;
    live.clear();
    active.clear();
    calls.clear();
    positions.clear();
    tracker_names.clear();
    quest_target.clear();
    texts.clear();
  }
  // %g drops trailing zeros, so 10.0 is logged as 10, unlike the three decimals in a marker's
  // label.
  static std::string at(const vector3d& p) {
    char b[64];
    std::snprintf(b, sizeof b, "%g,%g,%g", p.x, p.y, p.z);
    return b;
  }
  // Counts by prefix: "add" covers every handle, while "remove 1" would also count a removal of
  // handle 12.
  static int count(const std::string& prefix) {
    int n = 0;
    for (const std::string& c : calls) n += c.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }
  static mission_ui_services services() {
    // Starts from the table in force, so services not replaced below keep their current behaviour.
    mission_ui_services s = mission_ui();
    s.add_fog_finger_of_god = [](const vector3d& p, float, float, int32_t a, int32_t b) {
      // Incremented before use, so 0 is not the first handle given out; the marker code reads 0 as
      // no marker.
      const uint32_t h = ++next;
      live.insert(h);
      // The two integers are joined without a space, so the arguments 0 and 1 appear as "01".
      calls.push_back("add " + std::to_string(h) + " " + at(p) + " " + std::to_string(a) + std::to_string(b));
      return h;
    };
    s.remove_fog_finger_of_god = [](uint32_t h) {
      live.erase(h);
      calls.push_back("remove " + std::to_string(h));
    };
    s.marker_alive = [](uint32_t h) { return live.count(h) != 0; };
    s.marker_active = [](uint32_t h) { return active.count(h) != 0; };
    s.move_marker = [](uint32_t h, const vector3d& p) { calls.push_back("move " + std::to_string(h) + " " + at(p)); };
    s.marker_tracker = [](uint32_t h) { return static_cast<int32_t>(100 + h); };
    s.set_quest_tracker_wpt_widget_active = [](int32_t t, bool on, bool sticky) {
      // Also joined: switched on and not sticky reads "10".
      calls.push_back("wpt " + std::to_string(t) + " " + std::to_string(on) + std::to_string(sticky));
    };
    s.set_wpt_widget_render_scale = [](int32_t t, float scale) {
      // The scalar goes through the vector formatter, so a scale of 2 is logged as "2,0,0".
      // Distances below are logged the same way.
      calls.push_back("scale " + std::to_string(t) + " " + at({scale, 0, 0}));
    };
    // Below the 100 the marker code asks for, so the clamp shows up in the log as 60.
    s.tracker_max_display_distance = [](int32_t) { return 60.0f; };
    s.set_tracker_display_distance = [](int32_t t, float d) {
      calls.push_back("distance " + std::to_string(t) + " " + at({d, 0, 0}));
    };
    // Constantly false, so each follow step logs a poi call for an active marker.
    s.tracker_poi_active = [](int32_t) { return false; };
    s.set_poi_active = [](int32_t t, bool on) { calls.push_back("poi " + std::to_string(t) + " " + std::to_string(on)); };
    s.set_radar_icon = [](uint32_t h, uint32_t icon) {
      calls.push_back("icon " + std::to_string(h) + " " + std::to_string(icon));
    };
    s.tracker_count = [] { return static_cast<int32_t>(tracker_names.size()); };
    s.tracker_at = [](int32_t n) {
      // Walks the map in key order, counting n down to 0. With trackers 7, 9 and 12, index 1 gives
      // 9 and index 3 gives -1, which the callers skip.
      for (const auto& [t, names] : tracker_names)
        if (n-- == 0) return t;
      return -1;
    };
    s.tracker_name_count = [](int32_t t) { return static_cast<int32_t>(tracker_names[t].size()); };
    s.tracker_name = [](int32_t t, int32_t i) { return tracker_names[t][i].c_str(); };
    s.set_tracker_quest_target = [](int32_t t, bool on) { quest_target[t] = on; };
    // A null for an unknown hash is what makes localize_text keep the key.
    s.localized_text_for_hash = [](uint32_t h) -> const char* {
      auto it = texts.find(h);
      return it != texts.end() ? it->second.c_str() : nullptr;
    };
    return s;
  }
};

// The quest kit with a second giver "g2" at (-4, 1, 8), the mission quest
// turned in to it, the series quest given by "g1" and a silent quest (kind
// 3) given and turned in at "g1"; a spawn table manager, so givers get
// records.
class QuestMarkers : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    // The base fixture is set up first and torn down last, so the world it provides surrounds
    // everything done here.
    entity_test::world_fixture::SetUp();
    // A function-local static runs its initialiser once per process, so the classes are registered
    // once however many tests run.
    static const bool ready = [] {
      bind_quest_mash_classes();
      register_mash_classes();
      return true;
    }();
    (void)ready;
    fake_ui::reset();
    // The globals are saved before they are pointed at this fixture's members, which die with the
    // test.
    saved_missions = g_mission_manager;
    saved_tables = g_spawn_table_manager;
    saved_quests = g_quest_manager;
    missions.current_act = 0;
    missions.state = ms_between_missions;
    g_mission_manager = &missions;
    g_spawn_table_manager = &tables;
    g_quest_manager = &qm;
  }
  void TearDown() override {
    // The manager is shut down while the list, the globals and the fake interface are still in
    // place, since it holds pointers into the list and its markers are removed through that
    // interface.
    qm.shutdown();
    // Null when a test has already released the list itself, or when loading failed.
    if (list != nullptr) list->release_members();
    if (group != nullptr) group->release_members();
    g_quest_manager = saved_quests;
    g_spawn_table_manager = saved_tables;
    g_mission_manager = saved_missions;
    entity_test::world_fixture::TearDown();
  }
  // Called by each test rather than by SetUp. A failed ASSERT here returns from load only; the
  // calling test goes on, though it is already marked as failed.
  void load() {
    std::vector<quest_desc> quests = quest_kit_quests();
    quests[1].turn_in_giver = "g2";
    quests[1].reward_factors = {1.5f, 2.5f};
    quests[3].giver = "g1";
    // Copied before quests[0] is given its spawn table below, so that assignment does not reach
    // the silent quest.
    quest_desc silent = quests[0];
    silent.name = "q_silent";
    silent.kind = 3;
    silent.objectives[0] = quest_objective_desc{5, "QUIET", 1, "Q_QUIET"};
    quests.push_back(silent);
    quests[0].spawn_tables = {"kit_quest_thug"};
    quest_list_desc l = quest_kit_list();
    // Starts as a copy of the first giver, so only the name, display name and single location
    // differ. Icon and marker offset are the same for both.
    quest_giver_desc g2 = l.givers[0];
    g2.name = "g2";
    g2.display_name = "G2_NAME";
    g2.locations.resize(1);
    g2.locations[0].position = {-4.0f, 1.0f, 8.0f};
    l.givers.push_back(g2);
    // The images are fixture members, so the bytes behind the group and the list outlive the test
    // body.
    group_image = std::make_unique<fixture_buffer>(quest_descriptions_image(0, quests));
    list_image = std::make_unique<fixture_buffer>(quest_list_image(l));
    group = mash_fixup_resource<quest_descriptions>(group_image->data(), group_image->size());
    list = mash_fixup_resource<quest_list>(list_image->data(), list_image->size());
    ASSERT_NE(group, nullptr);
    ASSERT_NE(list, nullptr);
    // The list must point at its descriptions before the manager is initialised from it.
    list->groups.data[0].descriptions = group;
    qm.init_with_list(list);
    ASSERT_EQ(qm.givers.size(), 2u);
    // Without a record make_quest_giver_marker returns null, and every marker expectation would
    // fail for the wrong reason.
    ASSERT_NE(qm.givers[0]->record, nullptr);
  }
  // Sets the states by name; every other quest is locked.
  void set_states(const std::map<std::string, uint32_t>& states) {
    // Writes the progress directly and tells nobody, so stored states and markers stay as they
    // were until a test calls update_quest_giver_marker.
    for (auto& q : qm.quests) {
      auto it = states.find(q.name);
      q.progress = it != states.end() ? it->second : quest_manager::quest_locked;
    }
  }
  quest_giver_descriptor* g1() const { return qm.givers[0]; }
  uint32_t stored(int g = 0) const { return qm.giver_states[g].marker_state; }
  quest_giver_marker* marker(int g = 0) const { return static_cast<quest_giver_marker*>(qm.givers[g]->marker_record); }

  // Declared first, so it is constructed before SetUp runs and destroyed after the manager below
  // it.
  scoped_install<mission_ui_services> ui{mission_ui, fake_ui::services()};
  mission_manager missions;
  spawn_table_manager tables;
  quest_manager qm;
  mission_manager* saved_missions = nullptr;
  spawn_table_manager* saved_tables = nullptr;
  quest_manager* saved_quests = nullptr;
  std::unique_ptr<fixture_buffer> group_image, list_image;
  quest_descriptions* group = nullptr;
  quest_list* list = nullptr;
};

constexpr uint32_t L = quest_manager::quest_locked, AV = quest_manager::quest_available,
                   AC = quest_manager::quest_active, TI = quest_manager::quest_awaiting_turn_in,
                   FA = quest_manager::quest_failed, CO = quest_manager::quest_completed;
// Combined with the small states in the expectations: 1 | none_pending is what a giver without
// business computes.
constexpr uint32_t none_pending = giver_marker_nothing_pending;

TEST_F(QuestMarkers, TheGiversMarkerStateFollowsTheQuestStates) {
  load();
  struct row {
    const char* what;
    std::map<std::string, uint32_t> states;
    uint32_t g1_state;
    bool marker;
  } rows[] = {
      {"nothing in play", {}, 1 | none_pending, false},
      {"offers a quest", {{"q_punch", AV}}, 2, true},
      {"a failed quest is offered again", {{"q_punch", FA}}, 2, true},
      {"only a series quest on offer", {{"q_series", AV}}, 2 | none_pending, false},
      {"active quest turned in here", {{"q_punch", AC}}, 4 | none_pending, false},
      {"active quest turned in elsewhere", {{"q_mission", AC}}, 1 | none_pending, false},
      {"awaiting turn-in", {{"q_punch", TI}}, 8, true},
      {"an offer does not override a turn-in", {{"q_punch", TI}, {"q_mission", AV}}, 8, true},
      {"a turn-in overrides an earlier offer", {{"q_punch", AV}, {"q_silent", TI}}, 8, true},
      {"a silent quest is offered silently", {{"q_silent", AV}}, 1 | none_pending, false},
      {"a silent quest's turn-in still shows", {{"q_silent", TI}}, 8, true},
      {"completed quests show nothing", {{"q_punch", CO}}, 1 | none_pending, false},
  };
  // The rows share one manager, so each starts from the marker the last one left. Going from the
  // offer row to the failed row keeps state 2 and its marker; the series row after it has to take
  // that marker down.
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // Quests not named in the row are locked, so no quest state carries over from the row before.
    set_states(r.states);
    update_quest_giver_marker(qm, "g1");
    EXPECT_EQ(stored(), r.g1_state);
    // Present for exactly 2 or 8; the flagged 2 of the series row must leave it null.
    ASSERT_EQ(marker() != nullptr, r.marker);
    if (r.marker) {
      // The record alone is not enough: its handle must also be one the fake gave out and has not
      // removed.
      EXPECT_TRUE(fake_ui::live.count(marker()->marker)) << "made through the interface";
    }
  }
  // The turn-in elsewhere marks the other giver.
  set_states({{"q_mission", TI}});
  // q_mission is turned in to g2 by load, so its state belongs to the second giver, at index 1.
  update_quest_giver_marker(qm, "g2");
  EXPECT_EQ(stored(1), 8u);
  EXPECT_NE(marker(1), nullptr);
  // Unknown and empty names change nothing.
  const auto before = fake_ui::calls.size();
  update_quest_giver_marker(qm, "g9");
  update_quest_giver_marker(qm, "");
  // An unchanged log length shows that neither name led to a logged interface call.
  EXPECT_EQ(fake_ui::calls.size(), before);
}

TEST_F(QuestMarkers, AMarkerIsLabelledPlacedAndRebuiltOnlyWhenTheStateChanges) {
  load();
  set_states({{"q_punch", AV}});
  update_quest_giver_marker(qm, "g1");
  ASSERT_NE(marker(), nullptr);
  // The label has the giver's own height of 0, while the marker below is added at height 2.
  EXPECT_EQ(marker()->label, "g1 has a quest for you\nat 10.000,0.000,20.000");
  // The full sequence is compared, so order counts: the marker first, then its tracker, the radar
  // icon last. Handle 1 gives tracker 101.
  EXPECT_EQ(fake_ui::calls, (std::vector<std::string>{"add 1 10,2,20 01", "wpt 101 10", "scale 101 2,0,0",
                                                      "distance 101 60,0,0", "icon 1 3"}))
      << "at the giver plus its offset; display distance clamped to the tracker's maximum";
  update_quest_giver_marker(qm, "g1");
  EXPECT_EQ(fake_ui::count("add"), 1) << "the same state leaves the marker in place";
  // The frame moves it after its giver and switches an active one's POI on.
  fake_ui::calls.clear();
  // The marker must be active for the poi call; the move would be logged either way.
  fake_ui::active.insert(1);
  follow_quest_giver_markers(qm);
  EXPECT_EQ(fake_ui::calls, (std::vector<std::string>{"poi 101 1", "move 1 10,2,20"}));
  set_states({{"q_punch", TI}});
  // The state goes from 2 to 8, so handle 1 is removed and handle 2 made. The label is built once
  // per record, which is why it changes only with a new marker.
  update_quest_giver_marker(qm, "g1");
  EXPECT_EQ(marker()->label, "g1 is awaiting turnin\nat 10.000,0.000,20.000");
  EXPECT_EQ(fake_ui::count("remove 1"), 1);
  EXPECT_EQ(fake_ui::live, std::set<uint32_t>{2});
  // Special givers never get one, but their state is kept.
  set_states({});
  // Brings the giver back to no marker and a flagged 1, so the later update sees a real change to
  // 2 and does try to make one.
  update_quest_giver_marker(qm, "g1");
  g1()->special = 1;
  set_states({{"q_punch", AV}});
  update_quest_giver_marker(qm, "g1");
  EXPECT_EQ(stored(), 2u);
  // The state is stored after the attempt whatever its result, hence 2 without a marker.
  EXPECT_EQ(marker(), nullptr);
  EXPECT_TRUE(fake_ui::live.empty());
}

// The reset leaves 1 stored while the quests compute 1 | nothing-pending,
// so the next update of a giver still takes its old marker down.
TEST_F(QuestMarkers, AfterResetAllTheNextUpdateTakesTheOldMarkerDown) {
  load();
  set_states({{"q_punch", AV}});
  update_quest_giver_marker(qm, "g1");
  ASSERT_NE(marker(), nullptr);
  qm.reset_all();
  EXPECT_EQ(stored(), 1u);
  EXPECT_NE(marker(), nullptr) << "the reset itself destroys nothing";
  // With the flagged value stored by the reset, this update would find no change, return early and
  // leave the marker standing.
  update_quest_giver_marker(qm, "g1");
  EXPECT_EQ(stored(), 1u | none_pending);
  EXPECT_EQ(marker(), nullptr);
  EXPECT_TRUE(fake_ui::live.empty()) << "no marker left behind";
}

TEST_F(QuestMarkers, AMarkerTheInterfaceDroppedCountsAsNone) {
  load();
  set_states({{"q_punch", AV}});
  update_quest_giver_marker(qm, "g1");
  ASSERT_NE(marker(), nullptr);
  fake_ui::live.clear();  // gone without the record hearing of it
  // Handle 1 is still reported active, so only the alive check can keep the follow step from
  // touching it.
  fake_ui::active.insert(1);
  fake_ui::calls.clear();
  follow_quest_giver_markers(qm);
  EXPECT_TRUE(fake_ui::calls.empty()) << "a stale marker is neither moved nor touched";
  set_states({});
  update_quest_giver_marker(qm, "g1");
  // The state change still frees the record, but the dead handle resolves to 0 and no removal is
  // sent.
  EXPECT_EQ(fake_ui::count("remove"), 0) << "nothing removed twice";
  EXPECT_EQ(marker(), nullptr);
}

TEST_F(QuestMarkers, TheQuestManagerKeepsMarkersAndRebuildsThemAfterALoad) {
  load();
  // Nothing calls the marker update directly here; the state and marker checked below come from
  // the manager's own frame step.
  qm.frame(0.1f);  // offers q_punch, q_mission and q_silent from g1
  EXPECT_EQ(qm.quest_progress(qm.find_quest_index("q_punch")), AV);
  EXPECT_EQ(stored(), 2u);
  ASSERT_NE(marker(), nullptr);
  // A save block taken now and read back makes the marker again.
  std::vector<uint8_t> bytes(qm.save_data_size());
  qm.write_save_data(bytes.data());
  fake_ui::calls.clear();
  qm.read_save_data(bytes.data(), static_cast<uint32_t>(bytes.size()));
  // The loaded state is 2, as before, yet the marker is replaced: handle 1 is removed and one new
  // marker added, leaving one alive.
  EXPECT_EQ(fake_ui::count("remove 1"), 1);
  EXPECT_EQ(fake_ui::count("add"), 1);
  EXPECT_EQ(fake_ui::live.size(), 1u);
  // Releasing the list takes the marker with it.
  qm.shutdown();
  list->release_members();
  // Nulled so that TearDown does not release the list a second time. The manager's shutdown does
  // run again there.
  list = nullptr;
  EXPECT_TRUE(fake_ui::live.empty());
}

// Finishing a quest at its turn-in takes the turn-in marker down at once.
TEST_F(QuestMarkers, FinishingAQuestTakesItsTurnInMarkerDown) {
  load();
  set_states({{"q_punch", TI}});
  update_quest_giver_marker(qm, "g1");
  ASSERT_EQ(stored(), 8u);
  ASSERT_NE(marker(), nullptr);
  qm.finish_quest(qm.find_quest_index("q_punch"));
  EXPECT_EQ(qm.quest_progress(qm.find_quest_index("q_punch")), CO);
  // Only 8 is ruled out here, and the null marker below also rules out a plain 2, which would have
  // put up a new one.
  EXPECT_NE(stored(), 8u);
  EXPECT_EQ(marker(), nullptr) << "nothing is pending at g1 any more";
}

// When the spawn side is rebuilt the active quests hand their items back;
// the others do not.
TEST_F(QuestMarkers, TheActiveQuestsHandTheirItemsBackToTheRebuiltSelection) {
  load();
  static_spawn_item thug;
  // The table is given the address of a local, so the entry is valid only until this test returns.
  tables.selection.items.by_name["kit_quest_thug"] = &thug;
  // The offered case runs first, while the pool is still empty, so anything in it would have to
  // come from an offer.
  set_states({{"q_punch", AV}});
  add_active_quest_items(qm);
  EXPECT_TRUE(tables.selection.quest_pool.empty()) << "an offered quest adds nothing";
  set_states({{"q_punch", AC}});
  add_active_quest_items(qm);
  ASSERT_EQ(tables.selection.quest_pool.size(), 1u);
  EXPECT_EQ(tables.selection.quest_pool[0], &thug);
  // tables outlives thug, so both places that hold its address are emptied before it goes out of
  // scope.
  tables.selection.quest_pool.clear();
  tables.selection.items.by_name.clear();
}

TEST_F(QuestMarkers, TrackersNamingAnActiveObjectiveAreQuestTargets) {
  load();
  // Trackers are known by their handles, which need not run from 0.
  fake_ui::tracker_names = {{7, {"thug", "PUNCH"}}, {9, {"SERIES"}}, {12, {"punch"}}};
  // 9 and 12 start as true, so the expected false proves that old flags are cleared and not merely
  // left unset.
  fake_ui::quest_target = {{7, false}, {9, true}, {12, true}};
  set_states({{"q_punch", AC}, {"q_series", AC}});
  mark_quest_target_trackers(qm);
  // One matching name is enough: tracker 7 also carries "thug" and is set through "PUNCH". Tracker
  // 12 differs only in case and stays false.
  EXPECT_EQ(fake_ui::quest_target, (std::map<int32_t, bool>{{7, true}, {9, false}, {12, false}}))
      << "series quests mark nothing; names compare exactly";
  set_states({});
  // With no quest active the single-tracker form has to take away the flag the full pass gave
  // tracker 7.
  mark_quest_target_tracker(qm, 7);
  EXPECT_FALSE(fake_ui::quest_target[7]);
}

TEST_F(QuestMarkers, QuestTextsAreLocalisedOnceAndUnknownKeysStay) {
  load();
  // Keyed with the same hash function that localize_text uses, applied to the key text stored in
  // the descriptor.
  fake_ui::texts[compute_string_hash("Q_PUNCH_TITLE")] = "Punch Practice";
  fake_ui::texts[compute_string_hash("Q_PUNCH_OBJECTIVE")] = "Punch %d thugs";
  quest_descriptor* d = qm.quests[qm.find_quest_index("q_punch")].desc;
  localize_quest_texts(d);
  EXPECT_STREQ(d->title.c_str(), "Punch Practice");
  EXPECT_STREQ(d->objectives[0]->text.c_str(), "Punch %d thugs");
  EXPECT_STREQ(d->ask_lines.data[0]->c_str(), "Q_PUNCH_ASK") << "a key the table does not hold stays";
  EXPECT_EQ(d->texts_localized, 1);
  // The key becomes known only after the first pass, so an unchanged line below can only mean that
  // the second pass was skipped.
  fake_ui::texts[compute_string_hash("Q_PUNCH_ASK")] = "Will you?";
  localize_quest_texts(d);
  EXPECT_STREQ(d->ask_lines.data[0]->c_str(), "Q_PUNCH_ASK") << "once per descriptor";
}

TEST_F(QuestMarkers, QueriesAnswerByStateAndGiveNeutralAnswersForUnknownNames) {
  load();
  set_states({{"q_punch", AV}, {"q_mission", TI}, {"q_mission_restart", FA}, {"q_series", AC}});
  // A failed quest counts as available beside the offered one, which gives 2; the entries come in
  // quest order, and an index past the end gives an empty name.
  EXPECT_EQ(available_quest_count(qm), 2);
  EXPECT_EQ(get_available_quest(qm, 0), "q_punch");
  EXPECT_EQ(get_available_quest(qm, 1), "q_mission_restart");
  EXPECT_EQ(get_available_quest(qm, 2), "");
  // Reaches the series objective's goal by its counter alone; the quest's progress remains active.
  qm.quests[qm.find_quest_index("q_series")].counter[0] = 120;
  EXPECT_EQ(completed_quest_count(qm), 1) << "all objectives met, whatever the state";
  EXPECT_EQ(get_completed_quest(qm, 0), "q_series");
  EXPECT_EQ(get_completed_quest(qm, 1), "");
  // The giver named depends on the progress: q_mission awaits turn-in and names g2, while the
  // failed q_mission_restart names g1.
  EXPECT_EQ(get_questgiver_name(qm, "q_mission"), "G2_NAME") << "awaiting turn-in: the turn-in giver";
  EXPECT_EQ(get_questgiver_name(qm, "q_mission_restart"), "G1_NAME");
  EXPECT_EQ(fake_ui::at(get_questgiver_loc(qm, "q_mission")), "-4,1,8") << "where the turn-in giver stands";
  EXPECT_EQ(fake_ui::at(get_questgiver_loc(qm, "q_punch")), "10,0,20");
  // The last argument chooses whether a failed quest is reported as available or as failed.
  EXPECT_EQ(get_quest_state(qm, "q_mission_restart", true), AV);
  EXPECT_EQ(get_quest_state(qm, "q_mission_restart", false), FA);
  // Indices number the states from locked at 0: available is 1 and awaiting turn-in 3. With the
  // last argument true, a failed quest also gives 1.
  EXPECT_EQ(get_quest_state_index(qm, "q_mission", false), 3);
  EXPECT_EQ(get_quest_state_index(qm, "q_mission_restart", true), 1);
  EXPECT_TRUE(quest_is_kind_8(qm, qm.find_quest_index("q_series")));
  EXPECT_TRUE(quest_has_objective_named(qm, "q_punch", "PUNCH"));
  EXPECT_FALSE(quest_has_objective_named(qm, "q_punch", "punch"));
  // Starts at -1 so that both a found factor and the fallback of 0 are visible as writes.
  float factors[2] = {-1.0f, -1.0f};
  get_mission_quest_reward_factors(qm, "m_test", factors);
  EXPECT_EQ(factors[0], 1.5f) << "the mission name upper-cased";
  EXPECT_EQ(factors[1], 2.5f);
  get_mission_quest_reward_factors(qm, "PUNCH", factors);
  // The 1.5 from the call before is overwritten with 0, so a name without a match does not keep
  // old values.
  EXPECT_EQ(factors[0], 0.0f) << "only mission objectives count";
  // Returns whether the giver had been met before this call, so the first call gives false and the
  // second true.
  EXPECT_FALSE(mark_giver_met(qm, "g2"));
  EXPECT_TRUE(mark_giver_met(qm, "g2"));
  // Stores state 2 for g1, since q_punch is available and q_mission_restart has failed. No such
  // update is made for g2.
  update_quest_giver_marker(qm, "g1");
  EXPECT_TRUE(quest_giver_offers_quest_named(qm, "g1"));
  EXPECT_FALSE(quest_giver_offers_quest_named(qm, "g2"));
  set_states({});
  // Unlike the giver's name, the location is asked for again with every quest locked and still
  // gives where g2 stands.
  EXPECT_EQ(fake_ui::at(get_questgiver_loc(qm, "q_mission")), "-4,1,8") << "whatever the quest's state";
  // Unknown names.
  EXPECT_EQ(get_questgiver_name(qm, "nope"), "");
  // Unknown names give an empty text, the origin, false or the locked state, so a caller cannot
  // tell an unknown quest from a locked one by its state.
  EXPECT_EQ(fake_ui::at(get_questgiver_loc(qm, "nope")), "0,0,0");
  EXPECT_EQ(get_questgiver_display_name(qm, "nope"), "");
  EXPECT_EQ(get_quest_state(qm, "nope", false), L);
  EXPECT_EQ(get_quest_state_index(qm, "nope", false), 0);
  // 99 lies beyond the loaded quests, so this covers the index form of an unknown quest.
  EXPECT_FALSE(quest_is_kind_8(qm, 99));
  EXPECT_FALSE(mark_giver_met(qm, "nope"));
  EXPECT_FALSE(quest_giver_offers_quest_named(qm, "nope"));
}

}  // namespace
