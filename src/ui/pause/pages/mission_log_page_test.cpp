/*
 * Checks the mission log page by loading written quest lists into a real quest manager, driving
 * the page through its own calls and reading selection, scroll position and texts back from its
 * fields. A quest_set installs its manager as g_quest_manager for as long as it lives, and the
 * tests that use one create it before the log, so the quests are in place when the page is
 * activated. The MissionLog fixture supplies the few numbered texts the page formats with, and
 * MissionLogMap adds a front end with a zoom map for the page's effects outside itself. Plain
 * quests are listed from the end of the loaded list, so expected titles run backwards from the
 * loading order.
 */
#include "ui/pause/pages/mission_log_page.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fixtures/game_data/lang_writer.h"
#include "fixtures/missions/quest_writer.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_object.h"
#include "ui/hud/hud_test_support.h"
#include "ui/pause/pages/skills_page.h"
#include "ui/root/fe_manager.h"
#include "ui/radar/igo_radar_widget.h"
#include "ui/root/ui_front_end.h"
#include "ui/trackers/entity_tracker.h"
#include "ui/zoommap/igo_zoom_map.h"
#include "ui/text/text.h"
#include "ui/text/text_test_support.h"
#include "world/missions/objectives/mission_progression_data.h"
#include "world/missions/quests/quest_manager.h"
#include "world/missions/quests/quest_resources.h"

namespace {

using Log = IGO3DScrapbook_MissionLog;

// A quest manager over quests written by the quest writer and loaded in
// place, each in the state given.
class quest_set {
 public:
  // The static initialiser runs the class registration once per process, however many sets the
  // tests create, and before the first load needs it. The manager installed until now is
  // remembered, so sets must be destroyed in the reverse order of their creation, as locals are.
  quest_set() {
    static const bool ready = [] {
      bind_quest_mash_classes();
      register_mash_classes();
      return true;
    }();
    (void)ready;
    previous = g_quest_manager;
    g_quest_manager = &manager;
  }
  ~quest_set() {
    // The records point at descriptions inside the loaded group, so they go first, then the
    // group's members. The image that backs the group is a member of this class and is freed only
    // after this body has run.
    manager.quests.clear();
    if (group != nullptr) group->release_members();
    g_quest_manager = previous;
  }
  // Writes the quests into a resource image, fixes it up and adds one record per entry.
  // Descriptions and entries are matched by index, so the image must keep the order it was given.
  // The fatal assertion needs a void function and leaves only this one; the calling test runs on.
  void load(const std::vector<quest_log_kit_entry>& entries) {
    std::vector<quest_desc> quests;
    for (const auto& e : entries) quests.push_back(e.quest);
    // The image is kept as a member because the group is fixed up inside its bytes; a local buffer
    // would leave the records' desc pointers dangling.
    image = std::make_unique<fixture_buffer>(quest_descriptions_image(0, quests));
    group = mash_fixup_resource<quest_descriptions>(image->data(), image->size());
    ASSERT_NE(group, nullptr);
    manager.quests.clear();
    for (size_t i = 0; i < entries.size(); ++i) {
      quest_manager::quest_record r;
      r.name = entries[i].quest.name;
      r.desc = group->quests.data[i];
      r.progress = entries[i].state;
      r.counter[0] = entries[i].counters[0];
      r.counter[1] = entries[i].counters[1];
      manager.quests.push_back(r);
    }
  }
  // n active quests of kind 0 titled "q0".."q<n-1>" in list order.
  void load_plain(int n) {
    std::vector<quest_log_kit_entry> entries;
    for (int i = 0; i < n; ++i) {
      quest_log_kit_entry e;
      e.quest.name = e.quest.title = "q" + std::to_string(i);
      e.state = quest_manager::quest_active;
      e.counters = {0, 0};
      entries.push_back(e);
    }
    load(entries);
  }

  quest_manager manager;
  quest_manager* previous = nullptr;
  std::unique_ptr<fixture_buffer> image;
  quest_descriptions* group = nullptr;
};

class MissionLog : public ui_text_test::text_fixture {
 protected:
  void SetUp() override {
    text_fixture::SetUp();
    // The registry is one shared instance, and a stage left in it by another test would replace
    // the objective text expected here.
    mission_progression_registry::instance()->clear();
    lang_writer w;
    // The formats differ visibly so that a result shows which one was used: 930 wraps a mission
    // objective at counter 3, 931 is a running count, 932 a count at its target and 946 the
    // experience reward.
    w.set_text(930, "[%s]");
    w.set_text(931, "%s %d/%d");
    w.set_text(932, "%s done %d/%d");
    w.set_text(946, "%d XP");
    texts = std::make_unique<ui_text_test::global_text_scope>(w);
  }
  void TearDown() override {
    // The texts go before the base fixture is torn down, the reverse of the order in SetUp.
    texts.reset();
    text_fixture::TearDown();
  }
  static std::string text(const IGO3DText* t) { return t != nullptr ? t->GetText().c_str() : "<none>"; }
  // Collects only visible lines, in screen order, so the size of the result also tells how many
  // lines are filled.
  static std::vector<std::string> titles(const Log& log) {
    std::vector<std::string> out;
    for (const MissionLogLine* line : log.lines)
      if (line->IsVisible()) out.push_back(text(line->title));
    return out;
  }

  std::unique_ptr<ui_text_test::global_text_scope> texts;
};

TEST_F(MissionLog, TheSixQuestSetListsItsFilteredQuestsWithTheSeriesLast) {
  quest_set set;
  set.load(quest_log_kit());
  // Two of the six quests are filtered out, and the remaining four just fill the four lines, so
  // nothing has to scroll in this test.
  EXPECT_EQ(set.manager.count_quests(static_cast<int32_t>(Log::quest_filter)), 4);
  Log log;
  log.Activate();
  EXPECT_EQ(log.selected, 0);
  EXPECT_EQ(titles(log), (std::vector<std::string>{"Waiting", "Active", "Failed", "Series"}));
  const struct {
    const char* progress;
    const char* xp;
    bool xp_shown;
    bool marker_shown;
  } lines[] = {
      {"\nKind six 0/1", "75 XP", true, false},      // kind 6 hides the other kind
      {"Beat thugs 1/3\n", "150 XP", true, false},   // kind 0 is never shown
      {"[Reach the roof]\n", "20 XP", true, true},   // the mission's objective at counter 3
      {"Collect done 2/2\n", "0 XP", false, true},   // at its target; no XP to show
  };
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const MissionLogLine& line = *log.lines[i];
    EXPECT_EQ(text(line.progress), lines[i].progress);
    EXPECT_EQ(text(line.xp), lines[i].xp);
    EXPECT_EQ(line.xp->IsVisible(), lines[i].xp_shown);
    EXPECT_EQ(line.marker->IsVisible(), lines[i].marker_shown);
    // Only the first line is highlighted after Activate. The title's own flag runs the other way:
    // it is set on the three lines that are not selected.
    EXPECT_EQ(line.highlighted, i == 0 ? 1 : 0);
    EXPECT_EQ(line.title->IsHighlighted(), i != 0) << "the texts of the other lines are dimmed";
  }
  EXPECT_EQ(log.lines[3]->no_frame, 1) << "the fourth line never draws its frame";
}

TEST_F(MissionLog, AMissionObjectiveBelowCounterThreeKeepsItsText) {
  quest_set set;
  auto kit = quest_log_kit();
  kit[5].counters = {2, 0};
  set.load(kit);
  Log log;
  log.Activate();
  EXPECT_EQ(text(log.lines[2]->progress), "Reach the roof\n");
}

TEST_F(MissionLog, AMissionObjectiveListsTheCheckpointStagesDisplayableObjectives) {
  mission_progression_registry* registry = mission_progression_registry::instance();
  mission_stage_data* stage = registry->create_stage_data(vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
  ASSERT_NE(stage, nullptr);
  // The three children differ only in the last argument, and the one given false must not appear
  // in the text.
  mission_objective_data* scored = stage->create_child_data(true, false, false, true);
  mission_objective_data* hidden = stage->create_child_data(true, false, false, false);
  mission_objective_data* plain = stage->create_child_data(true, false, false, true);
  ASSERT_NE(plain, nullptr);
  scored->description = "Smash cars";
  // The score is cut, not rounded, so 2.7 of 5 reads "2/5". The plain objective has a target of 1
  // and gets no count at all.
  scored->init_tracking_scores(2.7f, 5.0f);
  hidden->description = "Not shown";
  plain->description = "Escape";
  plain->init_tracking_scores(0.0f, 1.0f);
  quest_set set;
  set.load(quest_log_kit());
  Log log;
  log.Activate();
  EXPECT_EQ(text(log.lines[2]->progress), "Smash cars 2/5\nEscape\n");
  registry->clear();
}

// Ten quests against four lines. Selecting 4 moves the window to 4 - 3 = 1 and selecting 9 moves
// it to 6; 12 is held at 9. Going back to 6 stays inside the window 6 to 9 and moves nothing,
// while 5 lies above it and becomes the new first line.
TEST_F(MissionLog, TheWindowScrollsToKeepTheSelectionWithoutWrapping) {
  quest_set set;
  set.load_plain(10);
  Log log;
  log.Activate();
  const struct {
    int32_t index, selected, first;
  } steps[] = {
      {0, 0, 0}, {3, 3, 0}, {4, 4, 1}, {9, 9, 6}, {12, 9, 6},  // no wrap past the last
      {6, 6, 6}, {5, 5, 5}, {-3, 0, 0}, {2, 2, 0},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.index);
    log.Select(s.index);
    EXPECT_EQ(log.selected, s.selected);
    EXPECT_EQ(log.first_visible, s.first);
    const std::vector<std::string> shown = titles(log);
    // The size is a fatal check because shown[0] is read next. With first at 6 the top line is
    // entry 6, which is "q3".
    ASSERT_EQ(shown.size(), 4u);
    // Entry e is the e-th quest from the end of the list.
    EXPECT_EQ(shown[0], "q" + std::to_string(9 - s.first));
  }
}

// Tests the static rule alone, without quests or texts. A window starting at 5 covers 5 to 8, so 8
// leaves it alone and 9 shifts it to 6. Negative values for either argument come out as 0.
TEST(MissionLogScroll, TheRuleInScreenTerms) {
  const struct {
    int32_t first, selected, expected;
  } cases[] = {{0, 0, 0}, {0, 2, 0}, {0, 3, 0}, {0, 4, 1}, {5, 4, 4}, {5, 8, 5}, {5, 9, 6}, {-1, 0, 0}, {3, -1, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(Log::ScrollFirst(c.first, c.selected), c.expected) << c.first << " " << c.selected;
}

// Runs a fresh set and log for each count. With two quests the second line loses its frame; with
// six, the fourth line does, since only four are on screen; a single quest keeps its frame
// although it is also the last.
TEST_F(MissionLog, TheLastFilledLineDropsItsFrameUnlessItIsTheOnlyOne) {
  for (int n : {1, 2, 3, 4, 6}) {
    SCOPED_TRACE(n);
    quest_set set;
    set.load_plain(n);
    Log log;
    log.Activate();
    int shown = 0;
    for (int i = 0; i < 4; ++i) {
      if (!log.lines[i]->IsVisible()) continue;
      ++shown;
      const bool last_filled = i == std::min(n, 4) - 1;
      const bool framed = n == 1 || !last_filled;
      EXPECT_EQ(log.lines[i]->no_frame, framed ? 0 : 1) << "line " << i;
    }
    EXPECT_EQ(shown, std::min(n, 4));
  }
}

TEST_F(MissionLog, WithoutListedQuestsNothingIsSelectedOrShown) {
  quest_set set;
  auto kit = quest_log_kit();
  // With entries present but none listed, the selection must be -1 rather than 0, and moving up or
  // down must not turn it into a valid index.
  kit = {kit[3], kit[4]};  // silent and completed: not listed
  set.load(kit);
  Log log;
  log.Activate();
  EXPECT_EQ(log.selected, -1);
  EXPECT_TRUE(titles(log).empty());
  log.OnDown();
  log.OnUp();
  EXPECT_EQ(log.selected, -1);
}

TEST_F(MissionLog, AHeldStickStepsEveryFrameOnceHeldPastAQuarterSecond) {
  quest_set set;
  set.load_plain(10);
  // The same run is made for both sticks through a pointer to member. Starting from entry 5 of 10
  // leaves room to step either way.
  for (game_control Log::*stick : {&Log::stick_down, &Log::stick_up}) {
    Log log;
    log.Activate();
    log.Select(5);
    const bool down = stick == &Log::stick_down;
    std::vector<int32_t> selections;
    for (int frame = 0; frame < 15; ++frame) {
      (log.*stick).apply_sample(0.02f, 1.0f, 1.0f);
      log.RepeatHeldStick();
      selections.push_back(log.selected);
    }
    const float held = (log.*stick).get_value(false);
    // The tolerance is a little over one 0.02 s frame, so the held time may or may not include the
    // first sample.
    EXPECT_NEAR(held, 0.30f, 0.021f);
    // 0.24 s held: still; 0.26 s: a step, and one more every frame.
    int first_step = -1;
    for (int f = 0; f < 15; ++f)
      if (selections[static_cast<size_t>(f)] != 5) {
        first_step = f;
        break;
      }
    ASSERT_GE(first_step, 0);
    // Works back from the time held at the last frame, index 14. If that is 0.30 s and the first
    // step came at frame 12, it came at 0.30 - 0.04 = 0.26 s. The two checks below pin the
    // threshold between this frame and the one before.
    const float at = held - 0.02f * static_cast<float>(14 - first_step);
    EXPECT_GT(at, 0.25f);
    EXPECT_LE(at - 0.02f, 0.25f) << "the frame before was not past 0.25 s";
    // From the first step on the selection moves by one per frame, so a first step at frame 12
    // gives 6, 7, 8 for the down stick and 4, 3, 2 for the up stick. The clamp stands for the ends
    // of the list.
    for (int f = first_step; f < 15; ++f)
      EXPECT_EQ(selections[static_cast<size_t>(f)], std::clamp(5 + (down ? 1 : -1) * (f - first_step + 1), 0, 9));
  }
}

TEST_F(MissionLog, MapFocusHidesTheListAndCancelBringsItBackOnTheSameEntry) {
  quest_set set;
  set.load_plain(6);
  Log log;
  log.Activate();
  log.Select(4);
  // Confirm enters map focus: input is blocked and the lines are hidden, but the selection is
  // kept. A second confirm does not leave the focus; only the cancel below does.
  log.OnConfirm();
  EXPECT_TRUE(log.IsInputBlocked());
  EXPECT_TRUE(titles(log).empty());
  log.OnDown();  // ignored in map focus
  log.OnConfirm();
  EXPECT_EQ(log.selected, 4);
  log.OnCancel();
  EXPECT_FALSE(log.IsInputBlocked());
  EXPECT_EQ(log.selected, 4);
  EXPECT_EQ(titles(log).size(), 4u);
}

TEST(MissionLogUnlock, OpenWithoutQuestsElseOnceSurgicalStrikesIsDone) {
  Log log;
  // Relies on no quest manager being installed at this point, as the check comes before the test
  // sets its own.
  EXPECT_TRUE(log.IsAvailable(false)) << "no quest manager";
  quest_manager qm;
  quest_manager* const previous = g_quest_manager;
  g_quest_manager = &qm;
  EXPECT_TRUE(log.IsAvailable(false)) << "no quests at all";
  qm.quests.push_back({});
  qm.quests.back().name = "Surgical Strikes";
  const struct {
    uint32_t state;
    // Among the progress values tried, only 8 and 16 open the page. The title text follows the
    // same answer, 706 when open and 467 when not.
    bool open;
  } cases[] = {{1, false}, {2, false}, {4, false}, {8, true}, {16, true}, {32, false}, {64, false}};
  for (const auto& c : cases) {
    qm.quests.back().progress = c.state;
    EXPECT_EQ(log.IsAvailable(false), c.open) << c.state;
    EXPECT_EQ(log.GetTitleTextId(), c.open ? 706 : 467);
  }
  qm.quests.back().name = "Another quest";
  qm.quests.back().progress = 16;
  EXPECT_FALSE(log.IsAvailable(false)) << "only that quest counts";
  // Asked with force the page opens, and stays open.
  EXPECT_TRUE(log.IsAvailable(true));
  EXPECT_TRUE(log.IsAvailable(false));
  // The manager is a local of this test, so the global must stop pointing at it before it goes out
  // of scope.
  g_quest_manager = previous;
}

class MissionLogLineDraw : public hud_test::hud_fixture {};

TEST_F(MissionLogLineDraw, TheHighlightedLineDrawsItsOnMemberAndAFramelessLineNone) {
  MissionLogLine line;
  auto meshes = give_meshes(line, "ui_shell_missions_line_model");
  line.SetVisible(true);
  // The names are sorted because the order of drawing is not what is tested here.
  auto names = [&] {
    std::vector<std::string> out;
    for (const auto& d : draw(line)) out.push_back(d.name);
    std::sort(out.begin(), out.end());
    return out;
  };
  line.highlighted = 1;
  EXPECT_EQ(names(), (std::vector<std::string>{"ui_missions_line_back", "ui_missions_line_on"}));
  line.highlighted = 0;
  EXPECT_EQ(names(), (std::vector<std::string>{"ui_missions_line_back", "ui_missions_line_off"}));
  // The frameless flag wins over the highlight state: not even the back member is drawn, which
  // both earlier cases had.
  line.no_frame = 1;
  EXPECT_TRUE(names().empty());
}

// The book resets its station pages as it opens: a page's model, which its
// animations move, takes the pose it was made with back.
TEST_F(MissionLogLineDraw, AStationPagesModelTakesItsMadePoseBackWhenTheBookOpens) {
  IGO3DScrapbook_MissionLog log;
  IGO3DScrapbook_Skills skills;
  // Reset is reached through the concrete page type, so each row carries a captureless lambda that
  // casts the widget back and calls it.
  struct row {
    const char* name;
    IGO3DWidget* page;
    void (*reset)(IGO3DWidget*);
  } rows[] = {
      {"mission log", &log, [](IGO3DWidget* w) { static_cast<IGO3DScrapbook_MissionLog*>(w)->Reset(); }},
      {"skills", &skills, [](IGO3DWidget* w) { static_cast<IGO3DScrapbook_Skills*>(w)->Reset(); }},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    auto* e = static_cast<entity_base*>(r.page->LoadModel(compute_string_hash("ui_shell_missions_line_model")));
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->local_po, nullptr);
    // A copy is needed, since set_rel_po below changes the entity's own matrix and the original
    // would be lost for comparison.
    const matrix4x4 made = *e->local_po;
    matrix4x4 moved = made;
    // Row 3 of the matrix holds the translation, and both axes are moved so that restoring only
    // one would fail.
    moved.m[3][0] += 5.0f;
    moved.m[3][1] -= 2.0f;
    e->set_rel_po(moved);
    r.reset(r.page);
    EXPECT_FLOAT_EQ(e->local_po->m[3][0], made.m[3][0]);
    EXPECT_FLOAT_EQ(e->local_po->m[3][1], made.m[3][1]);
  }
}

}  // namespace

namespace {

// The page reaches the zoom map through the UI root.
class MissionLogMap : public MissionLog {
 protected:
  void SetUp() override {
    MissionLog::SetUp();
    g_fe_manager = new FEManager;
    g_fe_manager->CreateFrontEnd();
    ASSERT_NE(fe_ui_root(), nullptr);
    // If the front end came up without a zoom map, the fixture lends it one. The tests use map
    // either way and need not know which case applies.
    if (fe_ui_root()->zoom_map == nullptr) {
      own_map = std::make_unique<IGO3DZoomMap>();
      fe_ui_root()->zoom_map = own_map.get();
    }
    map = fe_ui_root()->zoom_map;
  }
  void TearDown() override {
    // A lent map is detached from the root before the manager is deleted, leaving own_map its sole
    // owner until it is reset below. The test on own_map also covers a SetUp that stopped at its
    // assertion, where there may be no root.
    if (own_map != nullptr) fe_ui_root()->zoom_map = nullptr;
    delete g_fe_manager;
    g_fe_manager = nullptr;
    own_map.reset();
    MissionLog::TearDown();
  }
  // Expects a slide that has only just begun: its start equals the map's present position, no time
  // has passed and it lasts one second.
  void expect_slide(float x, int32_t filter) const {
    EXPECT_FLOAT_EQ(map->pan_target[0], x);
    EXPECT_FLOAT_EQ(map->pan_target[1], 0.0f);
    EXPECT_FLOAT_EQ(map->pan_start[0], map->pan[0]) << "from where the map stands";
    EXPECT_FLOAT_EQ(map->pan_elapsed, 0.0f);
    EXPECT_FLOAT_EQ(map->pan_duration, 1.0f);
    EXPECT_EQ(map->filter_mode, filter);
  }
  std::unique_ptr<IGO3DZoomMap> own_map;
  IGO3DZoomMap* map = nullptr;
};

TEST_F(MissionLogMap, TheMapSlidesAsideWhileTheLogShowsAndBackOtherwise) {
  quest_set set;
  set.load_plain(2);
  Log log;
  // A position away from zero makes the start check in expect_slide meaningful, as the slide must
  // pick up 12 and not a default 0.
  map->pan[0] = 12.0f;
  log.Reset();
  expect_slide(0.0f, 2);
  log.Activate();
  expect_slide(-750.0f, 1);
  // Neither slide sets 7, so any write to the filter by confirm or cancel would show.
  map->filter_mode = 7;
  log.OnConfirm();  // map focus leaves the tween and the filter alone
  EXPECT_EQ(map->filter_mode, 7);
  log.OnCancel();
  EXPECT_EQ(map->filter_mode, 7);
  log.Deactivate();
  expect_slide(0.0f, 2);
  log.Activate();
  log.OnScrapbookClosed();
  expect_slide(0.0f, 2);
}

// The log holds the map's own input step while its list shows; map focus
// hands it to the player, and hiding the page leaves the byte as it was.
TEST_F(MissionLogMap, TheLogHoldsTheMapUnlessInMapFocus) {
  quest_set set;
  set.load_plain(2);
  Log log;
  // The cast makes a failed check print a number instead of a character.
  const auto held = [&] { return static_cast<int>(map->held_by_mission_log); };
  log.Reset();
  EXPECT_EQ(held(), 1);
  log.Activate();
  EXPECT_EQ(held(), 1);
  log.OnConfirm();
  EXPECT_EQ(held(), 0);
  log.Deactivate();
  EXPECT_EQ(held(), 0) << "Deactivate leaves it";
  log.Activate();
  log.OnConfirm();
  log.OnCancel();
  EXPECT_EQ(held(), 1);
  // Cleared by hand, since the byte was already 1 after the cancel and the check below would
  // otherwise prove nothing.
  map->held_by_mission_log = 0;
  log.OnScrapbookClosed();
  EXPECT_EQ(held(), 1);
}

// The radar's points of interest ring their zoom-map points while the
// selected quest runs and names them: a city-life event answers by its quest
// events, a tracker's plain point has no names, and a map point no radar
// point links to is not the log's to touch.
TEST_F(MissionLogMap, TheSelectedRunningQuestRingsTheMapPointsItNames) {
  ASSERT_NE(fe_ui_root()->radar, nullptr);
  const auto quest = [](const char* name, uint32_t state, const char* first, const char* second) {
    quest_log_kit_entry e;
    e.quest.name = e.quest.title = name;
    e.quest.objectives[0] = quest_objective_desc{3, first, 1, "first"};
    e.quest.objectives[1] = quest_objective_desc{3, second, 1, "second"};
    e.state = state;
    e.counters = {0, 0};
    return e;
  };
  quest_set set;
  // Listed from the last: "Robbery", "Turf", "Done", "Lost". The robbery's
  // second point, the getaway, is not on the radar.
  set.load({quest("Lost", quest_manager::quest_failed, "bank_job", "x"),
            quest("Done", quest_manager::quest_awaiting_turn_in, "bank_job", "gang_war"),
            quest("Turf", quest_manager::quest_active, "gang_war", "y"),
            quest("Robbery", quest_manager::quest_active, "bank_job", "getaway")});
  city_life_tracker bank(radar_marker::city_life_icon, 40);
  city_life_tracker gang(radar_marker::city_life_icon, 41);
  bank.add_quest_event(mString("bank_job"));
  gang.add_quest_event(mString("parade"));
  // The matching event is added second, so the test fails if only a tracker's first event is
  // looked at.
  gang.add_quest_event(mString("gang_war"));
  // AddPoi returns a slot number, and storing it in the marker is what links a radar point to its
  // map point.
  bank.marker->zoom_map_marker = map->AddPoi(vector3d(10.0f, 0.0f, 10.0f), 40, 0);
  gang.marker->zoom_map_marker = map->AddPoi(vector3d(20.0f, 0.0f, 10.0f), 41, 0);
  // The marker lives on the stack, so its wrapper takes it out of the radar before that storage
  // goes.
  struct plain_point {
    radar_marker m{3, 0};
    ~plain_point() { IGO3DRadarWidget::instance().RemoveMarker(&m); }
  } plain;
  plain.m.zoom_map_marker = map->AddPoi(vector3d(30.0f, 0.0f, 10.0f), 30, 0);
  const int32_t lone = map->AddPoi(vector3d(40.0f, 0.0f, 10.0f), 30, 0);
  // Both points start out ringed. The linked plain one must be cleared by the log, while the
  // unlinked one must still be 1 at the end.
  for (int32_t slot : {plain.m.zoom_map_marker, lone}) map->Poi(slot)->follows_entity = 1;
  // Reads the rings in a fixed order: bank, gang, plain point, unlinked point.
  const auto rings = [&] {
    std::vector<int> out;
    for (int32_t slot : {bank.marker->zoom_map_marker, gang.marker->zoom_map_marker, plain.m.zoom_map_marker, lone})
      out.push_back(map->Poi(slot)->follows_entity);
    return out;
  };
  Log log;
  log.Activate();
  ASSERT_EQ(titles(log), (std::vector<std::string>{"Robbery", "Turf", "Done", "Lost"}));
  EXPECT_EQ(rings(), (std::vector<int>{1, 0, 0, 1})) << "the robbery names the bank job";
  log.OnDown();
  EXPECT_EQ(rings(), (std::vector<int>{0, 1, 0, 1})) << "the turf war names the gang's second event";
  log.Select(2);
  EXPECT_EQ(rings(), (std::vector<int>{0, 0, 0, 1})) << "a quest awaiting its turn-in rings nothing";
  // Selecting the previous quest had already cleared this ring. Setting it again shows that the
  // failed quest, which also names the bank job, clears it itself.
  map->Poi(bank.marker->zoom_map_marker)->follows_entity = 1;
  log.Select(3);
  EXPECT_EQ(rings(), (std::vector<int>{0, 0, 0, 1})) << "nor does a failed one, read as on offer";
}

}  // namespace

namespace {

// The flip's ends from the listed entries n, the step -803 and the base b:
// forward from b - 803 n + 485 to b - 803 (n - 1), backward the other way.
TEST_F(MissionLog, ThePageFlipRunsBetweenTheEntriesPages) {
  quest_set set;
  set.load_plain(3);
  Log log;
  log.flip_base = 10.0f;
  // A stale elapsed time shows that starting a flip sets it back to 0. With three entries and a
  // base of 10, the forward flip runs from -1914 to -1596, and the backward one swaps those ends.
  log.flip_elapsed = 2.0f;
  log.StartPageFlip(true);
  EXPECT_FLOAT_EQ(log.flip_start, 10.0f - 803.0f * 3 + 485.0f);
  EXPECT_FLOAT_EQ(log.flip_end, 10.0f - 803.0f * 2);
  EXPECT_EQ(log.flip_elapsed, 0.0f);
  EXPECT_EQ(log.flip_active, 1);
  log.StartPageFlip(false);
  EXPECT_FLOAT_EQ(log.flip_start, 10.0f - 803.0f * 2);
  EXPECT_FLOAT_EQ(log.flip_end, 10.0f - 803.0f * 3 + 485.0f);
}

// The book sends its mission log back to the first entry, the window at
// the top.
TEST_F(MissionLog, TheBookResetsItsLogToTheFirstEntry) {
  quest_set set;
  set.load_plain(6);
  IGO3DScrapbook book;
  auto* log = new Log;
  book.stations.push_back(log);
  log->Activate();
  log->Select(5);
  // Confirms that selecting entry 5 of 6 really scrolled the window; otherwise a first_visible of
  // 0 after the reset would say nothing.
  ASSERT_GT(log->first_visible, 0);
  book.ResetMissionLog();
  EXPECT_EQ(log->selected, 0);
  EXPECT_EQ(log->first_visible, 0);
  EXPECT_EQ(titles(*log), (std::vector<std::string>{"q5", "q4", "q3", "q2"}));
}

}  // namespace
