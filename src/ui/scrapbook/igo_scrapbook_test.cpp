#include "ui/scrapbook/igo_scrapbook.h"
#include "ui/pause/pages/mission_log_page.h"
#include "ui/pause/options_page.h"
#include "ui/pause/pages/skills_page.h"
#include "world/missions/quests/quest_manager.h"

#include <gtest/gtest.h>

#include "world/missions/quests/quest_manager.h"

#include <string>

#include "common/call_log.h"
#include "entity/model/services/game_state.h"
#include "fixtures/game_data/lang_writer.h"
#include "ui/front_end/front_end_test_support.h"
#include "ui/root/ui_game_links.h"
#include "ui/front_end/nav_button_widget.h"
#include "ui/text/text.h"
#include "ui/text/text_test_support.h"
#include "ui/scrapbook/sub_tab_pages.h"
#include "ui/scrapbook/ui_sounds.h"
#include "ui/pause/pages/allies_page.h"
#include "ui/pause/pages/skills_sub_tabs.h"
#include "ui/dialogs/modal_dialogs.h"
#include "ui/widgets/scene/camera_widget.h"
#include "ui/widgets/menus/list_box.h"
#include "ui/widgets/widget_model_test_support.h"
#include "ui/zoommap/igo_zoom_map.h"
#include "ui/front_end.h"
#include "core/services/online.h"
#include "world/missions/mission_manager.h"
#include "hwospc/input/input_mgr.h"
#include "hwospc/input/rumble_request_table.h"
#include "entity/events/event_registry.h"
#include "entity/model/entity_names.h"

namespace {

class Scrapbook : public ui_text_test::text_fixture {
 protected:
  void TearDown() override {
    IGO3DScrapbook::fail_station_from = -1;
    text_fixture::TearDown();
  }
};

// A page that answers as a test sets it.
class test_station : public IGO3DScrapbookStationWidget {
 public:
  test_station() : IGO3DScrapbookStationWidget(0) {}
  bool IsAvailable(bool) const override { return available; }
  bool IsInputBlocked() const override { return blocked; }
  bool available = true, blocked = false;
};

// A built book whose three stations are test pages.
void book_of_test_stations(IGO3DScrapbook& book) {
  book.Init();
  for (IGO3DScrapbookStationWidget*& s : book.stations) {
    delete s;
    s = new test_station;
  }
}

// With a panel model that carries the page markers the pages hang at them
// (as Init leaves them once the panel's model loads); the book still owns
// them and deletes each once.
TEST_F(Scrapbook, PagesAtThePanelsMarkersAreDeletedOnceWithTheBook) {
  widget_model_world world;
  world.add_model("demo_panel", {"missions_marker", "skills_marker", "options_marker"});
  auto* book = new IGO3DScrapbook;
  book->Init();
  ASSERT_NE(book->main_panel->LoadModel(compute_string_hash("demo_panel")), nullptr);
  const char* const markers[3] = {"missions_marker", "skills_marker", "options_marker"};
  for (size_t i = 0; i < 3; ++i)
    ASSERT_TRUE(book->main_panel->AttachWidgetToMarker(book->stations[i], compute_string_hash(markers[i])));
  delete book;  // a second delete of a page aborts the test
}

TEST_F(Scrapbook, InitBuildsThreeStationsTheBarsAndTheCaption) {
  IGO3DScrapbook book;
  book.Init();
  ASSERT_EQ(book.stations.size(), 3u);
  EXPECT_NE(dynamic_cast<IGO3DScrapbook_MissionLog*>(book.stations[0]), nullptr);
  EXPECT_NE(dynamic_cast<IGO3DScrapbook_Skills*>(book.stations[1]), nullptr);
  EXPECT_NE(dynamic_cast<IGO3DScrapbook_Options*>(book.stations[2]), nullptr);
  ASSERT_NE(book.tab_pages, nullptr);
  EXPECT_EQ(book.tab_pages->page_names.size(), 3u);
  EXPECT_FALSE(book.tab_pages->IsVisible());
  ASSERT_NE(book.tab_pages->left, nullptr);
  ASSERT_NE(book.tab_pages->right, nullptr);
  EXPECT_STREQ(book.tab_pages->left->glyph_text->GetText().c_str(), "~l2");
  EXPECT_STREQ(book.tab_pages->right->glyph_text->GetText().c_str(), "~r2");
  ASSERT_NE(book.main_panel, nullptr);
  EXPECT_FLOAT_EQ(book.slide_start_x, book.main_panel->GetX());
  EXPECT_FLOAT_EQ(book.home_x, book.main_panel->GetX());
  ASSERT_NE(book.pause_bar_text, nullptr);
  const std::string caption = book.pause_bar_text->GetText().c_str();
  for (char c : caption) EXPECT_FALSE(c >= 'a' && c <= 'z') << caption;
  EXPECT_EQ(book.pause_bar->free_texts.back(), book.pause_bar_text);
  EXPECT_EQ(book.current_station, -1);
  EXPECT_FALSE(book.IsOpen());
}

TEST_F(Scrapbook, APageThatFailedIsKeptNullAndGetsNoTab) {
  IGO3DScrapbook::fail_station_from = 1;
  IGO3DScrapbook book;
  book.Init();
  ASSERT_EQ(book.stations.size(), 3u);
  EXPECT_NE(book.stations[0], nullptr);
  EXPECT_EQ(book.stations[1], nullptr);
  EXPECT_EQ(book.stations[2], nullptr);
  EXPECT_EQ(book.tab_pages->page_names.size(), 1u);
  EXPECT_FALSE(book.SkillsPageAvailable(0));
  EXPECT_TRUE(book.AnyStationUnavailable()) << "a missing station counts as unavailable";
}

TEST_F(Scrapbook, TabsAreTitledPerPageAndInvalidWithoutATextTable) {
  {
    IGO3DScrapbook book;
    book.Init();
    ASSERT_EQ(book.tab_pages->page_names.size(), 3u);
    for (const mString& name : book.tab_pages->page_names) EXPECT_STREQ(name.c_str(), "INVALID_GTE");
  }
  lang_writer w;
  w.set_text(706, "Missions");
  w.set_text(689, "Skills");
  w.set_text(467, "Locked");
  w.set_text(404, "Options");
  ui_text_test::global_text_scope texts(w);
  IGO3DScrapbook book;
  book.Init();
  ASSERT_EQ(book.tab_pages->page_names.size(), 3u);
  // Without quests every page is open.
  const char* expected[] = {"Missions", "Skills", "Options"};
  for (size_t i = 0; i < 3; ++i) EXPECT_STREQ(book.tab_pages->page_names[i].c_str(), expected[i]) << i;
}

// The pages stand 803 units apart on the main panel, the last at its home x.
TEST_F(Scrapbook, TurningToAPageResolvesItMovesThePanelAndSelectsItsTab) {
  IGO3DScrapbook book;
  book_of_test_stations(book);
  auto page = [&](size_t i) { return static_cast<test_station*>(book.stations[i]); };
  struct row {
    int32_t requested;
    bool log_open, skills_open;
    int32_t lands;
  } rows[] = {
      {0, true, true, 0},  {0, false, true, 1}, {0, false, false, 2}, {1, true, true, 1},
      {1, true, false, 2}, {2, true, true, 2},  {5, true, true, 2},   {-1, true, true, 2},
  };
  for (const row& r : rows) {
    book.current_station = -1;
    page(0)->available = r.log_open;
    page(1)->available = r.skills_open;
    book.SelectTabPage(r.requested, 0, 0);
    EXPECT_EQ(book.current_station, r.lands) << r.requested;
    EXPECT_EQ(book.tab_page, r.lands) << r.requested;
    EXPECT_EQ(book.tab_pages->current_page, r.lands) << r.requested;
    EXPECT_FLOAT_EQ(book.main_panel->GetX(), book.home_x + float(2 - r.lands) * -803.0f) << "placed at once";
    EXPECT_FALSE(book.slide_active);
  }

  // An animated turn from the options page to the mission log slides over
  // 0.35 s while the book is open; the same page again changes nothing.
  page(0)->available = page(1)->available = true;
  book.open(0);  // opening lands on the first page that opens, at once
  book.SelectTabPage(2, 0, 0);
  book.SelectTabPage(0, 1, 0);
  ASSERT_TRUE(book.slide_active);
  EXPECT_FLOAT_EQ(book.main_panel->GetX(), book.home_x) << "the slide has not begun";
  book.Update(0.175f);
  EXPECT_NEAR(book.main_panel->GetX(), book.home_x - 803.0f, 1e-3f);
  book.SelectTabPage(0, 1, 0);
  EXPECT_FLOAT_EQ(book.slide_start_x, book.home_x) << "the current page: no new slide";
  book.Update(0.175f);
  EXPECT_TRUE(book.slide_active) << "the end is reached only past 0.35 s";
  book.Update(0.01f);
  EXPECT_FALSE(book.slide_active);
  EXPECT_FLOAT_EQ(book.main_panel->GetX(), book.home_x - 1606.0f);
}

TEST_F(Scrapbook, OpeningFadesTheBookInOverAQuarterSecond) {
  IGO3DScrapbook book;
  book.Init();
  book.Update(0.1f);
  EXPECT_FALSE(book.open_fade_running) << "a closed book runs nothing";
  book.open(0);
  EXPECT_TRUE(book.open_fade_running);
  EXPECT_FLOAT_EQ(book.open_fade, 0.0f);
  book.Update(0.125f);
  EXPECT_NEAR(book.open_fade, 0.5f, 1e-5f);
  book.open(0);
  EXPECT_NEAR(book.open_fade, 0.5f, 1e-5f) << "opening an open book restarts nothing";
  book.Update(0.2f);
  EXPECT_FLOAT_EQ(book.open_fade, 1.0f);
  EXPECT_FALSE(book.open_fade_running);
}

TEST_F(Scrapbook, SkillsShortcut) {
  IGO3DScrapbook book;
  book_of_test_stations(book);
  auto* skills = static_cast<test_station*>(book.stations[1]);
  auto* current = static_cast<test_station*>(book.stations[0]);
  EXPECT_FALSE(book.AnyStationUnavailable());
  skills->available = false;
  EXPECT_TRUE(book.AnyStationUnavailable());

  struct row {
    int32_t current_index;
    bool current_blocked, skills_available;
    bool turns;
  } rows[] = {
      {0, false, true, true},
      {0, true, true, false},    // the current page keeps the buttons
      {0, false, false, false},  // the skills page is not available
      {-1, false, true, true},   // no current page
      {7, false, true, true},    // an index outside the stations is not blocked
  };
  for (const row& r : rows) {
    platform::call_log_clear();
    book.tab_page = 0;
    book.current_station = r.current_index;
    current->blocked = r.current_blocked;
    skills->available = r.skills_available;
    book.OnSkillsButton(0);
    EXPECT_EQ(book.tab_page, r.turns ? 1 : 0) << r.current_index;
    EXPECT_EQ(book.current_station, r.turns ? 1 : r.current_index) << r.current_index;
  }
}

// The bar leaves out its hidden nodes, the highlights of the positions not
// selected and, of each toggle, the node it does not use; its update runs
// the toggles.
TEST_F(Scrapbook, TabBarDrawsOnlyTheNodesItShows) {
  struct counting_toggle : IGO3DTabToggle {
    void Update(float) override { ++updates; }
    int updates = 0;
  } toggle;
  toggle.node_a = 20;
  toggle.node_b = 21;
  IGO3DTabPageWidget tabs(0);
  tabs.highlight_nodes = {10, 11, 12};
  tabs.hidden_nodes = {30};
  tabs.toggles = {&toggle, nullptr};
  tabs.selected_position = 1;
  struct row {
    int32_t node;
    bool use_a, drawn;
  } rows[] = {{10, true, false}, {11, true, true}, {12, true, false}, {30, true, false}, {20, true, true},
              {21, true, false}, {20, false, false}, {21, false, true}, {5, true, true}};
  for (const row& r : rows) {
    toggle.use_a = r.use_a ? 1 : 0;
    EXPECT_EQ(tabs.DrawsNode(r.node), r.drawn) << "node " << r.node << " use_a " << r.use_a;
  }
  tabs.Update(0.1f);
  EXPECT_EQ(toggle.updates, 1);
}

// Three positions, the third selected, page 7 current: pages 5, 6, 7, only
// the third not highlighted; a page past the names reads empty; a window
// that would start before page 0 leaves the labels.
TEST_F(Scrapbook, TabLabelsShowTheWindowAroundTheCurrentPage) {
  IGO3DTabPageWidget tabs(0);
  for (int i = 0; i < 3; ++i) tabs.labels.push_back(new IGO3DText(0));
  for (const char* name : {"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7"}) tabs.AddTabTitle(mString(name));
  auto texts = [&] {
    std::vector<std::string> out;
    for (IGO3DText* t : tabs.labels) out.push_back(t->GetText().c_str());
    return out;
  };
  tabs.selected_position = 2;
  tabs.current_page = 7;
  tabs.RefreshLabels();
  EXPECT_EQ(texts(), (std::vector<std::string>{"p5", "p6", "p7"}));
  EXPECT_TRUE(tabs.labels[0]->IsHighlighted());
  EXPECT_TRUE(tabs.labels[1]->IsHighlighted());
  EXPECT_FALSE(tabs.labels[2]->IsHighlighted());

  tabs.selected_position = 0;
  tabs.current_page = 6;
  tabs.RefreshLabels();
  EXPECT_EQ(texts(), (std::vector<std::string>{"p6", "p7", ""}));

  tabs.selected_position = 2;
  tabs.current_page = 1;
  tabs.RefreshLabels();
  EXPECT_EQ(texts(), (std::vector<std::string>{"p6", "p7", ""})) << "first page -1: left as they were";

  EXPECT_FALSE(tabs.SelectPage(8));
  EXPECT_TRUE(tabs.SelectPage(0));
  EXPECT_EQ(texts(), (std::vector<std::string>{"p0", "p1", "p2"}));
}

// SelectTab wraps: -1 is the last tab and n the first; with more tabs than
// labels the window scrolls by one past either end; with three of each it
// never scrolls.
TEST_F(Scrapbook, SelectTabWrapsAndScrollsTheWindowByOne) {
  IGO3DTabPageWidget tabs(0);
  for (int i = 0; i < 3; ++i) tabs.labels.push_back(new IGO3DText(0));
  for (const char* name : {"p0", "p1", "p2", "p3", "p4"}) tabs.AddTabTitle(mString(name));
  auto first_label = [&] { return std::string(tabs.labels[0]->GetText().c_str()); };
  struct {
    int32_t tab, want_tab, want_first, want_slot;
  } steps[] = {{0, 0, 0, 0}, {3, 3, 1, 2}, {4, 4, 2, 2}, {5, 0, 0, 0}, {-1, 4, 2, 2}, {1, 1, 1, 0}};
  tabs.first_visible_tab = 0;
  for (const auto& s : steps) {
    tabs.SelectTab(s.tab);
    EXPECT_EQ(tabs.current_page, s.want_tab) << s.tab;
    EXPECT_EQ(tabs.first_visible_tab, s.want_first) << s.tab;
    EXPECT_EQ(tabs.selected_position, s.want_slot) << s.tab;
    EXPECT_EQ(first_label(), "p" + std::to_string(s.want_first)) << s.tab;
  }
  IGO3DTabPageWidget three(0);
  for (int i = 0; i < 3; ++i) three.labels.push_back(new IGO3DText(0));
  for (const char* name : {"a", "b", "c"}) three.AddTabTitle(mString(name));
  three.first_visible_tab = 0;
  for (int32_t tab : {2, 0, -1, 3, 1}) {
    three.SelectTab(tab);
    EXPECT_EQ(three.first_visible_tab, 0) << tab;
  }
  EXPECT_EQ(three.selected_position, 1);
}

TEST_F(Scrapbook, SlideOutDuringASlideInSetsItsStateWithoutMoving) {
  IGO3DTabPageWidget tabs(0);
  tabs.shown_position[0] = 50.0f;
  tabs.SlideIn();
  EXPECT_TRUE(tabs.IsVisible());
  EXPECT_EQ(tabs.slide_state, IGO3DSlideableWidget::slide_sliding_in);
  tabs.Update(0.1f);
  const float x = tabs.move_to[0];
  tabs.SlideOut();
  EXPECT_EQ(tabs.slide_state, IGO3DSlideableWidget::slide_sliding_out);
  EXPECT_FLOAT_EQ(tabs.move_to[0], x) << "the slide in's move goes on";
  EXPECT_FLOAT_EQ(tabs.move_to[0], 50.0f);
  // At rest, the slide out moves to the hidden place.
  tabs.Update(0.5f);
  tabs.SlideOut();
  EXPECT_FLOAT_EQ(tabs.move_to[0], -100.0f);
}

TEST_F(Scrapbook, PanelsSlideFromOffScreenLeftAndBack) {
  IGO3DScrapbookPanel panel(0);
  panel.shown_position[0] = 120.0f;
  panel.Reset();
  EXPECT_FALSE(panel.IsVisible());
  EXPECT_FALSE(panel.IsMovingOrHidden()) << "not visible";
  EXPECT_FLOAT_EQ(panel.GetX(), -600.0f);
  panel.SlideInPanel();
  EXPECT_TRUE(panel.IsMovingOrHidden());
  EXPECT_FLOAT_EQ(panel.move_from[0], -600.0f);
  EXPECT_FLOAT_EQ(panel.move_to[0], 120.0f);
  panel.Update(0.4f);
  panel.Update(0.0f);
  EXPECT_TRUE(panel.IsShown());
  panel.SlideOutPanel();
  EXPECT_FLOAT_EQ(panel.move_to[0], -600.0f);
  EXPECT_EQ(panel.slide_state, IGO3DSlideableWidget::slide_sliding_out);
  IGO3DText label(0);
  panel.SetPanelText(mString("none"));  // no text child: nothing
  panel.text = &label;
  panel.SetPanelText(mString("Saved"));
  EXPECT_STREQ(label.GetText().c_str(), "Saved");
}

TEST_F(Scrapbook, CanOpenUnlessBlocked) {
  IGO3DScrapbook book;
  EXPECT_TRUE(book.CanOpen());
  book.blocked = true;
  EXPECT_FALSE(book.CanOpen());
}

// A storage that has been checked and found present is idle between its
// requests: the book opens then, and not while a save, load or scan is in
// progress.
TEST_F(Scrapbook, CanOpenWaitsOnlyForAStorageRequestInProgress) {
  static bool pending;
  pending = false;
  ui_game_services g = ui_game_links();
  g.storage_busy = [] { return true; };  // the storage's phases: checked
  scoped_install<ui_game_services> game(ui_game_links, g);
  ui_game_services f = ui_game_links();
  f.storage_pending = [] { return pending; };
  scoped_install<ui_game_services> front(ui_game_links, f);
  IGO3DScrapbook book;
  EXPECT_TRUE(book.CanOpen());
  pending = true;
  EXPECT_FALSE(book.CanOpen());
}

// The game data's menu-busy flag keeps the book shut on its own.
TEST_F(Scrapbook, CanOpenRefusesWhileTheGameDataIsBusy) {
  static bool busy;
  busy = false;
  ui_game_services f = ui_game_links();
  f.menu_busy = [] { return busy; };
  scoped_install<ui_game_services> front(ui_game_links, f);
  IGO3DScrapbook book;
  EXPECT_TRUE(book.CanOpen());
  busy = true;
  EXPECT_FALSE(book.CanOpen());
}

}  // namespace

namespace {

class ScrapbookPause : public front_end_test::front_end_fixture {
 protected:
  void SetUp() override {
    front_end_fixture::SetUp();
    book.Init();
  }
  void run(float seconds) {
    for (float t = 0.0f; t < seconds - 1e-4f; t += 0.01f) book.Update(0.01f);
  }
  IGO3DScrapbook book;
};

// The game's pause is the record's flag: the UI links set it.
ui_game_services pausing_game() {
  ui_game_services s = ui_game_links();
  s.pause = [] { g_game_state.paused = true; };
  s.unpause = [] { g_game_state.paused = false; };
  return s;
}
// The game the book opens in: running, and no hero.
game_state_record unpaused_game() {
  game_state_record s = g_game_state;
  s.paused = false;
  s.hero = nullptr;
  return s;
}

// With the mission log and the skills page locked the book opens on the
// options page, without a slide; turning back asks for the skills page,
// resolves to the options page again and changes nothing.
// Opening pauses a running game and closing lets it run again; a game that
// was paused before stays paused.
TEST_F(ScrapbookPause, OpeningPausesOnlyARunningGame) {
  scoped_game_state game(unpaused_game());
  bool& paused = g_game_state.paused;
  scoped_install<ui_game_services> links(ui_game_links, pausing_game());
  book.Open(0);
  EXPECT_TRUE(paused);
  book.Close();
  EXPECT_FALSE(paused);
  paused = true;
  book.Open(0);
  book.Close();
  EXPECT_TRUE(paused);
}

// The book brings the zoom map up as its background and takes it down
// again; while the map is up (opened by a script) the book does not open.
TEST_F(ScrapbookPause, OpeningAndClosingToggleTheZoomMap) {
  scoped_game_state game(unpaused_game());
  const bool& paused = g_game_state.paused;
  scoped_install<ui_game_services> links(ui_game_links, pausing_game());
  IGO3DZoomMap map;
  IGO3DZoomMap* const saved = g_ui_zoom_map;
  g_ui_zoom_map = &map;
  map.brought_up = 1;
  map.scrapbook_float = 3.0f;
  book.Open(0);
  EXPECT_EQ(map.open, 1);
  EXPECT_EQ(map.brought_up, 0);
  EXPECT_EQ(map.scrapbook_float, 0.0f);
  book.Close();
  EXPECT_EQ(map.open, 0);
  EXPECT_EQ(map.closing, 1) << "the closing fade runs";
  EXPECT_FALSE(paused);

  map.open = 1;
  book.Open(0);
  EXPECT_FALSE(book.IsOpen()) << "the map is up: nothing at all";
  EXPECT_FALSE(paused);
  g_ui_zoom_map = saved;
}

// French and Italian models carry the plain pieces as the slot highlights
// and hide the "_ALT" ones; every other language the other way round.
// Without a model every member reads as not found.
TEST_F(ScrapbookPause, TheTabBarsMemberSetsFollowTheLanguage) {
  for (int32_t language : {0, 1, 2, 3, 4}) {
    const bool plain = language == 1 || language == 4;
    EXPECT_STREQ(IGO3DScrapbookTabPages::HighlightMembers(language)[1],
                 plain ? "shell_navi_select_upgrades" : "shell_navi_select_upgrades_ALT")
        << language;
    EXPECT_STREQ(IGO3DScrapbookTabPages::HiddenMembers(language)[2],
                 plain ? "shell_navi_select_options_ALT" : "shell_navi_select_options")
        << language;
  }
  ASSERT_NE(book.tab_pages, nullptr);
  book.tab_pages->BindAssets();
  EXPECT_EQ(book.tab_pages->slot_members[0], -2);
  EXPECT_EQ(book.tab_pages->hidden_members, (std::vector<int32_t>{-2, -2, -2}));
}

TEST_F(ScrapbookPause, LockedPagesLandOnTheOptionsPage) {
  // A quest list whose unlocking quest is still under way locks the log and the skills page.
  quest_manager quests;
  quests.quests.push_back({});
  quests.quests.back().name = "Surgical Strikes";
  quests.quests.back().progress = quest_manager::quest_active;
  quest_manager* saved = g_quest_manager;
  g_quest_manager = &quests;
  book.Open(0);
  EXPECT_EQ(book.current_station, 2);
  EXPECT_FALSE(book.slide_active);
  EXPECT_TRUE(book.stations[2]->IsVisible());
  book.PrevPage();
  EXPECT_EQ(book.current_station, 2);
  EXPECT_FALSE(book.slide_active);
  g_quest_manager = saved;
}

// The skills page opens once its quest is finished (awaiting turn-in or
// completed), once asked with force (and from then on), or while the game
// holds no quests at all.
TEST_F(ScrapbookPause, TheSkillsPageUnlocksByItsQuestOrWithoutQuests) {
  const IGO3DScrapbookStationWidget* skills = book.stations[1];
  quest_manager* saved = g_quest_manager;
  g_quest_manager = nullptr;
  EXPECT_TRUE(skills->IsAvailable(false)) << "no quest manager";
  quest_manager quests;
  g_quest_manager = &quests;
  EXPECT_TRUE(skills->IsAvailable(false)) << "no quests";
  quests.quests.push_back({"Surgical Strikes", quest_manager::quest_active});
  EXPECT_FALSE(skills->IsAvailable(false));
  for (uint32_t finished : {quest_manager::quest_awaiting_turn_in, quest_manager::quest_completed}) {
    quests.quests[0].progress = finished;
    EXPECT_TRUE(skills->IsAvailable(false)) << finished;
  }
  quests.quests[0].progress = quest_manager::quest_active;
  EXPECT_TRUE(skills->IsAvailable(true));
  EXPECT_TRUE(skills->IsAvailable(false)) << "sticky";
  g_quest_manager = saved;
}

// The pause button and quick-close cancel wait until strictly more than
// 0.5 s after opening.
TEST_F(ScrapbookPause, ThePauseButtonAndQuickCloseWaitHalfASecond) {
  for (int quick : {0, 1}) {
    book.Open(quick);
    book.time_open = 0.49f;
    if (quick) book.OnButton9(0); else book.OnButton1(0);
    EXPECT_TRUE(book.IsOpen()) << quick;
    book.time_open = 0.51f;
    if (quick) book.OnButton9(0); else book.OnButton1(0);
    EXPECT_FALSE(book.IsOpen()) << quick;
    EXPECT_NE(book.held & (1u << 1), 0u) << "the pause button counts as held after a close";
  }
  // Without quick close cancel goes to the page, and the options page
  // closes the book from its list at once: the guard is not asked.
  IGO3DScrapbook* saved = IGO3DScrapbook::root_member;
  IGO3DScrapbook::root_member = &book;
  book.Open(0);
  book.time_open = 0.1f;
  book.OnButton9(0);
  EXPECT_FALSE(book.IsOpen());
  IGO3DScrapbook::root_member = saved;
}

// A screen switch slides the panel for 0.35 s, during which no input is
// taken, and a second switch within 0.4 s is dropped.
TEST_F(ScrapbookPause, ScreenSwitchesSlideAndWaitForTheSwitchTimer) {
  struct open_page : IGO3DScrapbookStationWidget {
    open_page() : IGO3DScrapbookStationWidget(0) {}
    bool IsAvailable(bool) const override { return true; }
  };
  delete book.stations[0];
  delete book.stations[1];
  book.stations[0] = new open_page;
  book.stations[1] = new open_page;
  book.Open(0);
  ASSERT_EQ(book.current_station, 0);
  const float base = book.home_x;
  EXPECT_FLOAT_EQ(book.main_panel->GetX(), base + 2 * IGO3DScrapbook::page_step);
  book.OnButton13(0);
  EXPECT_EQ(book.current_station, 1);
  EXPECT_TRUE(book.slide_active);
  EXPECT_FALSE(book.IsInteractive());
  book.OnButton13(0);
  EXPECT_EQ(book.current_station, 1) << "inside the switch timer";
  run(0.2f);
  EXPECT_TRUE(book.slide_active);
  run(0.16f);
  EXPECT_FALSE(book.slide_active);
  EXPECT_FLOAT_EQ(book.main_panel->GetX(), base + IGO3DScrapbook::page_step);
  book.OnButton13(0);
  EXPECT_EQ(book.current_station, 1) << "0.36 s: still inside 0.4 s";
  run(0.05f);
  book.OnButton13(0);
  EXPECT_EQ(book.current_station, 2);
  EXPECT_EQ(book.tab_pages->current_page, 2);
}


// A page that notes each call the book makes of it.
class noting_page : public IGO3DScrapbookStationWidget {
 public:
  explicit noting_page(std::vector<std::string>* log, const char* name)
      : IGO3DScrapbookStationWidget(0), log_(log), name_(name) {}
  bool IsAvailable(bool) const override { return true; }
  bool IsInputBlocked() const override { return busy; }
  bool UsesStickNavigation() const override { return stick; }
  void Reset() override { note("Reset"); }
  void OnScrapbookClosed() override { note("Closed"); }
  void Activate() override { note("Activate"); }
  void Deactivate() override { note("Deactivate"); }
  void OnUp() override { note("Up"); }
  void OnDown() override { note("Down"); }
  void OnLeft() override { note("Left"); }
  void OnRight() override { note("Right"); }
  void OnConfirm() override { note("Confirm"); }
  void OnCancel() override { note("Cancel"); }
  void OnMenuButton4() override { note("Menu4"); }
  void OnMenuButton2() override { note("Menu2"); }
  void OnPreviousPage() override { note("PrevSub"); }
  void OnNextPage() override { note("NextSub"); }
  void OnStickUp() override { note("StickUp"); }
  void OnStickDown() override { note("StickDown"); }
  bool busy = false, stick = false;

 private:
  void note(const char* what) { log_->push_back(name_ + ":" + what); }
  std::vector<std::string>* log_;
  std::string name_;
};

class ScrapbookRouting : public ScrapbookPause {
 protected:
  void SetUp() override {
    ScrapbookPause::SetUp();
    const char* names[3] = {"log", "skills", "options"};
    for (size_t i = 0; i < 3; ++i) {
      delete book.stations[i];
      pages[i] = new noting_page(&log, names[i]);
      book.stations[i] = pages[i];
    }
  }
  std::vector<std::string> log;
  noting_page* pages[3] = {};
};

// The buttons the book hands the current page (event k is bit k - 1), with
// the stick's up and down as up and down on a page that does not navigate
// with the stick; the sub-page buttons wait while the page is busy.
TEST_F(ScrapbookRouting, TheButtonsReachTheCurrentPage) {
  book.Open(0);
  ASSERT_EQ(book.current_station, 0);
  struct row {
    uint32_t bit;
    bool busy, stick;
    const char* heard;  // null: nothing
  };
  const row rows[] = {
      {2, false, false, "log:Up"},          {3, false, false, "log:Down"},
      {4, false, false, "log:Left"},        {5, false, false, "log:Right"},
      {6, false, false, "log:Confirm"},     {7, false, false, "log:Menu4"},
      {8, false, false, "log:Menu2"},       {9, false, false, "log:Cancel"},
      {10, false, false, "log:PrevSub"},    {11, false, false, "log:NextSub"},
      {10, true, false, nullptr},           {11, true, false, nullptr},
      {14, false, false, "log:Up"},         {15, false, false, "log:Down"},
      {14, false, true, "log:StickUp"},     {15, false, true, "log:StickDown"},
      {16, false, false, "log:Left"},       {17, false, false, "log:Right"},
      {19, false, false, nullptr},
  };
  for (const row& r : rows) {
    pages[0]->busy = r.busy;
    pages[0]->stick = r.stick;
    log.clear();
    book.DispatchButton(1u << r.bit, 0);
    EXPECT_EQ(log, r.heard != nullptr ? std::vector<std::string>{r.heard} : std::vector<std::string>{})
        << "bit " << r.bit;
  }
  // Without a current page nothing is handed on (the stick included).
  book.current_station = 7;
  log.clear();
  for (uint32_t bit : {2u, 7u, 10u, 14u}) book.DispatchButton(1u << bit, 0);
  EXPECT_TRUE(log.empty());
}

// The first button is the skills shortcut: to the skills page, unless the
// current page is busy.
TEST_F(ScrapbookRouting, TheFirstButtonIsTheSkillsShortcut) {
  book.Open(0);
  pages[0]->busy = true;
  book.DispatchButton(1u, 0);
  EXPECT_EQ(book.current_station, 0);
  pages[0]->busy = false;
  book.DispatchButton(1u, 0);
  EXPECT_EQ(book.current_station, 1);
}

namespace {

std::vector<uint32_t>* g_book_events = nullptr;
void note_book_event(event*, uint32_t, uint32_t data) { g_book_events->push_back(data); }

}  // namespace

// Opening raises SCRAPBOOK_ENTERED, resets and deactivates every page, then
// activates the landing page; the tab bar slides in and the prompt bar
// shows at home. Closing tells every page, raises SCRAPBOOK_EXITED and
// slides the tab bar out. The online service hears the page (key 4) and,
// on closing, where the player is (key 1: 4 outside a mission).
TEST_F(ScrapbookRouting, OpeningAndClosingTellThePagesTheGameAndTheBars) {
  std::vector<uint32_t> events;
  g_book_events = &events;
  event_registry_setup();
  for (uint32_t id : {event_id::SCRAPBOOK_ENTERED, event_id::SCRAPBOOK_EXITED})
    add_global_event_callback(id, note_book_event, id, false);
  soap::online* online = soap::online::get();
  online->add_value(1, 0);
  online->add_value(4, 0);
  online->set_value(4, 99);
  book.prompt_bar->SetPosition(1.0f, 2.0f, 3.0f);
  book.prompt_bar->SetVisible(false);

  book.Open(0);
  EXPECT_EQ(events, std::vector<uint32_t>{event_id::SCRAPBOOK_ENTERED});
  EXPECT_EQ(log, (std::vector<std::string>{"log:Reset", "log:Deactivate", "skills:Reset", "skills:Deactivate",
                                           "options:Reset", "options:Deactivate", "log:Activate"}));
  EXPECT_EQ(online->find_value(4)->value, 0u);
  EXPECT_TRUE(book.tab_pages->IsVisible());
  EXPECT_EQ(book.tab_pages->slide_state, IGO3DSlideableWidget::slide_sliding_in);
  EXPECT_EQ(book.tab_pages->current_page, 0);
  EXPECT_TRUE(book.prompt_bar->IsVisible());
  EXPECT_FLOAT_EQ(book.prompt_bar->GetX(), book.prompt_bar->home_position[0]);
  EXPECT_FLOAT_EQ(book.prompt_bar->GetY(), book.prompt_bar->home_position[1]);

  book.OnButton13(0);
  EXPECT_EQ(online->find_value(4)->value, 1u);

  log.clear();
  book.Close();
  EXPECT_EQ(events, (std::vector<uint32_t>{event_id::SCRAPBOOK_ENTERED, event_id::SCRAPBOOK_EXITED}));
  EXPECT_EQ(log, (std::vector<std::string>{"log:Closed", "skills:Closed", "options:Closed"}));
  EXPECT_EQ(book.tab_pages->slide_state, IGO3DSlideableWidget::slide_sliding_out);
  EXPECT_EQ(online->find_value(1)->value, 4u);
  // A closed book closes no further.
  events.clear();
  book.Close();
  EXPECT_TRUE(events.empty());
  event_registry_shutdown();
  g_book_events = nullptr;
}

// Closing in a running mission reports it by its presence id: a script in
// the table gives the act (entry 2) and its id (entry 5, not its script
// index), one outside it is a mission without an id (entry 1 = 3).
TEST_F(ScrapbookRouting, ClosingInAMissionReportsItsPresenceId) {
  struct presence_case {
    int32_t script_index;
    uint32_t entry1, entry2, entry5;
  };
  const presence_case cases[] = {{121, 0, 1, 11}, {163, 0, 1, 0}, {999, 3, 0, 77}};
  mission_manager m;
  m.state = ms_in_mission;
  m.current_act = 1;
  mission_manager* saved = g_mission_manager;
  g_mission_manager = &m;
  soap::online* online = soap::online::get();
  for (uint32_t key : {1u, 2u, 5u}) online->add_value(key, 0);
  for (const presence_case& c : cases) {
    SCOPED_TRACE(c.script_index);
    online->set_value(1, 0);
    online->set_value(2, 0);
    online->set_value(5, 77);
    m.running.script_index = c.script_index;
    book.Open(0);
    book.Close();
    EXPECT_EQ(online->find_value(1)->value, c.entry1);
    EXPECT_EQ(online->find_value(2)->value, c.entry2);
    EXPECT_EQ(online->find_value(5)->value, c.entry5);
  }
  g_mission_manager = saved;
}

// The tab bar's arrows dim while the page keeps the buttons, and with no
// page at all.
TEST_F(ScrapbookRouting, TheArrowsDimWhileThePageIsBusy) {
  book.Open(0);
  book.Update(0.01f);
  EXPECT_FLOAT_EQ(book.tab_pages->left->GetAlpha(), 1.0f);
  pages[0]->busy = true;
  book.Update(0.01f);
  EXPECT_FLOAT_EQ(book.tab_pages->left->GetAlpha(), 0.5f);
  EXPECT_FLOAT_EQ(book.tab_pages->right->GetAlpha(), 0.5f);
  pages[0]->busy = false;
  book.current_station = 5;
  book.Update(0.01f);
  EXPECT_FLOAT_EQ(book.tab_pages->right->GetAlpha(), 0.5f);
}

// The tab bar's model: the hidden pieces never drawn, a slot's highlight
// only for the selected slot, anything else as usual.
TEST_F(ScrapbookPause, TheTabBarDrawsOneHighlight) {
  IGO3DScrapbookTabPages& bar = *book.tab_pages;
  bar.slot_members[0] = 10;
  bar.slot_members[1] = 11;
  bar.slot_members[2] = 12;
  bar.hidden_members = {20, 21, -2};
  bar.selected_position = 1;
  EXPECT_FALSE(bar.IsMemberDrawn(10));
  EXPECT_TRUE(bar.IsMemberDrawn(11));
  EXPECT_FALSE(bar.IsMemberDrawn(12));
  EXPECT_FALSE(bar.IsMemberDrawn(20));
  EXPECT_FALSE(bar.IsMemberDrawn(21));
  EXPECT_TRUE(bar.IsMemberDrawn(3));
}

// The book's initialisation runs each page's own: the options page holds
// its entries before it is first shown.
TEST_F(ScrapbookPause, InitRunsThePagesInit) {
  auto* options = dynamic_cast<IGO3DScrapbook_Options*>(book.stations[2]);
  ASSERT_NE(options, nullptr);
  ASSERT_NE(options->entries, nullptr);
  EXPECT_EQ(options->entries->GetCount(), static_cast<uint32_t>(IGO3DScrapbook_Options::entry_count()));
}

// After LockInput no button reaches the page for a second; a button held
// through the lock is taken once the lock has run out.
TEST_F(ScrapbookRouting, TheInputLockHoldsTheButtonsForASecond) {
  book.Open(0);
  book.LockInput();
  log.clear();
  front_end_test::fake_game::now().held_buttons = 1u << 6;
  run(0.9f);
  EXPECT_TRUE(log.empty());
  run(0.2f);
  EXPECT_EQ(log, std::vector<std::string>{"log:Confirm"});
  front_end_test::fake_game::now().held_buttons = 0;
}

// The pad's rumble stops once the opening fade has run, not before.
TEST_F(ScrapbookRouting, TheRumbleStopsOnceTheBookHasFadedIn) {
  input_mgr* saved = g_input_mgr;
  input_mgr manager;
  g_input_mgr = &manager;
  ASSERT_NE(manager.rumble, nullptr);
  const uint32_t id = manager.rumble->add(rumble_request(1.0f, 0.0f));
  book.Open(0);
  book.Update(0.1f);
  EXPECT_TRUE(manager.rumble->contains(id));
  book.Update(0.2f);
  EXPECT_FALSE(manager.rumble->contains(id));
  g_input_mgr = saved;
}

// While the zoom map shows or is on its way in, opening does nothing at
// all: no sound, no pause, no page.
TEST_F(ScrapbookRouting, OpeningWhileTheZoomMapShowsDoesNothing) {
  ASSERT_NE(root->zoom_map, nullptr);
  IGO3DZoomMap* saved = g_ui_zoom_map;
  g_ui_zoom_map = root->zoom_map;
  root->zoom_map->open = 1;
  platform::call_log_clear();
  book.Open(0);
  EXPECT_FALSE(book.IsOpen());
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(front_end_test::recorded("sound_post_event").empty());
  root->zoom_map->open = 0;
  g_ui_zoom_map = saved;
}

// Closing empties and hides the root's prompt row.
TEST_F(ScrapbookRouting, ClosingTakesTheRootsPromptRowAway) {
  ASSERT_NE(root->nav_bar, nullptr);
  book.Open(0);
  root->nav_bar->SetVisible(true);
  root->nav_bar->AddPrompt(246, mString("~confirm"));
  book.Close();
  EXPECT_TRUE(root->nav_bar->prompts.empty());
  EXPECT_FALSE(root->nav_bar->IsVisible());
}

}  // namespace

namespace {

// The book over its own pages (the test world holds no quests, so all
// three are open).
class ScrapbookPages : public ScrapbookPause {
 protected:
  IGO3DScrapbook_MissionLog& log() { return *static_cast<IGO3DScrapbook_MissionLog*>(book.stations[0]); }
  IGO3DScrapbook_Skills& skills() { return *static_cast<IGO3DScrapbook_Skills*>(book.stations[1]); }
};

// The mission log in map focus keeps the screen and sub-page buttons and
// the skills shortcut; the stick's up and down reach it as its own.
TEST_F(ScrapbookPages, TheMissionLogInMapFocusKeepsTheScreenButtons) {
  book.Open(0);
  ASSERT_EQ(book.current_station, 0);
  book.DispatchButton(1u << 6, 0);  // confirm: the map to the player
  ASSERT_TRUE(log().IsInputBlocked());
  for (uint32_t bit : {13u, 12u, 0u}) {
    book.DispatchButton(1u << bit, 0);
    EXPECT_EQ(book.current_station, 0) << "bit " << bit;
  }
  book.DispatchButton(1u << 9, 0);  // cancel: the list back
  EXPECT_FALSE(log().IsInputBlocked());
  EXPECT_TRUE(book.IsOpen()) << "cancel in the map is the page's";
  book.DispatchButton(1u << 13, 0);
  EXPECT_EQ(book.current_station, 1);
}

// Opening resets the skills page (its tree built from the loaded list);
// the sub-page shoulders (events 11 and 12) turn its sub-tabs; closing
// hides it.
TEST_F(ScrapbookPages, TheShouldersTurnTheSkillsSubTabs) {
  book.Open(0);
  book.SelectTabPage(1, 0, 0);
  ASSERT_EQ(book.current_station, 1);
  EXPECT_TRUE(skills().IsVisible());
  EXPECT_EQ(skills().sub_tab, 0);
  book.DispatchButton(1u << 11, 0);
  EXPECT_EQ(skills().sub_tab, 1);
  book.DispatchButton(1u << 11, 0);
  book.DispatchButton(1u << 10, 0);
  EXPECT_EQ(skills().sub_tab, 1);
  book.Close();
  EXPECT_FALSE(skills().IsVisible());
}

}  // namespace

namespace {

// The six menu sounds post their events and are recorded by name.
TEST_F(ScrapbookPages, TheMenuSoundsPostTheirEvents) {
  platform::call_log_clear();
  for (bool (*sound)() : {ui_sound_scroll_up, ui_sound_scroll_down, ui_sound_button_ok, ui_sound_button_cancel,
                          ui_sound_scroll_left, ui_sound_scroll_right})
    sound();
  EXPECT_EQ(front_end_test::recorded("ui_sound"),
            (std::vector<std::string>{"ui_scroll_up", "ui_scroll_down", "ui_button_ok", "ui_button_cancel",
                                      "ui_scroll_left", "ui_scroll_right"}));
}

// CanOpenNow also waits for the second block; the fade runs 0 to 1 over a
// second and every modal box starts it as it shows.
TEST_F(ScrapbookPages, TheSecondBlockAndTheModalBoxesFade) {
  EXPECT_TRUE(book.CanOpenNow());
  book.blocked_now = true;
  EXPECT_TRUE(book.CanOpen());
  EXPECT_FALSE(book.CanOpenNow());
  book.StartFade();
  EXPECT_EQ(book.fade.value, 0.0f);
  run(0.5f);
  EXPECT_NEAR(book.fade.value, 0.5f, 1e-4f);
  run(0.6f);
  EXPECT_EQ(book.fade.value, 1.0f);
  EXPECT_TRUE(book.fade.finished());

  ASSERT_NE(root->scrapbook, nullptr);
  auto* generic = dynamic_cast<IGO3DGenericModalDialog*>(root->message_dialog);
  auto* save = dynamic_cast<IGO3DModalSaveDialog*>(root->save_dialog);
  auto* disconnect = dynamic_cast<IGO3DControllerDisconnectDialog*>(root->controller_dialog);
  ASSERT_TRUE(generic != nullptr && save != nullptr && disconnect != nullptr);
  for (int which = 0; which < 3; ++which) {
    root->scrapbook->fade = IGOGenericDecayTimer();
    if (which == 0) generic->Show(246, true, false);
    if (which == 1) save->Show();
    if (which == 2) disconnect->Show(246);
    EXPECT_FALSE(root->scrapbook->fade.finished()) << which;
    EXPECT_FLOAT_EQ(root->scrapbook->fade.duration, 1.0f) << which;
  }
  for (IGO3DWidget* d : {root->message_dialog, root->save_dialog, root->controller_dialog}) d->SetVisible(false);
}

// A loaded game clears every page's sticky unlock.
TEST_F(ScrapbookPages, ResetPageFlagsClearsTheStickyUnlocks) {
  for (IGO3DScrapbookStationWidget* s : book.stations) s->unlocked = 1;
  delete book.stations[1];
  book.stations[1] = nullptr;
  book.ResetPageFlags();
  EXPECT_EQ(book.stations[0]->unlocked, 0);
  EXPECT_EQ(book.stations[2]->unlocked, 0);
}

// The book's tab bar (three pages) takes set 0 first, the skills sub-tab
// bar (four) set 1 and what the book's bar refuses.
TEST_F(ScrapbookPages, SelectInTabSetsTriesTheBarsInTurn) {
  const struct {
    int32_t set, index, want;
  } rows[] = {{0, 1, 0}, {0, 3, 1}, {0, 4, 2}, {1, 0, 1}, {1, 3, 1}, {1, 4, 2}, {0, -1, 2}, {2, 0, 2}};
  for (const auto& r : rows) EXPECT_EQ(book.SelectInTabSets(r.set, r.index), r.want) << r.set << " " << r.index;
  EXPECT_EQ(book.tab_pages->current_page, 1);
  EXPECT_EQ(skills().sub_tab_bar->current_page, 3);
}

// Settled: open and past the input lock; the book toggles only with the
// panel at rest.
TEST_F(ScrapbookPages, SettledAndTogglingWaitForTheLockAndTheSlide) {
  EXPECT_FALSE(book.IsSettled());
  book.Open(0);
  EXPECT_TRUE(book.IsSettled());
  EXPECT_TRUE(book.CanToggle());
  book.LockInput();
  EXPECT_FALSE(book.IsSettled());
  run(1.05f);
  EXPECT_TRUE(book.IsSettled());
  book.OnButton13(0);
  EXPECT_FALSE(book.CanToggle()) << "the panel slides";
  run(0.4f);
  EXPECT_TRUE(book.CanToggle());
}

// The game opens the skills page on a sub-tab, and on one ally of the
// allies sub-page; an ally outside the seven changes nothing.
TEST_F(ScrapbookPages, TheGameOpensTheSkillsSubTabsAndAnAlly) {
  book.Open(0);
  book.SelectTabPage(1, 0, 0);
  book.SelectSkillsSubPage(7);
  EXPECT_EQ(skills().sub_tab, 3) << "clamped by the page";
  book.Update(0.01f);  // the stats show, the allies are hidden
  book.SelectSkillsSubPage(2);
  IGO3DScrapbook_Skills_Allies& allies = *skills().allies_page;
  allies.scroll_clock = 1.5f;
  allies.refresh_pending = 0;
  book.ShowAlly(4);
  EXPECT_EQ(allies.selected_ally, 4);
  EXPECT_EQ(allies.scroll_clock, 0.0f);
  EXPECT_EQ(allies.refresh_pending, 1);
  book.ShowAlly(9);
  EXPECT_EQ(allies.selected_ally, 4);
  book.Update(0.01f);
  EXPECT_EQ(allies.selected_ally, 4) << "the page's next update keeps the ally";
}

// With the quest display off no page opens by its quest, even one that is
// done; a game without quests keeps every page open.
TEST_F(ScrapbookPages, TheQuestDisplaySwitchShutsThePagesThatHaveQuests) {
  quest_manager quests;
  quest_manager* saved = g_quest_manager;
  g_quest_manager = &quests;
  IGO3DScrapbookStationWidget::quest_display = 0;
  EXPECT_TRUE(skills().IsAvailable(false)) << "no quests";
  quests.quests.push_back({"Surgical Strikes", quest_manager::quest_completed});
  EXPECT_FALSE(skills().IsAvailable(false));
  IGO3DScrapbookStationWidget::quest_display = 1;
  EXPECT_TRUE(skills().IsAvailable(false));
  g_quest_manager = saved;
}

}  // namespace

namespace {

// Opening and closing put the UI camera back home, unturned, its view home
// at once: a script may have left it at a marker.
TEST_F(ScrapbookPages, OpeningAndClosingResetTheUICamera) {
  ASSERT_NE(root->camera, nullptr);
  IGO3DCameraWidget& camera = *root->camera;
  auto mess_up = [&] {
    camera.SetPosition(1.0f, 2.0f, 3.0f);
    camera.SetTilt(0.5f);
    camera.SetSpin(0.25f);
    camera.SetRotation(0.75f);
    camera.marker.m[3][0] = 9.0f;
    camera.move_left = 2.0f;
    camera.attached = book.main_panel;
  };
  for (int step = 0; step < 2; ++step) {
    mess_up();
    if (step == 0)
      book.Open(0);
    else
      book.Close();
    EXPECT_FLOAT_EQ(camera.GetX(), 320.0f) << step;
    EXPECT_FLOAT_EQ(camera.GetY(), 240.0f) << step;
    EXPECT_FLOAT_EQ(camera.GetDepth(), -514.0f) << step;
    EXPECT_EQ(camera.GetTilt(), 0.0f) << step;
    EXPECT_EQ(camera.GetSpin(), 0.0f) << step;
    EXPECT_EQ(camera.GetRotation(), 0.0f) << step;
    EXPECT_EQ(camera.move_left, 0.0f) << step;
    EXPECT_EQ(camera.marker.m[3][0], 0.0f) << step;
    EXPECT_EQ(camera.attached, nullptr) << step;
  }
}

}  // namespace
