/*
 * Drives the UI root, `UIFrontEnd`, through gtest with the game around it replaced by a record of
 * flags and counters. The fixture installs lambdas over `ui_game_links`, lets a new `FEManager`
 * build the root, and undoes its changes to globals after the test. Tests arrange a situation
 * through the record and the root's public members, run `Update`, `StepScreenState` or a single
 * entry point, then read the root, the record, the kept reports or the engine call log. The pad
 * tests add an input manager emptied of its devices and a fake pad whose loss and button they set.
 * Much of this state is global, so a test that points a global at its own local has to clear it
 * before returning.
 */
#include "ui/root/ui_front_end.h"
#include "ui/loading_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/call_log.h"
#include "core/base/stub_log.h"
#include "core/debug/platform_hooks.h"
#include "core/strings/string_hash.h"
#include "entity/model/services/game_state.h"
#include "entity/events/event_registry.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_names.h"
#include "hwospc/input/devices/input_device.h"
#include "hwospc/input/input_frame.h"
#include "hwospc/input/input_mgr.h"
#include "ui/front_end.h"
#include "ui/hud/meters/enemy_health.h"
#include "ui/hud/hud_senses.h"
#include "ui/front_end_input.h"
#include "ui/radar/igo_radar_widget.h"
#include "ui/scrapbook/igo_scrapbook.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_game_links.h"
#include "ui/dialogs/conversation_menu.h"
#include "ui/dialogs/dialog_box.h"
#include "ui/dialogs/dialog_widget.h"
#include "ui/root/ui_members.h"
#include "fixtures/city/districts/district_graph_writer.h"
#include "ui/hud/meters/hud_meters.h"
#include "ui/hud/prompts/hud_notices.h"
#include "ui/hud/prompts/objective_text.h"
#include "ui/text/text.h"
#include "world/streaming/regions/district_graph.h"
#include "world/streaming/regions/region.h"
#include "ui/hud/ui_character_info_table.h"
#include "ui/widgets/scene/camera_widget.h"
#include "ui/widgets/script_widget.h"
#include "ui/widgets/widget_records.h"
#include "ui/zoommap/igo_zoom_map.h"
#include "world/missions/cutscenes/cut_scene_player.h"
#include "world/missions/cutscenes/toa_cutscene.h"
#include "world/missions/mission_manager.h"

namespace {

// The game as a test sets it; its pause flag is the record's.
struct fake_game {
  // Calls are counted rather than kept as a flag, so a test can tell "paused once and kept paused"
  // from "paused again each frame".
  int pauses = 0, unpauses = 0;
  int frozen = 0;  // freezes minus releases
  // The default 1 lets the pause button work; the pause table sets 12 to block it.
  int32_t flow_state = 1;
  bool scene_anim = false, pause_disabled = false, animated_camera = false;
  bool combat_block = false;
  bool storage_busy = false;
  // With these defaults the HUD is wanted from the first step of the state machine. Tests of the
  // other screen states clear `hero`, so that rest stays rest.
  bool hero = true, player_interface = true, pause_blocked = false, dead = false;
  // The answer `call_script_function` gives; false plays a script function that cannot be found.
  bool script_present = true;
  // Kept in the order raised, so comparing the whole vector also catches an event raised twice.
  std::vector<uint32_t> hero_events;
  std::vector<std::string> script_calls;
  int respawns = 0, hit_point_restores = 0;

  // The service lambdas capture nothing, so they reach the record through this one static
  // instance. It outlives a test; assigning a fresh `fake_game()` to it is the reset.
  static fake_game& now() {
    static fake_game g;
    return g;
  }
};

// Starts from a copy of the links in place and replaces the entries the tests steer, so entries
// not named here keep what they had. It installs nothing itself; the fixture's `scoped_install`
// does that.
ui_game_services fake_services() {
  ui_game_services s = ui_game_links();
  // Does both halves of a pause: the count for the tests, and the shared flag that tests read as
  // `g_game_state.paused`.
  s.pause = [] {
    ++fake_game::now().pauses;
    g_game_state.paused = true;
  };
  s.unpause = [] {
    ++fake_game::now().unpauses;
    g_game_state.paused = false;
  };
  // A running balance: two freezes and one release leave 1, so an unmatched freeze shows as a
  // value other than 0.
  s.set_hero_frozen = [](bool f) { fake_game::now().frozen += f ? 1 : -1; };
  s.game_flow_state = [] { return fake_game::now().flow_state; };
  s.scene_anim_active = [] { return fake_game::now().scene_anim; };
  s.pause_disabled = [] { return fake_game::now().pause_disabled; };
  s.animated_camera_on = [] { return fake_game::now().animated_camera; };
  s.combat_pause_blocked = [] { return fake_game::now().combat_block; };
  s.storage_busy = [] { return fake_game::now().storage_busy; };
  s.hero_exists = [] { return fake_game::now().hero; };
  // Clearing `hero` alone is enough to take the interface away, even though `player_interface`
  // stays true in the record.
  s.hero_has_player_interface = [] { return fake_game::now().hero && fake_game::now().player_interface; };
  s.hero_pause_blocked = [] { return fake_game::now().pause_blocked; };
  s.hero_dead = [] { return fake_game::now().dead; };
  s.raise_hero_event = [](uint32_t id) { fake_game::now().hero_events.push_back(id); };
  s.hero_respawn_interface = [] { ++fake_game::now().respawns; };
  s.hero_restore_hit_points = [] { ++fake_game::now().hit_point_restores; };
  // Notes the name, drops the float argument, and answers with `script_present`. The name is
  // stored even when the answer is false.
  s.call_script_function = [](const char* name, float) {
    fake_game::now().script_calls.push_back(name);
    return fake_game::now().script_present;
  };
  return s;
}

// A pad or a keyboard whose lost indicator a test sets.
class test_device : public input_device {
 public:
  test_device(uint32_t index, bool keyboard) : index(index), keyboard(keyboard) {}
  void get_control_name(mString& out, int) override { out = "test"; }
  void get_device_name(mString& out) override { out = "test"; }
  uint32_t get_index() override { return index; }
  int get_control_count() override { return 25; }
  // Ids pass through unchanged, so the ids `get_value` compares against are the ones its caller
  // asked for.
  uint32_t map_control(uint32_t id) override { return id; }
  // Two controls are live: 24, the last of the 25 reported by `get_control_count`, carries the
  // lost indicator, and `start_button` carries the test's button. The others read 0.
  float get_value(uint32_t, uint32_t id) override { return id == 24 ? lost : id == start_button ? start : 0.0f; }
  // The fake keeps no history: previous value and delta are constant. Telling a press from a held
  // button therefore has to come from the successive samples the test feeds in.
  float get_previous_value(uint32_t, uint32_t) override { return 0.0f; }
  float get_delta(uint32_t, uint32_t) override { return 0.0f; }
  void poll() override {}
  bool is_keyboard() override { return keyboard; }
  // The count stands in for "the pad check ran and found this pad lost", which is how the pad
  // tests measure how often the check runs.
  void reset_state() override { ++resets; }
  void device_operation(uint32_t, uint32_t, uint32_t, uint32_t) override {}
  void set_rumble(float) override {}
  void stop_rumble() override {}
  bool has_rumble() override { return false; }

  uint32_t index;
  bool keyboard;
  // 1 means the pad is gone, 0 that it is there.
  float lost = 0.0f;
  int resets = 0;
  // A button the test binds to the pause control's slot.
  static constexpr uint32_t start_button = 7;
  float start = 0.0f;
};

// The root's own reports (widgets without loaded layouts report too).
std::vector<std::string> reports;
// Installed as the platform's message hook, a plain function, which is why `reports` lives at file
// scope. `rfind` with position 0 can match only at the start, so this is a prefix test.
void keep_report(const char* text) {
  if (std::string(text).rfind("UIFrontEnd", 0) == 0) reports.emplace_back(text);
}

// Keeps the log's order, so comparing the result with an expected vector checks which calls were
// made, how many, and in what sequence.
std::vector<std::string> engine_calls_starting(const char* prefix) {
  std::vector<std::string> out;
  for (const std::string& c : platform::call_log_calls("engine"))
    if (c.rfind(prefix, 0) == 0) out.push_back(c);
  return out;
}

class ui_root : public ::testing::Test {
 protected:
  void SetUp() override {
    // The record is static and still holds the previous test's values until this assignment.
    fake_game::now() = fake_game();
    g_game_state.paused = false;
    // The whole table is saved before one hook is replaced, so `TearDown` can put it back without
    // knowing which hook changed.
    saved_hooks = platform_hooks;
    // Has to be in place before the front end is created, since a failure to construct is reported
    // during creation.
    platform_hooks.message_output = keep_report;
    reports.clear();
    platform::call_log_clear();
    // Read while the members are allocated, so it must be null before `CreateFrontEnd`, or this
    // root would be built with a forced failure.
    g_ui_fail_member_allocation = nullptr;
    g_fe_manager = new FEManager;
    g_fe_manager->CreateFrontEnd();
    // A fatal failure in `SetUp` makes gtest skip the test body, so tests can use `root` without
    // checking it; `TearDown` still runs.
    ASSERT_NE(g_fe_manager->ui, nullptr);
    root = g_fe_manager->ui;
  }
  void TearDown() override {
    // A test may replace the manager or leave null here, since deleting null does nothing. It must
    // not leave a pointer it has already deleted.
    delete g_fe_manager;
    g_fe_manager = nullptr;
    // A test that creates a mission manager hands it over by setting the global; it needs no
    // clean-up of its own.
    delete g_mission_manager;
    g_mission_manager = nullptr;
    g_ui_fail_member_allocation = nullptr;
    platform_hooks = saved_hooks;
  }

  // As a fixture member this exists before `SetUp` and goes after `TearDown`, so the fake services
  // are installed for the whole life of the manager, its destruction included.
  scoped_install<ui_game_services> game{ui_game_links, fake_services()};
  scoped_game_state game_state{g_game_state};  // the pause the tests make goes with it
  platform_hook_table saved_hooks;
  // Owned by the manager and taken once in `SetUp`. A test that deletes and rebuilds the manager
  // has to use `g_fe_manager->ui` from then on, because this still points at the old root.
  UIFrontEnd* root = nullptr;
};

// ---- construction ----

TEST_F(ui_root, construction_makes_the_required_members_the_lights_and_one_registered_debug_widget) {
  EXPECT_TRUE(root->complete());
  EXPECT_NE(root->loading_screen, nullptr);
  EXPECT_NE(root->objectives_dialog, nullptr);
  EXPECT_NE(root->scrapbook, nullptr);
  EXPECT_NE(root->conversation_menu, nullptr);
  EXPECT_NE(root->letterbox, nullptr);
  // The game's callers reach the root's scrapbook, radar and zoom map.
  EXPECT_EQ(&IGO3DScrapbook::instance(), root->scrapbook);
  EXPECT_EQ(&IGO3DRadarWidget::instance(), root->radar);
  EXPECT_EQ(g_ui_zoom_map, root->zoom_map);
  EXPECT_TRUE(ui_exists());

  // Four groups of three, in the order of `lights[group][light]`. Index 7, for instance, is
  // `ui_light_zoom_map_2` and is looked up as `lights[2][1]`.
  const char* names[12] = {"ui_light_1",           "ui_light_2",           "ui_light_3",
                           "ui_light_scrapbook_1", "ui_light_scrapbook_2", "ui_light_scrapbook_3",
                           "ui_light_zoom_map_1",  "ui_light_zoom_map_2",  "ui_light_zoom_map_3",
                           "ui_light_dialog_1",    "ui_light_dialog_2",    "ui_light_dialog_3"};
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(UIFrontEnd::light_name_hashes()[i], compute_string_hash(names[i])) << names[i];
    EXPECT_NE(root->lights[i / 3][i % 3], nullptr) << names[i];
  }
  EXPECT_EQ(root->registered_widgets.size(), 1u);
  EXPECT_EQ(root->ui_state, ui_state_rest);
  EXPECT_FALSE(root->dialog_fade.active);
  EXPECT_FLOAT_EQ(root->hud_fade.duration, 1.0f);
  // The translation puts the virtual screen's corner at (-3.2, 2.4) on the
  // UI depth.
  EXPECT_FLOAT_EQ(root->translation.m[3][0], -3.2f);
  EXPECT_FLOAT_EQ(root->translation.m[3][1], 2.4f);
  // The three numbers are a hundredth of the UI camera's home (320, 240, -514) in the camera test
  // below, with the signs of x and depth turned.
  EXPECT_FLOAT_EQ(root->translation.m[3][2], 5.14f);
  EXPECT_TRUE(reports.empty()) << (reports.empty() ? "" : reports[0]);
}

// The saving-or-loading notice is made with the root and follows its
// active flag in the root's update, whichever way the flag last went.
TEST_F(ui_root, the_saving_notice_shows_exactly_while_its_flag_is_set) {
  IGO3DGameSavingOrLoadingScreen* notice = root->saving_screen;
  ASSERT_NE(notice, nullptr);
  // The first frame runs with the flag untouched, which pins that construction alone does not
  // leave the notice showing.
  root->Update(0.016f);
  EXPECT_FALSE(notice->IsVisible());
  notice->active = 1;
  root->Update(0.016f);
  EXPECT_TRUE(notice->IsVisible());
  notice->active = 0;
  root->Update(0.016f);
  EXPECT_FALSE(notice->IsVisible());
}

// A script may leave the UI camera at another widget's marker, turned: a
// 3-D dialog and the zoom map, opening, put it back at its home.
TEST_F(ui_root, a_dialog_or_the_zoom_map_opening_brings_the_ui_camera_home) {
  IGO3DCameraWidget* camera = root->camera;
  ASSERT_NE(camera, nullptr);
  struct row {
    const char* name;
    void (*open)(UIFrontEnd* root);
  } rows[] = {{"objectives dialog", [](UIFrontEnd* r) { r->objectives_dialog->Open(2); }},
              {"zoom map", [](UIFrontEnd* r) { r->zoom_map->BeginOpen(); }}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // Displaced again for each row. Otherwise the second row would find the camera already home
    // from the first and pass without its opening doing anything.
    camera->SetPosition(10.0f, 20.0f, -30.0f);
    camera->SetTilt(0.5f);
    camera->attached = root->objectives_dialog;
    r.open(root);
    EXPECT_FLOAT_EQ(camera->GetX(), 320.0f);
    EXPECT_FLOAT_EQ(camera->GetY(), 240.0f);
    EXPECT_FLOAT_EQ(camera->GetDepth(), -514.0f);
    EXPECT_FLOAT_EQ(camera->GetTilt(), 0.0f);
    EXPECT_EQ(camera->attached, nullptr) << "its view goes home too";
  }
}

TEST_F(ui_root, an_optional_member_that_fails_to_allocate_stays_null_and_is_skipped) {
  // The fixture's root was built with no forced failure, so it has to go and a new one be built
  // with the name set. `root` is not used after this.
  delete g_fe_manager;
  g_ui_fail_member_allocation = "radar";
  g_fe_manager = new FEManager;
  g_fe_manager->CreateFrontEnd();
  ASSERT_NE(g_fe_manager->ui, nullptr);
  EXPECT_EQ(g_fe_manager->ui->radar, nullptr);
  // Runs the frame with the radar pointer null; the members' step has to pass over it to reach the
  // next line.
  g_fe_manager->ui->Update(0.016f);
  // A missing optional member is silent, unlike a missing required one, which the next test
  // expects to give exactly one report.
  EXPECT_TRUE(reports.empty());
}

TEST_F(ui_root, a_required_member_that_fails_to_allocate_stops_construction_with_one_report) {
  for (const char* required : {"loading screen", "objectives dialog", "scrapbook", "conversation menu"}) {
    // Deleting at the top of the round leaves the last manager alive for `TearDown`, and disposes
    // of the fixture's own in the first round.
    delete g_fe_manager;
    // Cleared each round so that the count of one belongs to this member and not to the ones
    // before it.
    reports.clear();
    g_ui_fail_member_allocation = required;
    g_fe_manager = new FEManager;
    g_fe_manager->CreateFrontEnd();
    // The manager itself exists but holds no root, so a half-built one is not left for callers to
    // reach.
    EXPECT_EQ(g_fe_manager->ui, nullptr) << required;
    ASSERT_EQ(reports.size(), 1u) << required;
    EXPECT_NE(reports[0].find(required), std::string::npos) << reports[0];
    // Every entry point answers as without a user interface.
    ui_front_end_update(0.016f);
    EXPECT_FALSE(ui_exists());
    EXPECT_FALSE(loading_screen_wants_to_show());
    EXPECT_FALSE(conversation_menu_active());
  }
}

TEST_F(ui_root, the_keyboard_reads_the_dialogs_active_flag_and_the_open_choice) {
  EXPECT_FALSE(ui_pauseless_dialog_active());
  root->objectives_dialog->Open(2);
  EXPECT_TRUE(ui_pauseless_dialog_active());
  root->objectives_dialog->Close();
  // No update has run since `Close`, so the dialog is still on screen in its closing transition.
  // Visibility and activity part here, and the keyboard follows activity.
  EXPECT_TRUE(root->objectives_dialog->IsVisible());
  EXPECT_FALSE(ui_pauseless_dialog_active()) << "closing: no longer active";

  // The keyboard's paused mapping follows the mission text: the widget of
  // the root, not the hint widget that shares its class.
  EXPECT_TRUE(ui_objective_text_idle());
  root->mission_text->hint = 1;
  EXPECT_FALSE(ui_objective_text_idle());
  root->mission_text->hint = 0;

  EXPECT_FALSE(ui_return_acts_as_jump());
  // A box that merely exists does not count. The answer turns true with `Begin` and false with
  // `Finish`, while the root holds the same box throughout.
  auto* box = new dialog_box;
  root->choice_dialog = box;
  EXPECT_FALSE(ui_return_acts_as_jump());
  box->Begin(false);
  EXPECT_TRUE(ui_return_acts_as_jump());
  box->Finish();
  EXPECT_FALSE(ui_return_acts_as_jump());
  // The root lets go of a finished box during its update, so the test neither deletes `box` nor
  // touches it after this line.
  root->Update(0.016f);
  EXPECT_EQ(root->choice_dialog, nullptr) << "a finished choice that holds nothing goes";
}

// The keyboard maps its keys from the frame's input record, so the record
// must carry each screen's state as the interface answers it at the write.
TEST_F(ui_root, the_frames_input_record_carries_the_screens_the_keyboard_follows) {
  // Starts from an empty record each time, so a key that reads true was set by this write and not
  // left by an earlier one. The result is a copy; `k` has to be taken anew after a change.
  const auto written = [] {
    g_input_frame = input_frame_record{};
    ui_write_input_keys();
    return g_input_frame.ui_keys;
  };
  input_ui_keys k = written();
  EXPECT_TRUE(k.ui_exists);
  EXPECT_TRUE(k.objective_text_idle);
  EXPECT_FALSE(k.scrapbook_open || k.conversation_menu_active || k.pauseless_dialog_active || k.return_acts_as_jump);

  root->objectives_dialog->Open(2);
  auto* box = new dialog_box;
  root->choice_dialog = box;
  box->Begin(false);
  root->mission_text->hint = 1;
  k = written();
  EXPECT_TRUE(k.pauseless_dialog_active);
  EXPECT_TRUE(k.return_acts_as_jump);
  EXPECT_FALSE(k.objective_text_idle);
  root->mission_text->hint = 0;

  root->conversation_menu->active = 1;
  EXPECT_TRUE(written().conversation_menu_active);
  // The open scrapbook hides the conversation menu from the keyboard.
  root->scrapbook->open(0);
  k = written();
  EXPECT_TRUE(k.scrapbook_open);
  // The menu's `active` is still 1 here. The open book alone turns the answer to false.
  EXPECT_FALSE(k.conversation_menu_active);

  // Written again each frame: a screen that closed is gone from the record.
  root->objectives_dialog->Close();
  // No `Update` follows, so the root still holds the box. The key drops because the box is
  // finished, not because it is gone.
  box->Finish();
  root->scrapbook->Close();
  root->conversation_menu->active = 0;
  k = written();
  EXPECT_FALSE(k.pauseless_dialog_active || k.return_acts_as_jump || k.scrapbook_open || k.conversation_menu_active);
}

// The frame shows the district flag, with the district's name, once each
// time the hero's district changes to another district; none while he is in
// none.
TEST_F(ui_root, the_district_flag_plays_when_the_hero_comes_into_another_district) {
  // The grid supplies regions 0 and 1, the two that the steps below move between.
  std::vector<uint8_t> bytes = district_grid(2, 1, 10, 10, "d").build();
  district_graph g;
  district_graph_read(bytes.data(), static_cast<uint32_t>(bytes.size()), g, "test");
  region_table table(g);
  // From here the root's update finds the hero's district through this local table, so the test
  // changes district by writing `table.hero_district`.
  set_world_region_table(&table);
  IGO3DDistrictMarkerWidget* flag = root->district_marker;
  ASSERT_NE(flag, nullptr);
  // `plays` is the total expected after the step. Staying in 0 keeps it at 1 and moving to 1 makes
  // it 2. Going to none leaves it at 2, and coming back to 1 makes it 3, so a return counts even
  // though the last named district was the same.
  struct step {
    int district;  // -1 none
    uint32_t plays;
  } steps[] = {{-1, 0}, {0, 1}, {0, 1}, {1, 2}, {-1, 2}, {1, 3}};
  // The counter is static and carries over from other tests, so the steps compare the growth since
  // here.
  const uint32_t before = IGO3DDistrictMarkerWidget::plays;
  for (const step& st : steps) {
    table.hero_district = st.district < 0 ? nullptr : table.regions[static_cast<size_t>(st.district)];
    root->Update(0.016f);
    EXPECT_EQ(IGO3DDistrictMarkerWidget::plays - before, st.plays) << "district " << st.district;
    // The name is compared only where the flag has a title widget; the play count is checked
    // either way.
    if (st.district >= 0 && flag->title != nullptr) {
      EXPECT_STREQ(flag->title->GetText().c_str(), table.regions[static_cast<size_t>(st.district)]->name.c_str());
    }
  }
  // The table is a local, so the global pointer has to be cleared before the function ends.
  set_world_region_table(nullptr);
}

TEST_F(ui_root, the_aspect_factor_is_4_3_on_wide_screens_and_halves_the_letterbox) {
  // With a factor of 4/3 the amount is halved, not divided by the factor: 0.6 is handed on as 0.3,
  // where a division would give 0.45. With factor 1 it passes unchanged.
  struct row {
    float factor;
    float amount, handed;
  } rows[] = {{1.3333334f, 0.6f, 0.3f}, {1.0f, 0.6f, 0.6f}, {1.3333334f, 0.0f, 0.0f}};
  for (const row& r : rows) {
    ui_set_aspect_factor(r.factor);
    // Set for each row, because showing the bars puts the state back to rest and the next row
    // would otherwise start from there.
    root->ui_state = ui_state_hud;
    fake_game::now().hero_events.clear();
    root->SetLetterbox(1.5f, r.amount);
    // The last row hands over 0, which hides the bars; that row must raise no hero event, while
    // the two that show them raise one.
    EXPECT_FLOAT_EQ(root->letterbox->target, r.handed) << r.factor;
    EXPECT_FLOAT_EQ(root->letterbox->duration, 1.5f);
    // Showing the bars leaves the sense view.
    EXPECT_EQ(fake_game::now().hero_events.size(), r.amount > 0.0f ? 1u : 0u);
  }
  // The factor is global and would carry into later tests.
  ui_set_aspect_factor(1.0f);
}

TEST_F(ui_root, rebuild_on_a_pad_change_replaces_only_the_three_glyph_members) {
  // The open book and the active menu mark the old objects. A replacement starts closed and
  // inactive, so the state tells whether a member was replaced.
  root->scrapbook->open(0);
  root->conversation_menu->active = 1;
  // Kept so that survival can be checked by identity: the members that stay must be the same
  // objects after the rebuild, not equal new ones.
  IGO3DLoadingScreen* loading = root->loading_screen;
  IGO3DLetterbox* letterbox = root->letterbox;
  g_fe_manager->front_end_ready = 0;
  g_fe_manager->OnInputDeviceChanged();
  EXPECT_TRUE(root->scrapbook->IsOpen()) << "not ready: nothing is rebuilt";

  g_fe_manager->front_end_ready = 1;
  refresh_controller_widgets();
  EXPECT_FALSE(root->scrapbook->IsOpen()) << "the new scrapbook starts closed";
  // `instance()` has to move to the new book with the rebuild, or the game's callers would still
  // reach the replaced one.
  EXPECT_EQ(&IGO3DScrapbook::instance(), root->scrapbook);
  EXPECT_FALSE(root->conversation_menu->IsActive());
  EXPECT_EQ(root->conversation_menu->listener_ready, 1);
  EXPECT_EQ(root->loading_screen, loading);
  EXPECT_EQ(root->letterbox, letterbox);
}

TEST_F(ui_root, target_icons_answer_minus_one_when_absent) {
  EXPECT_EQ(root->GetTargetIcon(77), -1);
  root->SetTargetIcon(77, 4);
  EXPECT_EQ(root->GetTargetIcon(77), 4);
  root->RemoveTargetIcon(77);
  EXPECT_EQ(root->GetTargetIcon(77), -1);
  root->RemoveTargetIcon(78);  // unknown: nothing
  root->SetTargetIcon(1, 1);
  root->ClearTargetIcons();
  EXPECT_EQ(root->GetTargetIcon(1), -1);
}

// The ally bar is a member the frame advances: a slide asked for runs in
// the root's update.
TEST_F(ui_root, the_ally_health_bar_is_built_with_the_root_and_slides_in_the_update) {
  ASSERT_NE(root->ally_health, nullptr);
  // The bar starts away from its home; the slide is what brings x from 460 to `home.x`.
  EXPECT_FLOAT_EQ(root->ally_health->GetX(), 460.0f);
  root->SlideInAllyHealth();
  // Two frames, 0.4 s together, are enough to finish the slide, so the checks see the end position
  // and not one on the way.
  root->Update(0.2f);
  root->Update(0.2f);
  EXPECT_EQ(root->ally_health->slide_state, IGO3DSlideableWidget::slide_shown);
  EXPECT_FLOAT_EQ(root->ally_health->GetX(), root->ally_health->home.x);
}

// ---- the update ----

TEST_F(ui_root, the_update_runs_its_steps_in_order_and_the_state_machine_last) {
  // Tracing lasts until the test ends. The log is cleared after it starts, so calls made while the
  // root was built are not counted.
  frame_trace_scope trace;
  platform::call_log_clear();
  root->Update(0.016f);
  const std::vector<std::string> expected = {
      "UIFrontEnd::CheckControllerPause", "UIFrontEnd::UpdateControls",   "UIFrontEnd::HandlePauseButtons",
      "UIFrontEnd::UpdateRegisteredWidgets", "UIFrontEnd::UpdateMembers", "UIFrontEnd::UpdateAnnouncements",
      "UIFrontEnd::UpdateChoiceDialog",   "UIFrontEnd::UpdateScriptWidgets", "UIFrontEnd::StepScreenState"};
  // Compares the complete list: adding, dropping or moving a step of the update fails here until
  // the list is changed with it.
  EXPECT_EQ(engine_calls_starting("UIFrontEnd::"), expected);
  // The members' own updates run inside the members' step, in their order.
  const std::vector<std::string> all = platform::call_log_calls("engine");
  // A name that is not found yields the size of the list, larger than a found index. Each member
  // name also stands on the left of a comparison, so a missing one fails there; the final
  // `UpdateAnnouncements` is already proved by the list above.
  auto at = [&](const char* name) { return std::find(all.begin(), all.end(), name) - all.begin(); };
  EXPECT_LT(at("UIFrontEnd::UpdateMembers"), at("IGO3DRadarWidget::Update"));
  EXPECT_LT(at("IGO3DRadarWidget::Update"), at("IGO3DScrapbook::Update"));
  EXPECT_LT(at("IGO3DScrapbook::Update"), at("conversation_menu_system::Update"));
  EXPECT_LT(at("conversation_menu_system::Update"), at("UIFrontEnd::UpdateAnnouncements"));
}

TEST_F(ui_root, the_members_step_runs_the_zoom_maps_frame) {
  ASSERT_NE(root->zoom_map, nullptr);
  root->zoom_map->SnapTo(30.0f, 0.0f);
  root->Update(0.5f);
  // The 0.5 s frame is long enough to end the snap, and the look point then equals the target
  // exactly, not merely closely.
  EXPECT_EQ(root->zoom_map->snapping, 0);
  EXPECT_EQ(root->zoom_map->look_point.x, 30.0f);
}

// A choice dialog with its active flag as given.
dialog_box* choice(uint8_t active) {
  // Sets the flag directly, without `Begin` or `Finish`, so a row can pose an open or a closing
  // box in one expression. The root the box is assigned to takes it over.
  auto* box = new dialog_box;
  box->active = active;
  return box;
}

TEST_F(ui_root, the_pause_button_opens_the_scrapbook_unless_something_blocks_it) {
  // Each row starts from the free state, adds one obstacle and presses pause. Neighbouring rows
  // pin the conditions that block only together: a cut scene needs toa running, and a scene
  // animation needs the hero's interface to block as well. A choice box counts only while active.
  struct row {
    const char* name;
    void (*arrange)(UIFrontEnd* r);
    bool opens;
  } rows[] = {
      {"free", [](UIFrontEnd*) {}, true},
      {"front-end state", [](UIFrontEnd*) { fake_game::now().flow_state = 12; }, false},
      {"zoom map open", [](UIFrontEnd* r) { r->zoom_map->open = 1; }, false},
      {"zoom map in transition", [](UIFrontEnd* r) { r->zoom_map->in_transition = 1; }, false},
      {"loading screen", [](UIFrontEnd* r) { r->loading_screen->SetVisible(true); }, false},
      {"hero dead", [](UIFrontEnd*) { fake_game::now().dead = true; }, false},
      {"dialog open", [](UIFrontEnd* r) { r->objectives_dialog->SetVisible(true); }, false},
      {"cut scene with toa",
       [](UIFrontEnd*) {
         // `playing` is followed by `publish_playing` here and in the loop's reset, so the
         // player's own flag and what it publishes stay in step.
         g_cut_scene_player->playing = true;
         g_cut_scene_player->publish_playing();
         toa_cutscene::instance()->running = 1;
       },
       false},
      {"cut scene alone",
       [](UIFrontEnd*) {
         g_cut_scene_player->playing = true;
         g_cut_scene_player->publish_playing();
       },
       true},
      {"animated camera", [](UIFrontEnd*) { fake_game::now().animated_camera = true; }, false},
      {"combat block", [](UIFrontEnd*) { fake_game::now().combat_block = true; }, false},
      {"conversation", [](UIFrontEnd* r) { r->conversation_menu->active = 1; }, false},
      {"scene anim, interface blocks", [](UIFrontEnd*) { fake_game::now().scene_anim = fake_game::now().pause_blocked = true; }, false},
      {"scene anim, interface free", [](UIFrontEnd*) { fake_game::now().scene_anim = true; }, true},
      {"storage request pending", [](UIFrontEnd*) { fake_game::now().storage_busy = true; }, false},
      {"save dialog shows", [](UIFrontEnd* r) { r->save_dialog->SetVisible(true); }, false},
      {"message dialog shows", [](UIFrontEnd* r) { r->message_dialog->SetVisible(true); }, false},
      {"book blocked", [](UIFrontEnd* r) { r->scrapbook->blocked = true; }, false},
      {"choice dialog active", [](UIFrontEnd* r) { r->choice_dialog = choice(1); }, false},
      {"choice dialog closing", [](UIFrontEnd* r) { r->choice_dialog = choice(0); }, true},
  };
  // The book asks the front end's storage link whether a request runs.
  ui_game_services storage = ui_game_links();
  // A copy of the links the fixture installed, with this one entry replaced, so both storage
  // questions read the same `storage_busy` flag. The install lasts until the end of the test.
  storage.storage_pending = [] { return fake_game::now().storage_busy; };
  scoped_install<ui_game_services> storage_link(ui_game_links, storage);
  cut_scene_player player;
  g_cut_scene_player = &player;
  for (const row& r : rows) {
    // The lines from here to `choice_dialog = nullptr` undo what the rows arrange. A new row that
    // sets something else must have it reset here too, or it will block the rows after it.
    fake_game::now() = fake_game();
    g_game_state.paused = false;
    player.playing = false;
    player.publish_playing();
    toa_cutscene::instance()->running = 0;
    root->scrapbook->Close();
    root->zoom_map->open = root->zoom_map->in_transition = 0;
    root->loading_screen->SetVisible(false);
    root->objectives_dialog->SetVisible(false);
    root->conversation_menu->active = 0;
    root->save_dialog->SetVisible(false);
    root->message_dialog->SetVisible(false);
    root->scrapbook->blocked = false;
    // Rows assign a new box over the pointer, so the old one is deleted first; deleting null, as
    // in most rounds, does nothing. The box of the last row stays with the root.
    delete root->choice_dialog;
    root->choice_dialog = nullptr;
    r.arrange(root);
    // Feeds the press straight into the control and calls the one step, not `Update`, so no other
    // step of the frame can change the arranged state first.
    root->pause_control.apply_sample(0.016f, 1.0f, 1.0f);
    root->HandlePauseButtons();
    EXPECT_EQ(root->scrapbook->IsOpen(), r.opens) << r.name;
    // Releases the button, so that the next row's 1.0 is a new press. A button still held does not
    // open the book, as the input manager test below shows.
    root->pause_control.apply_sample(0.016f, 0.0f, 0.0f);
  }
  // The loop resets before a row and not after the last one, and this object outlives the test.
  // The player is a local, so its global is cleared as well.
  toa_cutscene::instance()->running = 0;
  g_cut_scene_player = nullptr;
}

TEST_F(ui_root, the_objectives_dialog_is_not_updated_while_the_scrapbook_is_open) {
  // The open dialog's transition shows whether its update ran.
  root->objectives_dialog->Open(2);
  root->scrapbook->open(0);
  // Time left in the opening transition; it falls when the dialog's update runs, so an unchanged
  // value means the update was skipped.
  const float left = root->objectives_dialog->transition.remaining;
  root->Update(0.1f);
  EXPECT_FLOAT_EQ(root->objectives_dialog->transition.remaining, left);
  root->scrapbook->Close();
  // The same 0.1 s with the book closed is the counter-check: the value does move once the dialog
  // is updated.
  root->Update(0.1f);
  EXPECT_LT(root->objectives_dialog->transition.remaining, left);
}

// ---- the pad-loss pause ----

class ui_root_pad : public ui_root {
 protected:
  void SetUp() override {
    ui_root::SetUp();
    mgr = new input_mgr;
    // Empties the slots of the new manager, so that the devices a test adds are the only ones the
    // root can find. Slots without a device give null and are passed over.
    for (int i = 0; i < input_mgr::device_slot_count; ++i)
      if (input_device* d = mgr->get_device(i)) mgr->remove_device(d);
    // Published only after the slots are emptied.
    g_input_mgr = mgr;
  }
  void TearDown() override {
    // Cleared before the manager is deleted and before the base class destroys the root, so
    // nothing run by that destruction can follow the pointer to a deleted manager.
    g_input_mgr = nullptr;
    delete mgr;
    ui_root::TearDown();
  }
  input_mgr* mgr = nullptr;
};

TEST_F(ui_root_pad, a_lost_pad_pauses_on_the_options_page_every_frame_until_it_returns) {
  auto* pad = new test_device(1, false);
  mgr->add_device(pad);
  root->Update(0.016f);
  EXPECT_FALSE(root->scrapbook->IsOpen());

  pad->lost = 1.0f;
  // Three frames with the pad gone separate the two counts checked below: one pause, but three
  // device resets.
  for (int frame = 0; frame < 3; ++frame) root->Update(0.016f);
  EXPECT_TRUE(root->scrapbook->IsOpen());
  EXPECT_EQ(root->scrapbook->tab_page, 2);
  EXPECT_TRUE(g_game_state.paused);
  EXPECT_EQ(fake_game::now().pauses, 1) << "paused once, kept paused";
  EXPECT_EQ(pad->resets, 3) << "the device is reset every frame the pad stays lost";

  pad->lost = 0.0f;
  // The frame that sees the pad again also closes the book that the loss opened, and unpauses
  // once.
  root->Update(0.016f);
  EXPECT_FALSE(root->scrapbook->IsOpen());
  EXPECT_FALSE(g_game_state.paused);
  EXPECT_EQ(fake_game::now().unpauses, 1);
}

TEST_F(ui_root_pad, the_pause_button_through_the_input_manager_opens_the_scrapbook_once_per_press) {
  auto* pad = new test_device(1, false);
  mgr->add_device(pad);
  // Makes the fake pad's button 7 drive the pause control, so that `pad->start` reaches the root
  // by way of the input manager's record.
  mgr->bind_control(11, 1, test_device::start_button);
  root->Update(0.016f);
  EXPECT_FALSE(root->scrapbook->IsOpen());
  pad->start = 1.0f;
  mgr->write_frame_record();  // as the poll writes it
  root->Update(0.016f);
  EXPECT_TRUE(root->scrapbook->IsOpen());
  root->scrapbook->Close();
  // The button is still at 1 and no new record was written, so the control sees it held. Over the
  // five updates of this test the samples run 0, 1, 1, 0, 1, and the book opens on the second and
  // the fifth.
  root->Update(0.016f);
  EXPECT_FALSE(root->scrapbook->IsOpen()) << "held, not pressed again";
  pad->start = 0.0f;
  mgr->write_frame_record();  // as the poll writes it
  // The release needs an update of its own. Without it the control would go from 1 to 1 and see no
  // second press.
  root->Update(0.016f);
  pad->start = 1.0f;
  mgr->write_frame_record();  // as the poll writes it
  root->Update(0.016f);
  EXPECT_TRUE(root->scrapbook->IsOpen());
}

TEST_F(ui_root_pad, the_pad_check_runs_once_per_frame) {
  auto* pad = new test_device(1, false);
  mgr->add_device(pad);
  pad->lost = 1.0f;
  root->Update(0.016f);
  // CheckPause from elsewhere in the same frame does not run it again.
  root->CheckPause(0);
  root->CheckPause(0);
  // The update's own check is the one counted; the two calls after it added nothing. The next
  // update starts a new frame and allows one more.
  EXPECT_EQ(pad->resets, 1);
  root->Update(0.016f);
  EXPECT_EQ(pad->resets, 2);
}

TEST_F(ui_root_pad, with_only_the_keyboard_the_pad_loss_pause_never_triggers) {
  // A keyboard without any pad beside it must not be taken for a pad that went missing, however
  // many frames pass.
  mgr->add_device(new test_device(0, true));
  for (int frame = 0; frame < 3; ++frame) root->Update(0.016f);
  EXPECT_FALSE(root->scrapbook->IsOpen());
  EXPECT_EQ(fake_game::now().pauses, 0);
}

TEST_F(ui_root_pad, no_pad_check_while_the_loading_screen_shows_or_the_pause_is_disabled) {
  auto* pad = new test_device(1, false);
  mgr->add_device(pad);
  // Lost before the first frame, so only the blockers stand between the pad and the pause. Each
  // blocker gets a frame of its own: the loading screen is hidden again before the pause is
  // disabled.
  pad->lost = 1.0f;
  root->loading_screen->SetVisible(true);
  root->Update(0.016f);
  root->loading_screen->SetVisible(false);
  fake_game::now().pause_disabled = true;
  root->Update(0.016f);
  EXPECT_EQ(pad->resets, 0);
  EXPECT_EQ(fake_game::now().pauses, 0);
}

TEST_F(ui_root_pad, a_pad_that_comes_and_goes_while_the_check_is_blocked_is_seen_once_it_is_free) {
  // The steady frames skip the blockers; a change that happens behind one
  // must still be acted on the first free frame, both ways.
  auto* pad = new test_device(1, false);
  mgr->add_device(pad);
  root->Update(0.016f);

  pad->lost = 1.0f;
  root->loading_screen->SetVisible(true);
  // If this blocked frame already noted the pad as lost, the next one would see no change and the
  // pause would be missed. The change must stay pending until a free frame handles it.
  root->Update(0.016f);
  EXPECT_FALSE(root->scrapbook->IsOpen());
  root->loading_screen->SetVisible(false);
  root->Update(0.016f);
  EXPECT_TRUE(root->scrapbook->IsOpen());
  EXPECT_EQ(fake_game::now().pauses, 1);

  pad->lost = 0.0f;
  // The same for the return: the pad is back, but the book stays open and the game paused until
  // the check is free again.
  fake_game::now().pause_disabled = true;
  root->Update(0.016f);
  EXPECT_TRUE(root->scrapbook->IsOpen()) << "the return waits for the free frame";
  fake_game::now().pause_disabled = false;
  root->Update(0.016f);
  EXPECT_FALSE(root->scrapbook->IsOpen());
  EXPECT_EQ(fake_game::now().unpauses, 1);
}

// ---- the respawn dialog ----

TEST_F(ui_root, a_hero_that_fades_out_gets_the_respawn_dialog_and_its_close_respawns) {
  // The registry must be up before the hero registers callbacks. The inner block makes the hero go
  // before the registry is shut down.
  event_registry_setup();
  {
    entity_base hero(string_hash("hero"), 0);
    root->RegisterHeroFadedOutCallback(&hero);
    root->RegisterHeroFadedOutCallback(&hero);  // once only
    // The callback runs inside this call; no update stands between it and the checks that follow.
    hero.raise_event(event_id::FADED_OUT);
    EXPECT_EQ(root->respawn_dialog_open, 1);
    EXPECT_TRUE(root->objectives_dialog->IsVisible());
    EXPECT_EQ(root->objectives_dialog->mode, 2);
    EXPECT_EQ(root->objectives_dialog->title_text_id, 3234);
    EXPECT_EQ(root->objectives_dialog->option_label_ids[1], 410);
    EXPECT_FALSE(root->objectives_dialog->option1_shown);
    // Comparing the whole vector also proves the second registration added nothing, since two
    // callbacks would have left two entries.
    EXPECT_EQ(fake_game::now().script_calls, std::vector<std::string>{"clean_up_random_details(num)"});
    root->RemoveHeroDeathCallback(&hero);
  }
  event_registry_shutdown();

  root->Update(0.016f);
  EXPECT_EQ(fake_game::now().respawns, 0) << "the dialog is still up";
  root->objectives_dialog->Close();
  // Closing takes more than 0.3 s and at most 0.6 s, so the dialog is still visible after this
  // frame and hidden after the next.
  root->Update(0.3f);
  EXPECT_EQ(fake_game::now().respawns, 0) << "the dialog is still closing";
  root->Update(0.3f);  // hidden in this update
  EXPECT_FALSE(root->objectives_dialog->IsVisible());
  // Hiding and respawning fall in different frames: the update that hides the dialog does not yet
  // respawn, the one after it does.
  root->Update(0.016f);  // the next frame respawns
  EXPECT_EQ(root->respawn_dialog_open, 0);
  EXPECT_EQ(fake_game::now().respawns, 1);
  EXPECT_EQ(fake_game::now().hit_point_restores, 1);
  EXPECT_TRUE(root->loading_screen->Shows()) << "the respawn runs behind the black screen";
  EXPECT_FLOAT_EQ(root->loading_screen->time_out, 45.0f);
}

TEST_F(ui_root, the_mission_manager_blocks_the_respawn_dialog_in_states_11_and_12_and_with_bit_13) {
  // Left to `TearDown`, which deletes it and clears the global.
  g_mission_manager = new mission_manager;
  // The fourth row has the state of the first, which opens, so there the flag alone does the
  // blocking. The last row shows that a pause after success does not block.
  struct row {
    int32_t state;
    uint32_t flags;
    bool opens;
  } rows[] = {{ms_between_missions, 0, true},
              {ms_failure_dialog_open, 0, false},
              {ms_failure_dialog_wait, 0, false},
              {ms_between_missions, mf_show_failure_dialog, false},
              {ms_success_pause, 0, true}};
  for (const row& r : rows) {
    // Brings the dialog back to hidden between rows. The 1 s update is longer than the closing
    // transition, so no row starts with the dialog of the row before.
    root->respawn_dialog_open = 0;
    root->objectives_dialog->Close();
    root->objectives_dialog->Update(1.0f);  // closed and hidden
    g_mission_manager->state = r.state;
    g_mission_manager->flags = r.flags;
    // Calls the handler directly, so no hero entity or event registry is needed.
    root->OnHeroFadedOut();
    EXPECT_EQ(root->respawn_dialog_open != 0, r.opens) << r.state << " " << r.flags;
  }
}

TEST_F(ui_root, a_missing_clean_up_function_is_noted_and_the_dialog_still_opens) {
  fake_game::now().script_present = false;
  root->OnHeroFadedOut();
  EXPECT_EQ(root->respawn_dialog_open, 1);
  // The missing function leaves a single entry in the engine log and does not stop the dialog, as
  // the check above shows.
  EXPECT_EQ(engine_calls_starting("UIFrontEnd::OnHeroFadedOut").size(), 1u);
}

TEST_F(ui_root, fading_out_during_a_scene_animation_waits_and_the_update_runs_only_its_first_steps) {
  fake_game::now().scene_anim = true;
  root->OnHeroFadedOut();
  // The request is remembered in a flag, not dropped; the first update after the animation picks
  // it up and opens the dialog.
  EXPECT_EQ(root->faded_out_deferred, 1);
  EXPECT_EQ(root->respawn_dialog_open, 0);
  {
    frame_trace_scope trace;
    platform::call_log_clear();
    root->Update(0.016f);
    // The update stops after three steps during a scene animation, so the members' updates and the
    // state machine do not run.
    const std::vector<std::string> expected = {"UIFrontEnd::CheckControllerPause", "UIFrontEnd::UpdateControls",
                                               "UIFrontEnd::HandlePauseButtons"};
    EXPECT_EQ(engine_calls_starting("UIFrontEnd::"), expected);
  }
  fake_game::now().scene_anim = false;
  root->Update(0.016f);
  EXPECT_EQ(root->faded_out_deferred, 0);
  EXPECT_EQ(root->respawn_dialog_open, 1);
}

// ---- the screen states ----

TEST_F(ui_root, the_hud_states_follow_the_wish_with_quarter_second_fades) {
  // The hero has a player interface: the HUD is wanted.
  root->StepScreenState(0.0f);
  // A step of 0 s lets the state change without moving the fade, so the new state and the fade's
  // starting value can be checked apart from its course.
  EXPECT_EQ(root->ui_state, ui_state_hud_fading_in);
  EXPECT_FLOAT_EQ(root->hud_fade.value, 0.0f);
  root->StepScreenState(0.125f);
  EXPECT_EQ(root->ui_state, ui_state_hud_fading_in);
  // Half of the 0.25 s fade: 0.125 / 0.25 = 0.5. The second such step completes it, and the state
  // changes in that same step.
  EXPECT_FLOAT_EQ(root->hud_fade.value, 0.5f);
  root->StepScreenState(0.125f);
  EXPECT_EQ(root->ui_state, ui_state_hud);
  EXPECT_FLOAT_EQ(root->hud_fade.value, 1.0f);

  fake_game::now().player_interface = false;
  root->StepScreenState(0.0f);
  EXPECT_EQ(root->ui_state, ui_state_hud_fading_out);
  EXPECT_FLOAT_EQ(root->hud_fade.value, 1.0f);
  // 0.1 s of a 0.25 s fall takes off 0.4, which leaves the 0.6 checked below after the state has
  // gone back to the HUD.
  root->StepScreenState(0.1f);
  // Wanted again during the fall: back to 4 without restarting the fade.
  fake_game::now().player_interface = true;
  root->StepScreenState(0.0f);
  EXPECT_EQ(root->ui_state, ui_state_hud);
  EXPECT_FLOAT_EQ(root->hud_fade.value, 0.6f);

  fake_game::now().player_interface = false;
  root->StepScreenState(0.0f);
  root->StepScreenState(0.25f);
  EXPECT_EQ(root->ui_state, ui_state_rest);
  EXPECT_FLOAT_EQ(root->hud_fade.value, 0.0f);
}

TEST_F(ui_root, a_wish_that_ends_during_the_rise_returns_to_rest_and_the_fade_runs_on) {
  // With no hero the sense flag is the only source of the wish, so the test can end it in the
  // middle of the rise.
  g_ui_senses_hud_force = true;
  fake_game::now().hero = false;
  root->StepScreenState(0.0f);
  EXPECT_EQ(root->ui_state, ui_state_hud_fading_in);
  g_ui_senses_hud_force = false;
  root->StepScreenState(0.1f);
  EXPECT_EQ(root->ui_state, ui_state_rest);
  EXPECT_TRUE(root->hud_fade.active);
  // 0.1 s and 0.2 s add up to 0.3 s, past the 0.25 s fade; the value stops at 1. The state no
  // longer follows the fade, so its end does not bring the HUD state back.
  root->StepScreenState(0.2f);
  EXPECT_FLOAT_EQ(root->hud_fade.value, 1.0f);
  EXPECT_EQ(root->ui_state, ui_state_rest);
}

TEST_F(ui_root, the_dialog_and_second_screen_states_wait_for_the_dialog_fade) {
  // Without this the rows that end at rest would go on at once into the HUD's fade-in, as the
  // round-trip test below shows.
  fake_game::now().hero = false;
  struct row {
    int32_t from;
    float fade_from, fade_to;
    // The states expected after 0.25 s and 0.5 s of a 0.5 s fade. The fading states move on when
    // the fade ends; the settled ones stay although the same fade runs.
    int32_t after_half, after_full;
  } rows[] = {
      {ui_state_dialog_fading_in, 0.0f, 1.0f, ui_state_dialog_fading_in, ui_state_dialog},
      {ui_state_dialog_fading_out, 1.0f, 0.0f, ui_state_dialog_fading_out, ui_state_rest},
      {ui_state_second_fading_in, 0.0f, 1.0f, ui_state_second_fading_in, ui_state_second},
      {ui_state_second_fading_out, 1.0f, 0.0f, ui_state_second_fading_out, ui_state_rest},
      {ui_state_dialog, 0.0f, 1.0f, ui_state_dialog, ui_state_dialog},
      {ui_state_second, 0.0f, 1.0f, ui_state_second, ui_state_second},
      {ui_state_special, 0.0f, 1.0f, ui_state_special, ui_state_special},
  };
  for (const row& r : rows) {
    // State and fade are set by hand, so each state can be paired with a fade without going
    // through the calls that normally lead there.
    root->ui_state = r.from;
    root->dialog_fade.Start(r.fade_from, r.fade_to, 0.5f);
    root->StepScreenState(0.0f);
    EXPECT_EQ(root->ui_state, r.from) << r.from;
    EXPECT_FLOAT_EQ(root->dialog_fade.value, r.fade_from);
    root->StepScreenState(0.25f);
    EXPECT_EQ(root->ui_state, r.after_half) << r.from;
    EXPECT_FLOAT_EQ(root->dialog_fade.value, 0.5f);
    root->StepScreenState(0.25f);
    EXPECT_EQ(root->ui_state, r.after_full) << r.from;
    EXPECT_FLOAT_EQ(root->dialog_fade.value, r.fade_to);
    // State 1 (and 7) never leave by themselves, however long.
    root->StepScreenState(10.0f);
    EXPECT_EQ(root->ui_state, r.after_full) << r.from;
  }
}

TEST_F(ui_root, the_dialog_state_round_trip_ends_at_rest_and_then_the_hud_returns) {
  root->EnterDialogState();
  EXPECT_EQ(root->ui_state, ui_state_dialog_fading_in);
  EXPECT_FLOAT_EQ(root->dialog_fade.value, 0.0f);
  // Four steps of 0.125 s make 0.5 s, the length of the dialog fade, twice that of the HUD's.
  for (int i = 0; i < 4; ++i) root->StepScreenState(0.125f);
  EXPECT_EQ(root->ui_state, ui_state_dialog);
  EXPECT_FLOAT_EQ(root->dialog_fade.value, 1.0f);
  // The HUD is wanted all along, but a shown dialog holds state 1.
  root->StepScreenState(1.0f);
  EXPECT_EQ(root->ui_state, ui_state_dialog);

  root->LeaveDialogState();
  EXPECT_EQ(root->ui_state, ui_state_dialog_fading_out);
  EXPECT_FLOAT_EQ(root->dialog_fade.value, 1.0f);
  // At the end of the fade-out the state rests, and in the same step the
  // wanted HUD starts fading in.
  root->StepScreenState(0.5f);
  EXPECT_EQ(root->ui_state, ui_state_hud_fading_in);
  EXPECT_FLOAT_EQ(root->dialog_fade.value, 0.0f);
}

TEST_F(ui_root, the_zoom_map_wait_ends_when_its_first_open_flag_clears) {
  // No HUD wish, so the state can be seen at rest when the wait ends.
  fake_game::now().hero = false;
  root->ui_state = ui_state_zoom_map_wait;
  root->zoom_map->open = 1;
  root->zoom_map->in_transition = 1;
  root->StepScreenState(0.1f);
  EXPECT_EQ(root->ui_state, ui_state_zoom_map_wait);
  root->zoom_map->open = 0;
  root->StepScreenState(0.0f);
  EXPECT_EQ(root->ui_state, ui_state_rest) << "the second flag does not hold it";
}

TEST_F(ui_root, the_letterbox_term_of_the_overlay_request_does_not_make_the_hud_wanted) {
  // Only the sense flag and a hero with a player interface count; showing
  // the letterbox resets to rest, where the hero's HUD is wanted again.
  fake_game::now().hero = false;
  root->SetLetterbox(1.0f, 0.5f);
  EXPECT_FALSE(root->IsHudWanted());
  EXPECT_EQ(root->ui_state, ui_state_rest);
  g_ui_senses_hud_force = true;
  EXPECT_TRUE(root->IsHudWanted());
  // `SetUp` does not set this global itself, so a test that raises the flag lowers it again.
  g_ui_senses_hud_force = false;
}

// ---- the modes ----

TEST_F(ui_root, cut_scene_mode_freezes_the_hero_and_leaves_the_sense_view) {
  // Starts in the HUD state, so that entering the mode has a view to leave.
  root->ui_state = ui_state_hud;
  root->SetCutsceneMode(true, 0.05f, 0);
  EXPECT_FALSE(root->loading_screen->Shows()) << "below 0.1 s no black screen";
  EXPECT_EQ(fake_game::now().frozen, 1);
  EXPECT_EQ(fake_game::now().hero_events, std::vector<uint32_t>{event_id::SENSES_EXITED});
  // A second entry without an exit between them freezes once more, so the balance is 2;
  // `cutscene_freeze_count` is what lets one exit release both.
  root->SetCutsceneMode(true, 0.5f, 0);
  EXPECT_TRUE(root->loading_screen->Shows());
  EXPECT_FLOAT_EQ(root->loading_screen->time_out, 3.0f);
  EXPECT_EQ(fake_game::now().frozen, 2);

  // Set directly and not through the pause service, so the single `unpause` counted below comes
  // from leaving the mode.
  g_game_state.paused = true;
  root->SetCutsceneMode(false, 0.0f, 0);
  EXPECT_EQ(fake_game::now().frozen, 0) << "two entries, one exit: both freezes released";
  EXPECT_EQ(root->cutscene_freeze_count, 0);
  EXPECT_FALSE(root->loading_screen->Shows());
  EXPECT_EQ(fake_game::now().unpauses, 1);
}

TEST_F(ui_root, leaving_cut_scene_mode_with_a_fade_lets_the_screen_fade_out) {
  root->SetCutsceneMode(true, 0.5f, 0);
  root->SetCutsceneMode(false, 2.0f, 0);
  EXPECT_TRUE(root->loading_screen->Shows());
  EXPECT_FLOAT_EQ(root->loading_screen->fade_time, 2.0f);
  // Still showing, with nothing elapsed and `fading_in` at 0: the fade-out has been set up and has
  // not advanced. An exit with 0 s, as in the test above, takes the screen away at once.
  EXPECT_FLOAT_EQ(root->loading_screen->fade_elapsed, 0.0f);
  EXPECT_EQ(root->loading_screen->fading_in, 0);
}

TEST_F(ui_root, the_pause_menu_puts_the_black_screen_aside_while_it_is_open) {
  IGO3DLoadingScreen* screen = root->loading_screen;
  screen->BlackscreenOn(0.2f, false, 0, false, false, 45.0f);
  // Completes the 0.2 s fade-in and freezes the hero. The next line is an `ASSERT` because the
  // later counts make sense only from 1.
  root->Update(0.2f);
  ASSERT_EQ(fake_game::now().frozen, 1);
  root->scrapbook->open(0);
  EXPECT_FALSE(screen->Shows());
  EXPECT_EQ(fake_game::now().frozen, 0) << "the hero is released while the menu is open";
  // The screen was put aside, not ended: closing the book brings it back together with the freeze.
  root->scrapbook->Close();
  EXPECT_TRUE(screen->Shows());
  EXPECT_EQ(fake_game::now().frozen, 1);
}

TEST_F(ui_root, target_icons_are_checked_against_the_character_table) {
  ui_character_info_table table;
  table.add(1, ui_character_info{});
  table.add(2, ui_character_info{});
  ui_character_info_table* saved = g_ui_character_info_table;
  g_ui_character_info_table = &table;
  // The table has two entries, so icons 0 and 1 are accepted; 2, equal to the count, and -1 are
  // refused. Handle 0 is refused even with a valid icon. A refused pair reads as -1, the same as
  // an unknown handle.
  struct row {
    uint32_t handle;
    int32_t icon;
    int32_t read;
  } rows[] = {{10, 0, 0}, {11, 1, 1}, {12, 2, -1}, {13, -1, -1}, {0, 1, -1}};
  for (const row& r : rows) {
    root->SetTargetIcon(r.handle, r.icon);
    EXPECT_EQ(root->GetTargetIcon(r.handle), r.read) << r.handle;
  }
  root->SetTargetIcon(10, 1);
  EXPECT_EQ(root->GetTargetIcon(10), 1) << "an icon is overwritten";
  g_ui_character_info_table = nullptr;
  root->SetTargetIcon(12, 40);
  EXPECT_EQ(root->GetTargetIcon(12), 40) << "without a table no range is checked";
  // `table` is a local, so the global goes back to the saved pointer before the test ends.
  g_ui_character_info_table = saved;
}

TEST_F(ui_root, mission_termination_resets_the_screen_state_through_the_event) {
  // The fixture built its manager before the registry was set up, so a new one is made here whose
  // callbacks can be registered. From then on `r` is the root, not `root`.
  event_registry_setup();
  delete g_fe_manager;
  g_fe_manager = new FEManager;
  g_fe_manager->CreateFrontEnd();
  UIFrontEnd* r = g_fe_manager->ui;
  ASSERT_NE(r, nullptr);
  r->ui_state = ui_state_hud;
  r->radar->SetVisible(false);
  r->special_meter->SetVisible(false);
  raise_event(event_id::MISSION_TERMINATED, 0);
  EXPECT_TRUE(r->radar->IsVisible()) << "the radar and the meters come back";
  EXPECT_TRUE(r->special_meter->IsVisible());
  // Rest, then at once the wanted HUD's fade-in.
  EXPECT_EQ(r->ui_state, ui_state_hud_fading_in);
  EXPECT_EQ(fake_game::now().hero_events, std::vector<uint32_t>{event_id::SENSES_EXITED});
  const uint32_t terminated = g_fe_manager->mission_terminated_callback;
  // Non-zero ids show that both callbacks were registered when the front end was created.
  EXPECT_NE(terminated, 0u);
  EXPECT_NE(g_fe_manager->mission_launched_callback, 0u);
  // The manager goes while the registry is still up, because it holds callbacks there. Clearing
  // the pointer makes the delete in `TearDown` do nothing.
  delete g_fe_manager;
  g_fe_manager = nullptr;
  event_registry_shutdown();
}

}  // namespace

namespace {

TEST_F(ui_root, the_silent_sense_switches_move_the_screen_state_and_the_sounded_ones_leave_it) {
  fake_game::now().hero = false;
  // False is the silent form: it sets the wish and the state in one call, so no step of the state
  // machine is needed before the checks.
  hud_senses_start(nullptr, false);
  EXPECT_TRUE(g_ui_senses_hud_force);
  EXPECT_EQ(root->ui_state, ui_state_hud) << "straight into the HUD view, no fade-in";
  hud_senses_end(nullptr, false);
  EXPECT_FALSE(g_ui_senses_hud_force);
  EXPECT_EQ(root->ui_state, ui_state_rest);

  // With the sound only the wish changes; the next step follows it.
  hud_senses_start(nullptr, true);
  EXPECT_EQ(root->ui_state, ui_state_rest);
  root->StepScreenState(0.0f);
  EXPECT_EQ(root->ui_state, ui_state_hud_fading_in);
  // Clears the wish while the state stays in its fade-in; the following 0 s step notices it and
  // returns to rest.
  hud_senses_end(nullptr, true);
  EXPECT_EQ(root->ui_state, ui_state_hud_fading_in);
  root->StepScreenState(0.0f);
  EXPECT_EQ(root->ui_state, ui_state_rest) << "the wish ended during the rise";
}

}  // namespace

namespace {

TEST_F(ui_root, hiding_the_mission_texts_leaves_the_hint_texts_and_skips_null_entries) {
  // Locals, entered in the root's lists as plain pointers; the null entry between the calls must
  // be passed over.
  IGO3DScriptWidget mission(0, 0), hint(0, 0);
  root->mission_texts = {&mission, nullptr};
  root->hint_texts = {&hint};
  root->HideAllMissionTextWidgets();
  EXPECT_FALSE(mission.IsVisible());
  EXPECT_TRUE(hint.IsVisible());
  root->HideAllHintTextWidgets();
  EXPECT_FALSE(hint.IsVisible());
  // The lists still point at the two locals. The root lives until `TearDown`, after they are gone,
  // so the lists are emptied here.
  root->mission_texts.clear();
  root->hint_texts.clear();
}

}  // namespace
