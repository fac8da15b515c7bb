// The world's mission headers through the mission manager: loading and the
// fix-ups, the eligibility rules, filing and withdrawal, the 33-header
// refresh, the start points, the map selection and marker, and the tally.
// Each test loads a small world executable written by the mission world
// writer and runs it on the real script machine.

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "entity/model/services/game_state.h"
#include "fixtures/missions/mission_world_writer.h"
#include "fixtures/scripts/script_machine.h"
#include "fixtures/support/debug_capture.h"
#include "render/city/view/world_view.h"
#include "script/events/brisc_library_parameter_event.h"
#include "script/events/script_event_raise.h"
#include "world/missions/achievement_tracker.h"
#include "world/missions/mission_header.h"
#include "world/missions/mission_manager.h"
#include "world/missions/mission_manager_hooks.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"

namespace {

// n must be below 32, since a shift by the full width of the type is undefined.
constexpr uint32_t bit(uint32_t n) { return 1u << n; }

// What the manager asked of the zoom map and the marker.
struct recorded_ui {
  // The members are static because the hooks in services() are lambdas without captures, which can
  // reach only static storage. That also makes them outlive a test, so SetUp has to call reset().
  static inline std::vector<int32_t> removed_icons;
  // Written by the tests and read by the manager as the map's current selection. A match is looked
  // for among the poi_id values of the listed entries, so a test sets both to the same number.
  static inline int32_t selected_id = -1;
  static inline int32_t map_clears = 0;
  static inline int32_t shown_calls = 0;
  static inline bool shown = false;
  static inline int32_t places = 0;
  // These hold the last marker_place call only. reset() leaves the three numbers as they are, so
  // they mean something once places has gone up in the running test.
  static inline float place_x = 0, place_y = 0, place_distance = 0;
  static inline std::string place_text;
  static inline bool place_visible = false, place_behind = false, place_in_front = false;
  static inline bool line_check = false;
  static inline int32_t draws = 0;
  static inline int32_t creates = 0;
  // The real zoom map raises the unselect event when its selection clears.
  static inline bool raise_on_clear = false;

  static void reset() {
    removed_icons.clear();
    selected_id = -1;
    map_clears = shown_calls = places = draws = creates = 0;
    shown = place_visible = place_behind = place_in_front = line_check = raise_on_clear = false;
    place_text.clear();
  }
  // Starts from a copy of the installed table and replaces only the hooks the tests watch, so a
  // hook not named here keeps its present function.
  static mission_ui_services services() {
    mission_ui_services s = mission_ui();
    s.zoom_map_selected_id = [] { return selected_id; };
    s.zoom_map_remove_icon = [](int32_t id) { removed_icons.push_back(id); };
    // The clear is counted before the event goes out. With raise_on_clear set, a registered
    // unselect handler runs inside this call, while the manager is still in the middle of clearing
    // its own selection.
    s.zoom_map_clear_selection = [] {
      ++map_clears;
      if (raise_on_clear) raise_event(compute_string_hash("ZOOM_MAP_POI_UNSELECTED"), 0);
    };
    s.marker_create = [] { ++creates; };
    s.marker_set_shown = [](bool on) {
      ++shown_calls;
      shown = on;
    };
    // The text is copied into a std::string, so a test can compare it after the caller's buffer is
    // gone. It must not be null.
    s.marker_place = [](float x, float y, float d, const char* text, bool visible, bool behind, bool front) {
      ++places;
      place_x = x, place_y = y, place_distance = d, place_text = text;
      place_visible = visible, place_behind = behind, place_in_front = front;
    };
    s.marker_draw = [] { ++draws; };
    // Both end points are ignored: the answer is whatever the test put in line_check, so no city
    // geometry is needed.
    s.poi_line_check = [](const vector3d&, const vector3d&) { return line_check; };
    return s;
  }
};

entity*& g_test_hero = g_game_state.hero;  // the record's, while a test runs

// Copies the current record and clears the hero alone. The fixture installs the result when it is
// built, and SetUp then fills in the test's own hero through g_test_hero.
game_state_record no_hero() {
  game_state_record s = g_game_state;
  s.hero = nullptr;
  return s;
}

// MISSION_ELIGIBLE as raised: (instance id, script index).
std::vector<std::pair<uint32_t, float>> g_eligible_events;

// The parameters are copied out bytewise, so the event's storage needs no particular alignment. An
// event with missing or short parameters is still recorded, as (0, 0): the count goes up and a
// check of the contents shows the mismatch.
void note_eligible(event* e, uint32_t, uint32_t) {
  const script_event_parameter_bytes p = script_event_parameters(e);
  script_event_args_uint_num args{};
  if (p.bytes != nullptr && p.size >= sizeof args) std::memcpy(&args, p.bytes, sizeof args);
  g_eligible_events.emplace_back(args.value, args.number);
}

// With no flags the header is a plain map mission, which is filed in eligible_list; bit 4 makes it
// a start point and bit 14 a queued one. The index is also the header's entry in gv_missions, so
// index 10 reads missions[10]. Instance name and name start out equal, and only the instance name
// has to be unique in a world.
mission_header_def map_header(const std::string& name, float index, uint32_t flags = 0) {
  mission_header_def h;
  h.instance_name = name;
  h.name = name;
  h.script_index = index;
  h.flags = flags;
  return h;
}

// Every test gets a new manager, hero and script machine, wired to plain float arrays in place of
// the script globals. A test usually loads headers, changes clock, hero, flags or array entries by
// hand, and calls a refresh; nothing is refreshed on its own. The results are read from the
// manager's lists, the headers' flags, the recorded events and recorded_ui.
class MissionEligibility : public ::testing::Test {
 protected:
  // The handle table and the event registry are set up first, so that they exist when the callback
  // is added and the hero is created.
  void SetUp() override {
    entity_handle_table_init();
    event_registry_setup();
    recorded_ui::reset();
    g_eligible_events.clear();
    add_global_event_callback(compute_string_hash("MISSION_ELIGIBLE"), note_eligible, 0, false);
    hero = std::make_unique<entity>(string_hash("hero"), 0);
    hero->set_abs_position(vector3d(0.0f, 0.0f, 0.0f));
    g_test_hero = hero.get();
    manager = std::make_unique<mission_manager>();
    // The manager gets bare pointers into the vectors. Tests may write entries at any time and the
    // next refresh sees them, but resizing a vector would leave the manager with a dangling
    // pointer.
    manager->missions_var = missions.data();
    manager->missions_count = static_cast<uint32_t>(missions.size());
    manager->upgrades_var = upgrades.data();
    manager->upgrades_count = static_cast<uint32_t>(upgrades.size());
    machine.load_master_vars();
  }
  // Takes things down against the order of SetUp: the manager goes while the hero and the event
  // registry still exist, and the game state drops its pointer before the hero is freed. The
  // achievement tracker is destroyed so that awards do not carry over to the next test.
  void TearDown() override {
    manager.reset();
    g_test_hero = nullptr;
    hero.reset();
    achievement_tracker::destroy();
    event_registry_shutdown();
    entity_handle_table_free();
  }

  // Loads the world and enters free roam (state 1).
  bool load(const mission_world_def& def) {
    // The two ways to fail differ. An image that cannot be built or added is a test failure with
    // its message, while a world that loads but yields no executable only returns false, so a test
    // can expect that outcome.
    std::string error;
    if (machine.add_image(mission_world_executable_name(def), mission_world_image(def, &error), &error) == nullptr) {
      ADD_FAILURE() << error;
      return false;
    }
    manager->load_world_missions(def.world.c_str(), nullptr);
    // Set after the load because a refresh files nothing in the starting state. Filing done by the
    // load itself, as for bit 15, is already over at this point.
    manager->state = ms_between_missions;
    return manager->world_executable != nullptr;
  }
  bool load_headers(const std::vector<mission_header_def>& headers) {
    mission_world_def def;
    def.world = "testworld";
    def.headers = headers;
    return load(def);
  }

  // Finds the instance by the hashes of the header class name and of the instance name, not of the
  // header's name field. Null when no world is loaded.
  script_instance* header(const std::string& name) const {
    if (manager->world_executable == nullptr) return nullptr;
    return manager->world_executable->find_instance(compute_string_hash(mission_header_class_name),
                                                    compute_string_hash(name.c_str()));
  }
  // Refers straight to the instance's own data, so a write here is what the manager reads on its
  // next walk. The name must belong to a loaded header, since the result is dereferenced
  // unchecked.
  mission_header_data& data(const std::string& name) const { return *mission_header_of(header(name)); }
  size_t eligible_events() const { return g_eligible_events.size(); }

  // Indexed by script index. The tests use 0 for not done, 1 for done, fractions in between, and
  // negative values for a parent that holds its child back. An index of 303 or more lies outside
  // and reads as 0.
  std::vector<float> missions = std::vector<float>(303, 0.0f);
  std::vector<float> upgrades = std::vector<float>(40, 0.0f);
  script_machine machine;
  std::unique_ptr<entity> hero;
  std::unique_ptr<mission_manager> manager;
  // Both installs happen while the fixture is built, before SetUp creates the manager. As the last
  // members they are also the first to be destroyed.
  scoped_install<mission_ui_services> ui{mission_ui, recorded_ui::services()};
  scoped_game_state with_hero{no_hero()};
};

// ---- the rules ----

struct rule_case {
  // Becomes part of the test's name, so two cases must still differ after the punctuation has been
  // replaced.
  const char* what;
  uint32_t flags;
  // Copied to the front of the header's list. A positive number needs that entry done, a negative
  // one needs it not done, and a 0 ends the list.
  std::vector<float> requirements;
  // Seconds since midnight, so 79200 is 22 * 3600. When the start is greater than the end the
  // window runs over midnight: 82800 lies after the start and 10800 before the end, so both are
  // inside, while 43200 is neither. The two bounds of that window count as inside.
  uint32_t window_start, window_end;
  uint32_t clock;
  // Read only under bits 10 and 11. The cases put -20 below and 0 above, and -10 itself still
  // counts as above.
  float hero_height;
  std::vector<std::pair<int32_t, float>> missions;  // gv_missions entries set
  std::vector<std::pair<int32_t, float>> upgrades;
  bool offered;
};

class MissionEligibilityRules : public MissionEligibility, public ::testing::WithParamInterface<rule_case> {};

// Each case loads a single header and refreshes once. The raised event and the filed flag must
// agree with the expected answer, so an offer without filing, or filing without an offer, fails as
// well.
TEST_P(MissionEligibilityRules, OffersExactlyWhatTheRulesAllow) {
  const rule_case& c = GetParam();
  // Script index 10 ties the header to missions[10], which is the entry the one-time cases set.
  mission_header_def h = map_header("h", 10.0f, c.flags);
  for (size_t i = 0; i < c.requirements.size(); ++i) h.requirements[i] = c.requirements[i];
  h.window_start = c.window_start;
  h.window_end = c.window_end;
  h.radius = 5.0f;
  ASSERT_TRUE(load_headers({h}));
  // Entries are set after the load, so the load sees zeros and the values count for the refresh
  // alone.
  for (auto [i, v] : c.missions) missions[static_cast<size_t>(i)] = v;
  for (auto [i, v] : c.upgrades) upgrades[static_cast<size_t>(i)] = v;
  manager->clock_seconds = c.clock;
  hero->set_abs_position(vector3d(100.0f, c.hero_height, 100.0f));
  manager->refresh_eligibility();
  EXPECT_EQ(eligible_events(), c.offered ? 1u : 0u);
  EXPECT_EQ((data("h").flags & mh_filed) != 0, c.offered);
}

// Both requirement bits use the same list of numbers but look them up in different arrays. With
// the list {2}, bit 5 is met by upgrades[2] and does not care that missions[2] is set.
constexpr uint32_t window = bit(12), requires_missions = bit(3), requires_upgrades = bit(5);

// Entry 400 reads 0, which leaves requirement 400 unmet and requirement -400 met. The one-time
// rule has a bit for each kind: bit 2 for map missions and bit 7 for start points, so a start
// point with bit 2 is offered although missions[10] is 1. A child needs bit 1 as well as bit 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, MissionEligibilityRules,
    ::testing::Values(
        rule_case{"plain", 0, {}, 0, 0, 0, 0.0f, {}, {}, true},
        // 22:00 to 06:00, over midnight.
        rule_case{"window 23:00", window, {}, 79200, 21600, 82800, 0.0f, {}, {}, true},
        rule_case{"window 03:00", window, {}, 79200, 21600, 10800, 0.0f, {}, {}, true},
        rule_case{"window 12:00", window, {}, 79200, 21600, 43200, 0.0f, {}, {}, false},
        rule_case{"window start", window, {}, 79200, 21600, 79200, 0.0f, {}, {}, true},
        rule_case{"window end", window, {}, 79200, 21600, 21600, 0.0f, {}, {}, true},
        rule_case{"window just before the start", window, {}, 79200, 21600, 79199, 0.0f, {}, {}, false},
        rule_case{"plain window inside", window, {}, 3600, 7200, 5000, 0.0f, {}, {}, true},
        rule_case{"plain window after", window, {}, 3600, 7200, 7201, 0.0f, {}, {}, false},
        rule_case{"window bit clear ignores it", 0, {}, 3600, 7200, 9000, 0.0f, {}, {}, true},
        rule_case{"below: hero low", bit(10), {}, 0, 0, 0, -20.0f, {}, {}, true},
        rule_case{"below: hero high", bit(10), {}, 0, 0, 0, 0.0f, {}, {}, false},
        rule_case{"above: hero high", bit(11), {}, 0, 0, 0, 0.0f, {}, {}, true},
        rule_case{"above: hero low", bit(11), {}, 0, 0, 0, -20.0f, {}, {}, false},
        rule_case{"above: hero at -10", bit(11), {}, 0, 0, 0, -10.0f, {}, {}, true},
        // (3, -5, 0, 7): only 3 and 5 are looked at.
        rule_case{"requirements met", requires_missions, {3, -5, 0, 7}, 0, 0, 0, 0.0f, {{3, 1.0f}}, {}, true},
        rule_case{"requirement 3 unmet", requires_missions, {3, -5, 0, 7}, 0, 0, 0, 0.0f, {}, {}, false},
        rule_case{"requirement -5 unmet", requires_missions, {3, -5, 0, 7}, 0, 0, 0, 0.0f, {{3, 1.0f}, {5, 2.0f}},
                  {}, false},
        rule_case{"negative entry counts as not done", requires_missions, {-5}, 0, 0, 0, 0.0f, {{5, -1.0f}}, {},
                  true},
        // Beyond the 303 entries of gv_missions an entry reads 0.
        rule_case{"requirement 400", requires_missions, {400}, 0, 0, 0, 0.0f, {}, {}, false},
        rule_case{"requirement -400", requires_missions, {-400}, 0, 0, 0, 0.0f, {}, {}, true},
        rule_case{"upgrade met", requires_upgrades, {2}, 0, 0, 0, 0.0f, {{2, 1.0f}}, {{2, 1.0f}}, true},
        rule_case{"upgrade unmet though the mission entry is set", requires_upgrades, {2}, 0, 0, 0, 0.0f,
                  {{2, 1.0f}}, {}, false},
        rule_case{"one-time done 0.5", bit(2), {}, 0, 0, 0, 0.0f, {{10, 0.5f}}, {}, true},
        rule_case{"one-time done 1.0", bit(2), {}, 0, 0, 0, 0.0f, {{10, 1.0f}}, {}, false},
        rule_case{"start-point one-time bit 7", bit(4) | bit(7), {}, 0, 0, 0, 0.0f, {{10, 1.0f}}, {}, false},
        rule_case{"start-point ignores bit 2", bit(4) | bit(2), {}, 0, 0, 0, 0.0f, {{10, 1.0f}}, {}, true},
        rule_case{"child not allowed", bit(0), {}, 0, 0, 0, 0.0f, {}, {}, false},
        rule_case{"child allowed", bit(0) | bit(1), {}, 0, 0, 0, 0.0f, {}, {}, true},
        rule_case{"offer query: the hero answers 0", bit(22), {}, 0, 0, 0, 0.0f, {}, {}, false}),
    [](const ::testing::TestParamInfo<rule_case>& info) {
      // Test names may hold only letters, digits and underscores, so "window 23:00" becomes
      // window_23_00. "requirement 400" and "requirement -400" stay apart because the space and
      // the minus each give an underscore. The cast is needed because isalnum is undefined for
      // negative char values.
      std::string n;
      for (const char* p = info.param.what; *p != '\0'; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return n;
    });

// Start points stay off the map near where the last mission ended, unless
// exempt (bit 27).
TEST_F(MissionEligibility, StartPointsNearTheLastEndWaitUnlessExempt) {
  mission_header_def near = map_header("near", 1.0f, bit(4));
  near.radius = 5.0f;
  near.position[0] = 50.0f;
  // The copies keep the name and script index of the first header. Only instance_name differs, and
  // that is what header() searches by.
  mission_header_def exempt = near;
  exempt.instance_name = "exempt";
  exempt.flags |= bit(27);
  mission_header_def far = near;
  far.instance_name = "far";
  far.position[0] = 70.0f;
  ASSERT_TRUE(load_headers({near, exempt, far}));
  manager->flags |= mf_near_end_position;
  // Along x the end lies 3 units from "near" and "exempt", inside their radius of 5, and 17 units
  // from "far".
  manager->end_position = vector3d(53.0f, 0.0f, 0.0f);
  manager->refresh_eligibility();
  ASSERT_EQ(manager->start_point_list.size(), 2u);
  EXPECT_EQ(manager->start_point_list[0].header, header("exempt"));
  EXPECT_EQ(manager->start_point_list[1].header, header("far"));
  // Once the hero has left, it is offered.
  manager->flags &= ~mf_near_end_position;
  // end_position still holds the old point, so the flag alone switches the rule on and off. The
  // two headers already filed are not added again, which makes three entries.
  manager->refresh_eligibility();
  EXPECT_EQ(manager->start_point_list.size(), 3u);
}

// ---- filing ----

TEST_F(MissionEligibility, EachHeaderIsRaisedOnceAndFiledByKind) {
  mission_world_def kit = mission_kit_world();
  kit.world = "testworld";
  ASSERT_TRUE(load(kit));
  // Three refreshes but four events in all: a header that is already filed is passed over, so it
  // is not raised again.
  manager->refresh_eligibility();
  manager->refresh_eligibility();
  manager->refresh_eligibility();
  // The child is offered too: its parent's entry (0.0) is not negative.
  ASSERT_EQ(eligible_events(), 4u);
  // The order of the events is left open. Each id must be the hash of one of the four instance
  // names, and the number sent with it must be that header's script index.
  for (const auto& [id, index] : g_eligible_events) {
    const char* names[] = {"m_test_start", "m_map", "m_map_child", "m_queued"};
    bool known = false;
    for (const char* n : names)
      if (id == compute_string_hash(n)) {
        known = true;
        EXPECT_EQ(index, static_cast<float>(mission_header_script_index(data(n)))) << n;
      }
    EXPECT_TRUE(known) << id;
  }
  ASSERT_EQ(manager->start_point_list.size(), 1u);
  EXPECT_EQ(manager->start_point_list[0].header, header("m_test_start"));
  // -1 stands for an entry without an icon on the zoom map.
  EXPECT_EQ(manager->start_point_list[0].poi_id, -1);
  ASSERT_EQ(manager->eligible_list.size(), 2u);
  // Each header stores its own slot in eligible_list. Code that moves an entry has to rewrite
  // list_index, or the header will point at another mission's slot.
  for (size_t i = 0; i < manager->eligible_list.size(); ++i)
    EXPECT_EQ(mission_header_of(manager->eligible_list[i].header)->list_index, static_cast<int32_t>(i));
  ASSERT_EQ(manager->request_queue.size(), 1u);
  EXPECT_EQ(manager->request_queue.front(), header("m_queued"));
  for (const char* n : {"m_test_start", "m_map", "m_map_child", "m_queued"})
    EXPECT_NE(data(n).flags & mh_filed, 0u) << n;
  // Only the child drew a sequence number.
  EXPECT_EQ(data("m_map_child").sequence_number, 0u);
  // The counter began at 0; the child took that number and left 1 for the next.
  EXPECT_EQ(manager->next_sequence_number, 1u);
}

// One refresh handles 33 headers and sets mf_eligibility_continue when some are left over. The
// second call adds the other 7, giving 40 events, and clears the flag.
TEST_F(MissionEligibility, FortyHeadersAreHandled33AtATime) {
  std::vector<mission_header_def> headers;
  for (int i = 0; i < 40; ++i) headers.push_back(map_header("h" + std::to_string(i), static_cast<float>(i)));
  ASSERT_TRUE(load_headers(headers));
  manager->refresh_eligibility();
  EXPECT_EQ(eligible_events(), 33u);
  EXPECT_EQ(manager->eligible_list.size(), 33u);
  EXPECT_NE(manager->flags & mf_eligibility_continue, 0u);
  manager->refresh_eligibility();
  EXPECT_EQ(eligible_events(), 40u);
  EXPECT_EQ(manager->eligible_list.size(), 40u);
  EXPECT_EQ(manager->flags & mf_eligibility_continue, 0u);
}

// 70 headers would need three ordinary refreshes (33, 33 and 4). The full refresh does them in one
// call and leaves no continuation flag behind, but it obeys the starting state like the ordinary
// one.
TEST_F(MissionEligibility, FullRefreshFilesEveryHeaderButNotInTheStartingState) {
  std::vector<mission_header_def> headers;
  for (int i = 0; i < 70; ++i) headers.push_back(map_header("h" + std::to_string(i), static_cast<float>(i)));
  ASSERT_TRUE(load_headers(headers));
  manager->state = ms_starting;
  manager->refresh_eligibility_fully();
  EXPECT_EQ(eligible_events(), 0u);
  manager->state = ms_between_missions;
  manager->refresh_eligibility_fully();
  EXPECT_EQ(eligible_events(), 70u);
  EXPECT_EQ(manager->flags & mf_eligibility_continue, 0u);
}

// A queued header that the 33 cut off before it was filed is found eligible
// on the next walk too: it stays queued once.
TEST_F(MissionEligibility, AQueuedHeaderIsNotAppendedTwice) {
  std::vector<mission_header_def> headers;
  for (int i = 0; i < 33; ++i) headers.push_back(map_header("h" + std::to_string(i), static_cast<float>(i)));
  // The 34th header, one past what a single walk handles.
  headers.push_back(map_header("queued", 50.0f, bit(14)));
  ASSERT_TRUE(load_headers(headers));
  manager->refresh_eligibility();
  // After the first walk the header is in the queue although mh_filed is still clear. The flag
  // therefore cannot tell whether it is queued; the queue itself has to be searched before
  // appending.
  ASSERT_EQ(manager->request_queue.size(), 1u);
  EXPECT_EQ(data("queued").flags & mh_filed, 0u);
  manager->refresh_eligibility();
  EXPECT_EQ(manager->request_queue.size(), 1u);
  EXPECT_NE(data("queued").flags & mh_filed, 0u);
  EXPECT_TRUE(manager->eligible_list.size() == 33u);
}

TEST_F(MissionEligibility, NothingIsOfferedWithoutAHeroOrInTheStartingState) {
  ASSERT_TRUE(load_headers({map_header("a", 1.0f)}));
  // Each obstacle is tried alone: the hero is put back before the state changes. One check at the
  // end covers both calls, since an event or a list entry from either would still be there.
  g_test_hero = nullptr;
  manager->refresh_eligibility();
  g_test_hero = hero.get();
  manager->state = ms_starting;
  manager->refresh_eligibility();
  EXPECT_EQ(eligible_events(), 0u);
  EXPECT_TRUE(manager->eligible_list.empty());
}

// ---- withdrawal ----

TEST_F(MissionEligibility, AWithdrawnHeaderLeavesItsPlaceToTheLastEntry) {
  ASSERT_TRUE(load_headers({map_header("a", 1.0f), map_header("b", 2.0f), map_header("c", 3.0f)}));
  manager->refresh_eligibility();
  ASSERT_EQ(manager->eligible_list.size(), 3u);
  manager->eligible_list[0].poi_id = 7;  // as the zoom map numbers its icons
  recorded_ui::selected_id = 7;
  // Takes the id the map reports and finds the entry with the same poi_id, here 7, which is the
  // entry of "a".
  manager->select_poi();
  ASSERT_EQ(manager->selected_entry.header, header("a"));
  // "a" is done for good: a one-time mission that was completed.
  data("a").flags |= mh_one_time_map;
  missions[1] = 1.0f;
  // The list [a, b, c] becomes [c, b]: the last entry moves into the freed slot 0 and takes over
  // its index, while b stays where it was. Removal therefore does not keep the order of the list.
  manager->refresh_eligibility();
  ASSERT_EQ(manager->eligible_list.size(), 2u);
  EXPECT_EQ(manager->eligible_list[0].header, header("c"));
  EXPECT_EQ(data("c").list_index, 0);
  EXPECT_EQ(manager->eligible_list[1].header, header("b"));
  EXPECT_EQ(data("a").flags & (mh_filed | mh_withdraw_unfiled), 0u);
  // The icon is removed by the id stored in the entry, so that id has to be read before the last
  // entry overwrites the slot.
  EXPECT_EQ(recorded_ui::removed_icons, std::vector<int32_t>{7});
  // A selection must not outlive its entry. Withdrawing the selected mission clears it and hides
  // the marker.
  EXPECT_EQ(manager->selected_entry.header, nullptr);
  EXPECT_FALSE(recorded_ui::shown);
}

TEST_F(MissionEligibility, AnAlwaysListedHeaderLosesOnlyItsIcon) {
  // Bit 15 marks a header that stays listed whatever the rules say. The window of 0 to 3600 makes
  // it ineligible later in the test, when the clock stands at 7200.
  mission_header_def listed = map_header("listed", 1.0f, bit(15) | window);
  listed.window_start = 0;
  listed.window_end = 3600;
  ASSERT_TRUE(load_headers({listed, map_header("other", 2.0f)}));
  // Filed at load, before any refresh.
  ASSERT_EQ(manager->eligible_list.size(), 1u);
  EXPECT_EQ(data("listed").list_index, 0);
  manager->eligible_list[0].poi_id = 3;
  manager->clock_seconds = 7200;  // outside its window
  manager->refresh_eligibility();
  // "listed" keeps slot 0 and its filed flag while its icon id goes back to -1; "other" is filed
  // behind it in the same refresh.
  ASSERT_EQ(manager->eligible_list.size(), 2u);
  EXPECT_EQ(manager->eligible_list[0].header, header("listed"));
  EXPECT_EQ(manager->eligible_list[0].poi_id, -1);
  EXPECT_NE(data("listed").flags & mh_filed, 0u);
  EXPECT_EQ(recorded_ui::removed_icons, std::vector<int32_t>{3});
}

TEST_F(MissionEligibility, WithdrawnStartPointsAndQueuedHeadersComeBackLater) {
  mission_header_def start = map_header("start", 1.0f, bit(4) | window);
  start.window_end = 3600;
  mission_header_def queued = map_header("queued", 2.0f, bit(14) | window);
  queued.window_end = 3600;
  ASSERT_TRUE(load_headers({start, queued}));
  manager->refresh_eligibility();
  ASSERT_EQ(manager->start_point_list.size(), 1u);
  // The header leaves the queue but stays marked as filed. Withdrawal must clear that mark without
  // finding it in the queue, or the mission could never be queued again.
  manager->request_queue.clear();  // started meanwhile
  manager->clock_seconds = 7200;
  manager->refresh_eligibility();
  EXPECT_TRUE(manager->start_point_list.empty());
  EXPECT_EQ(data("start").flags & mh_filed, 0u);
  EXPECT_EQ(data("queued").flags & mh_filed, 0u);
  manager->clock_seconds = 0;
  manager->refresh_eligibility();
  EXPECT_EQ(manager->start_point_list.size(), 1u);
  EXPECT_EQ(manager->request_queue.size(), 1u);
  // Two headers offered twice. Withdrawal ends the once-only rule for a header, so its return
  // raises the event anew.
  EXPECT_EQ(eligible_events(), 4u);
}

// ---- loading ----

struct child_case {
  const char* what;
  const char* child_name;
  // Value of missions[5], the parent's entry. Zero already lets the child through; only a negative
  // value holds it back.
  float parent_done;
  bool found;
  bool allowed;
};

class MissionChildFixup : public MissionEligibility, public ::testing::WithParamInterface<child_case> {};

TEST_P(MissionChildFixup, ChildNamesBecomeInstances) {
  const child_case& c = GetParam();
  mission_header_def parent = map_header("parent", 5.0f);
  parent.child = c.child_name;
  // Set before the load, unlike in the rule tests, because the child's permission is worked out
  // while the world loads.
  missions[5] = c.parent_done;
  ASSERT_TRUE(load_headers({parent, map_header("kid", 6.0f)}));
  script_instance* kid = header("kid");
  // A name that matches no header, or an empty one, leaves a null child pointer, and "kid" then
  // stays an ordinary header without the child mark.
  EXPECT_EQ(data("parent").child, c.found ? kid : nullptr);
  EXPECT_EQ((data("kid").flags & mh_child) != 0, c.found);
  EXPECT_EQ((data("kid").flags & mh_parent_allows) != 0, c.allowed);
}

INSTANTIATE_TEST_SUITE_P(Cases, MissionChildFixup,
                         ::testing::Values(child_case{"found", "kid", 0.0f, true, true},
                                           child_case{"parent_negative", "kid", -1.0f, true, false},
                                           child_case{"unknown", "nobody", 0.0f, false, false},
                                           child_case{"empty", "", 0.0f, false, false}),
                         [](const ::testing::TestParamInfo<child_case>& info) { return std::string(info.param.what); });

TEST_F(MissionEligibility, AChildIsOfferedAfterItsParentSucceedsAndWithdrawnAfterAFailure) {
  mission_header_def parent = map_header("parent", 5.0f);
  parent.child = "kid";
  missions[5] = -1.0f;  // the parent keeps its child back
  ASSERT_TRUE(load_headers({parent, map_header("kid", 6.0f)}));
  manager->refresh_eligibility();
  EXPECT_EQ(manager->eligible_list.size(), 1u);
  // unlock_child works on the child of the running mission, so the parent is made the running one
  // by hand instead of being started.
  manager->state = ms_in_mission;
  manager->running.header = header("parent");
  manager->unlock_child(true);
  EXPECT_NE(data("kid").flags & mh_parent_allows, 0u);
  manager->refresh_eligibility();
  EXPECT_NE(data("kid").flags & mh_filed, 0u);
  // A failure takes effect at once: the child loses its permission, its filed mark and its list
  // entry without another refresh.
  manager->unlock_child(false);
  EXPECT_EQ(data("kid").flags & (mh_parent_allows | mh_filed), 0u);
  EXPECT_EQ(manager->eligible_list.size(), 1u);
}

TEST_F(MissionEligibility, AWorldWhoseThreadsNeverSettleGivesNoMissions) {
  mission_world_def def;
  def.world = "testworld";
  // Bit 15 would have this header listed during the load, so the empty list below shows that a
  // failed load files nothing.
  def.headers = {map_header("a", 1.0f, bit(15))};
  def.endless_thread = true;
  // Must exist before the load, since the message it looks for is written during it.
  debug_capture capture;
  EXPECT_FALSE(load(def));
  EXPECT_EQ(manager->world_executable, nullptr);
  EXPECT_TRUE(manager->eligible_list.empty());
  EXPECT_TRUE(capture.contains("still has live threads")) << capture.text();
}

// A second load replaces the executable: nothing of the old one's headers
// stays in the lists.
TEST_F(MissionEligibility, ReloadingTheWorldStartsTheListsAfresh) {
  mission_world_def kit = mission_kit_world();
  kit.world = "testworld";
  ASSERT_TRUE(load(kit));
  manager->refresh_eligibility();
  ASSERT_EQ(manager->eligible_list.size(), 2u);
  // The image added by load() is still in the machine, so the same name can be loaded again
  // without adding it.
  manager->load_world_missions("testworld", nullptr);
  ASSERT_NE(manager->world_executable, nullptr);
  EXPECT_TRUE(manager->eligible_list.empty());
  EXPECT_TRUE(manager->start_point_list.empty());
  EXPECT_TRUE(manager->request_queue.empty());
  manager->refresh_eligibility();
  // Four events before the reload and four after: the new instances start unfiled, so they are
  // raised as if for the first time.
  EXPECT_EQ(eligible_events(), 8u);
  ASSERT_EQ(manager->eligible_list.size(), 2u);
  EXPECT_EQ(manager->eligible_list[0].header, header("m_map"));
}

TEST_F(MissionEligibility, AMissingWorldExecutableLoadsNothing) {
  manager->load_world_missions("nowhere", nullptr);
  EXPECT_EQ(manager->world_executable, nullptr);
  // The executable's name is the world's name with an underscore in front, and its key is stored
  // even when nothing could be loaded.
  EXPECT_EQ(manager->world_executable_key.value, compute_string_hash("_nowhere"));
  EXPECT_EQ(manager->marker_clone_pool, nullptr);
}

TEST_F(MissionEligibility, TheDefaultWorldGetsTheMarkerClonePool) {
  mission_world_def kit = mission_kit_world();
  ASSERT_TRUE(load(kit));
  EXPECT_NE(manager->marker_clone_pool, nullptr);
  EXPECT_EQ(manager->world_executable_key.value, compute_string_hash("_rovuvura"));
}

// A generated header of version 5 or more has the world's init function run
// between the starts.
TEST_F(MissionEligibility, VersionFiveRunsTheWorldsInitFunction) {
  mission_world_def def;
  def.world = "testworld";
  def.version = 5.0f;
  def.count = 2.0f;
  def.headers = {map_header("a", 1.0f)};
  // The init function below pushes these thirty zeros as the members of the instance it creates.
  std::string zeros;
  for (int i = 0; i < 30; ++i) zeros += " 0";
  def.extra_source =
      "object world_globals size=4 global\n"
      "function world_globals() args=4 ctor\n  return\n"
      "function testworld_init_all_data() args=4 flags=16\n"
      "  push_members" + zeros + "\n  push.1 str \"init\"\n  push.1 object35 mission_header_instance_base\n"
      "  adjust_stack short -4\n  return\n"
      "globals world_globals\n";
  // The init function makes a header of its own.
  ASSERT_TRUE(load(def));
  // No header definition carries this name, so finding the instance proves that the init function
  // ran.
  EXPECT_NE(header("init"), nullptr);
}

// A generated header's count is a number of starts: one that no budget
// allows is cut and reported, and the world still loads.
TEST_F(MissionEligibility, AnOutlandishStartCountIsCutAndReported) {
  for (float count : {1.0e9f, -4.0f}) {
    SCOPED_TRACE(count);
    mission_world_def def;
    // Both rounds add their image to the same script machine, so each needs a world name of its
    // own.
    def.world = count > 0.0f ? "bigcount" : "negcount";
    def.version = 2.0f;
    def.count = count;
    def.headers = {map_header("a", 1.0f, bit(15))};
    debug_capture capture;
    ASSERT_TRUE(load(def));
    EXPECT_TRUE(capture.contains("generated header count")) << capture.text();
    // No refresh has run: the entry comes from bit 15 at load time and shows that the headers
    // survived the cut count.
    EXPECT_EQ(manager->eligible_list.size(), 1u);
    // The next round starts with an empty manager. It lacks the arrays wired in SetUp, which this
    // load does without.
    manager = std::make_unique<mission_manager>();
  }
}

// ---- start points ----

struct start_case {
  const char* what;
  // The start point is at x = 20 with radius 5. 24.9 is 4.9 away and starts the mission; 25.0 is
  // exactly 5 away and does not, so the comparison is strict.
  float hero_x;
  uint32_t manager_flags;
  int32_t state;
  bool starts;
};

class MissionStartPoints : public MissionEligibility, public ::testing::WithParamInterface<start_case> {};

TEST_P(MissionStartPoints, TheHeroInsideTheRadiusStartsTheMission) {
  const start_case& c = GetParam();
  mission_world_def kit = mission_kit_world();  // start point at (20, 0, 20), radius 5
  kit.world = "testworld";
  ASSERT_TRUE(load(kit));
  manager->refresh_eligibility();
  // The refresh has to come first, because filing the start point needs free roam and some cases
  // leave that state here.
  manager->state = c.state;
  manager->flags |= c.manager_flags;
  // A value that can be told from the reset: a start sets it to 0, and a refused start must leave
  // the 4 untouched.
  manager->checkpoint_number = 4;
  hero->set_abs_position(vector3d(c.hero_x, 0.0f, 20.0f));
  manager->check_start_points();
  EXPECT_EQ((manager->flags & mf_started_by_trigger) != 0, c.starts);
  EXPECT_EQ(manager->checkpoint_number, c.starts ? 0 : 4);
}

INSTANTIATE_TEST_SUITE_P(Cases, MissionStartPoints,
                         ::testing::Values(start_case{"inside", 24.9f, 0, ms_between_missions, true},
                                           start_case{"on_the_radius", 25.0f, 0, ms_between_missions, false},
                                           start_case{"restart_pending", 20.0f, mf_restart_pending,
                                                      ms_between_missions, false},
                                           start_case{"launch_pending", 20.0f, mf_launch_pending,
                                                      ms_between_missions, false},
                                           start_case{"in_mission", 20.0f, 0, ms_in_mission, false}),
                         [](const ::testing::TestParamInfo<start_case>& info) { return std::string(info.param.what); });

// ---- selection and the marker ----

TEST_F(MissionEligibility, SelectingOnTheMapShowsAndPlacesTheMarker) {
  mission_header_def a = map_header("a", 1.0f);
  a.position[0] = 0.0f;
  a.position[2] = 100.0f;
  ASSERT_TRUE(load_headers({a}));
  // Registering twice must create the marker only once.
  manager->register_map_callbacks();
  manager->register_map_callbacks();
  EXPECT_EQ(recorded_ui::creates, 1);
  manager->refresh_eligibility();
  manager->eligible_list[0].poi_id = 12;
  // A view that looks down +z from the origin with identity matrices: the
  // point lands on the screen as it is, w = 1.
  g_world_view.camera.set_identity();
  g_world_view.view.set_identity();
  g_world_view.projection_to_screen.set_identity();
  manager->real_seconds = 77;
  recorded_ui::selected_id = 12;
  raise_event(compute_string_hash("ZOOM_MAP_POI_SELECTED"), 0);
  EXPECT_EQ(manager->selected_entry.header, header("a"));
  EXPECT_TRUE(recorded_ui::shown);
  EXPECT_EQ(manager->last_destination_time, 77u);
  // The selection event places the marker by itself, before any call to update_map_marker.
  ASSERT_EQ(recorded_ui::places, 1);
  EXPECT_FLOAT_EQ(recorded_ui::place_x, 0.0f);
  // The map marker floats 1.6 above the header's position; the identity matrices pass that height
  // through unchanged.
  EXPECT_FLOAT_EQ(recorded_ui::place_y, 1.6f);
  // The text is the hero's distance in whole units, with the hero at the origin and the target 100
  // along z.
  EXPECT_EQ(recorded_ui::place_text, "100");
  EXPECT_TRUE(recorded_ui::place_visible);  // more than 40 units away
  EXPECT_TRUE(recorded_ui::place_in_front);
  manager->draw_map_marker();
  EXPECT_EQ(recorded_ui::draws, 1);

  // The map's unselect event comes back while the selection clears.
  recorded_ui::raise_on_clear = true;
  // The raised event enters the manager's unselect handler during this call. The map must still be
  // cleared just once, and mf_clearing_selection must be off again afterwards.
  manager->clear_selection(true);
  EXPECT_EQ(recorded_ui::map_clears, 1);
  EXPECT_EQ(manager->selected_entry.header, nullptr);
  EXPECT_FALSE(recorded_ui::shown);
  EXPECT_EQ(manager->flags & mf_clearing_selection, 0u);
  manager->draw_map_marker();
  // Without a selection the draw call does nothing, so the count stays at 1.
  EXPECT_EQ(recorded_ui::draws, 1);
  // Removed while manager and registry both still exist, since TearDown destroys the manager
  // before it shuts the registry down.
  remove_event_callbacks(manager->poi_selected_callback, compute_string_hash("ZOOM_MAP_POI_SELECTED"), 0);
  remove_event_callbacks(manager->poi_unselected_callback, compute_string_hash("ZOOM_MAP_POI_UNSELECTED"), 0);
}

TEST_F(MissionEligibility, ANearMarkerShowsOnlyWhenTheLineCheckSeesIt) {
  mission_header_def a = map_header("a", 1.0f);
  a.position[2] = 10.0f;
  ASSERT_TRUE(load_headers({a}));
  manager->register_map_callbacks();
  manager->refresh_eligibility();
  // Setting the entry directly bypasses the map's selection, so each placement counted here comes
  // from update_map_marker.
  manager->selected_entry = manager->eligible_list[0];
  g_world_view.camera.set_identity();
  g_world_view.view.set_identity();
  g_world_view.projection_to_screen.set_identity();
  // At 10 units the target is inside the 40 within which the marker depends on the line check, so
  // visibility follows the hook's answer.
  for (bool seen : {false, true}) {
    recorded_ui::line_check = seen;
    manager->update_map_marker();
    EXPECT_EQ(recorded_ui::place_visible, seen);
  }
  // No marker work while a launch is pending or in a mission.
  const int32_t places = recorded_ui::places;
  // The launch flag is cleared again before the state changes, so each of the two conditions is
  // tested alone.
  manager->flags |= mf_launch_pending;
  manager->update_map_marker();
  manager->flags &= ~mf_launch_pending;
  manager->state = ms_in_mission;
  manager->update_map_marker();
  EXPECT_EQ(recorded_ui::places, places);
  remove_event_callbacks(manager->poi_selected_callback, compute_string_hash("ZOOM_MAP_POI_SELECTED"), 0);
  remove_event_callbacks(manager->poi_unselected_callback, compute_string_hash("ZOOM_MAP_POI_UNSELECTED"), 0);
}

// ---- districts ----

// The district executable starts only when the flush runs its countdown
// off; its instance of the header's id is then found.
TEST_F(MissionEligibility, TheDistrictInstanceIsFoundAfterTheFlush) {
  mission_header_def h = map_header("hd", 1.0f);
  h.district_script = "district_a";
  ASSERT_TRUE(load_headers({h}));
  std::string error;
  // The singleton's constructor makes an instance named "hd", the same id as the header. It does
  // not exist until the executable has been started.
  script_executable* district = machine.add(
      "executable district_a\n"
      "object mission_district_instance_base size=4\n"
      "object district_maker size=4 singleton\n"
      "function district_maker() args=4 ctor\n"
      "  push.1 str \"hd\"\n  push.1 object35 mission_district_instance_base\n  adjust_stack short -4\n  return\n",
      &error);
  ASSERT_NE(district, nullptr) << error;
  ASSERT_TRUE(machine.load("district_a"));
  manager->side_scripts[0].executable = district;
  manager->side_scripts[0].key = string_hash("district_a");
  manager->side_scripts[0].countdown = 2;
  manager->side_script_count = 1;
  // With false the countdown is left alone, so the executable has not started and there is nothing
  // to find. With true it is run down to 0 first, and after that a lookup without the flush is
  // enough.
  EXPECT_EQ(manager->find_district_instance(header("hd"), false), nullptr);
  script_instance* found = manager->find_district_instance(header("hd"), true);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->name_hash, compute_string_hash("hd"));
  EXPECT_EQ(manager->side_scripts[0].countdown, 0);
  EXPECT_EQ(manager->find_district_instance(header("hd"), false), found);
  // A header whose district script is not loaded has none.
  data("hd").district_script = "district_b";
  // The header's district_script selects the side script by key, and the only slot filled here is
  // keyed district_a.
  EXPECT_EQ(manager->find_district_instance(header("hd"), true), nullptr);
}

TEST_F(MissionEligibility, ADistrictScriptThatNeverSettlesGivesNoInstance) {
  mission_header_def h = map_header("hd", 1.0f);
  h.district_script = "district_loop";
  ASSERT_TRUE(load_headers({h}));
  std::string error;
  // The constructor makes the instance and then yields forever. The lookup must still return null:
  // the instance counts only once the executable's threads have settled.
  script_executable* district = machine.add(
      "executable district_loop\n"
      "object mission_district_instance_base size=4\n"
      "object district_maker size=4 singleton\n"
      "function district_maker() args=4 ctor\n"
      "  push.1 str \"hd\"\n  push.1 object35 mission_district_instance_base\n  adjust_stack short -4\n"
      "spin:\n  yield\n  jump @spin\n",
      &error);
  ASSERT_NE(district, nullptr) << error;
  ASSERT_TRUE(machine.load("district_loop"));
  manager->side_scripts[0].executable = district;
  manager->side_scripts[0].key = string_hash("district_loop");
  manager->side_scripts[0].countdown = 1;
  manager->side_script_count = 1;
  debug_capture capture;
  EXPECT_EQ(manager->find_district_instance(header("hd"), true), nullptr);
  EXPECT_TRUE(capture.contains("district_loop still has live threads")) << capture.text();
}

// The marker's side flag: the target lies behind the plane of the camera's
// x axis and the hero's up axis. A selected start point has its marker
// placed by the start-point check, on its own position.
TEST_F(MissionEligibility, TheMarkerKnowsATargetBehindTheCamera) {
  mission_header_def ahead = map_header("ahead", 1.0f);
  ahead.position[2] = 100.0f;
  mission_header_def behind = map_header("behind", 2.0f, bit(4));
  behind.position[2] = -100.0f;
  // The hero stands 100 units away at the origin, so the start-point check below places the marker
  // without starting the mission.
  behind.radius = 1.0f;
  ASSERT_TRUE(load_headers({ahead, behind}));
  manager->register_map_callbacks();
  manager->refresh_eligibility();
  g_world_view.camera.set_identity();
  g_world_view.view.set_identity();
  g_world_view.projection_to_screen.set_identity();
  manager->selected_entry = manager->eligible_list[0];
  manager->update_map_marker();
  EXPECT_FALSE(recorded_ui::place_behind);
  manager->selected_entry = manager->start_point_list[0];
  recorded_ui::places = 0;
  manager->update_map_marker();  // a start point's marker is not the map's
  EXPECT_EQ(recorded_ui::places, 0);
  manager->check_start_points();
  EXPECT_EQ(recorded_ui::places, 1);
  EXPECT_TRUE(recorded_ui::place_behind);
  // A start point's marker sits at the position's own height, without the 1.6 added for map
  // missions.
  EXPECT_FLOAT_EQ(recorded_ui::place_y, 0.0f);
  remove_event_callbacks(manager->poi_selected_callback, compute_string_hash("ZOOM_MAP_POI_SELECTED"), 0);
  remove_event_callbacks(manager->poi_unselected_callback, compute_string_hash("ZOOM_MAP_POI_UNSELECTED"), 0);
}

// ---- the tally ----

TEST_F(MissionEligibility, AllMissionsDoneAwardsTheAchievement) {
  achievement_tracker::get()->register_all();
  // Bit 30 counts a header as a mission for the tally and bit 31 as an activity. Entry 3 stays 0
  // throughout and does not hold the award back.
  ASSERT_TRUE(load_headers({map_header("m1", 1.0f, bit(30)), map_header("m2", 2.0f, bit(30)),
                            map_header("activity", 3.0f, bit(31))}));
  missions[1] = 1.0f;
  manager->tally_missions();
  EXPECT_FALSE(achievement_tracker::get()->is_awarded(66));
  // A half-done value is enough for the tally, although the one-time rule still offers a mission
  // at 0.5.
  missions[2] = 0.5f;  // the activity is not a mission: it need not be done
  manager->tally_missions();
  EXPECT_TRUE(achievement_tracker::get()->is_awarded(66));
}

}  // namespace
