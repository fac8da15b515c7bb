// Shared by the game's tests: an app on the driven game clock, the engine's
// call records, and small entities and interfaces to stand for the hero.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/start_list_test_support.h"
#include "common/call_log.h"
#include "common/game_clock.h"
#include "dinput8/dinput8.h"
#include "dinput8/dinput8_control.h"
#include "app/app.h"
#include "app/demo/drives/demo_front_end.h"
#include "app/game/game.h"
#include "app/game/game_flow.h"
#include "app/pending_services.h"
#include "app/world_frame/world.h"
#include "core/base/process_flags.h"
#include "core/base/stub_log.h"
#include "entity/model/entity.h"
#include "entity/handles/entity_handle.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/interface_tables/generic_interface.h"
#include "render/ngl/frame/ngl_record.h"
#include "ui/front_end/ui_main_menu.h"
#include "ui/front_end/ui_screens.h"
#include "ui/input/ui_buttons.h"
#include "ui/pause/options_page.h"
#include "ui/pause/save_load_panel.h"
#include "ui/scrapbook/igo_scrapbook.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/scrapbook/igo_scrapbook.h"

namespace game_test {

// The engine channel's records since the last clear, "call" or "call args".
inline std::vector<std::string> engine_calls() {
  std::vector<std::string> calls;
  for (const platform::call_record& r : platform::call_log_snapshot()) {
    if (r.channel != "engine") continue;
    calls.push_back(r.args.empty() ? r.call : r.call + " " + r.args);
  }
  return calls;
}

// Only the records whose call is one of `names`, in order.
inline std::vector<std::string> calls_named(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const platform::call_record& r : platform::call_log_snapshot()) {
    if (r.channel != "engine") continue;
    for (const std::string& n : names)
      if (r.call == n) out.push_back(r.args.empty() ? r.call : r.call + " " + r.args);
  }
  return out;
}

inline bool has_call(const std::string& call) {
  for (const platform::call_record& r : platform::call_log_snapshot())
    if (r.channel == "engine" && r.call == call) return true;
  return false;
}

inline std::string step(const char* name, float dt) { return std::string(name) + " " + stub_arg(dt); }

// An interface of a given type and nothing else.
class typed_interface : public generic_interface {
 public:
  explicit typed_interface(uint32_t type) : type_id(type) {}
  uint32_t get_class_hash() const override { return mash_name_hash("game_test_interface"); }
  uint32_t get_size() const override { return sizeof(typed_interface); }
  const char* get_name() const override { return "game_test"; }
  uint32_t get_type_id() const override { return type_id; }
  uint32_t get_owner_level() const override { return 2; }
  uint32_t type_id;
};

// Gives the entity an interface of that type.
inline void give_interface(entity_base* e, uint32_t type) {
  static uint32_t pending_type = 0;
  pending_type = type;
  interface_table_get_or_create(e, type, [] { return static_cast<generic_interface*>(new typed_interface(pending_type)); });
}

// What every app test stands on: the driven game clock, the entity handle
// table, pack mode off, the frame trace on and the call log cleared. The app
// is made by make_app(); whatever app is left is deleted after the test.
class app_environment_fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::game_clock_set_driven(true, 1000000000);
    entity_handle_table_init();
    pack_mode = false;
    platform::call_log_clear();
    // The front end holds the world load until start and "new game" are
    // pressed; these tests pass it as the headless run does.
    demo_front_end_drive_enable(true);
  }
  void TearDown() override {
    demo_front_end_drive_enable(false);
    app_test_stop();
    entity_handle_table_free();
    platform::game_clock_set_driven(false);
  }
  void make_app() {
    app_test_start();
    ASSERT_NE(g_app, nullptr);
  }
  // One application tick after `ms` of game time.
  void tick(double ms) {
    platform::game_clock_advance_ms(ms);
    g_app->tick();
  }

 private:
  frame_trace_scope frame_trace_;
};

// An app built on the driven clock, its call log cleared; torn down after.
class app_fixture : public app_environment_fixture {
 protected:
  void SetUp() override {
    app_environment_fixture::SetUp();
    make_app();
    ASSERT_NE(g_game, nullptr);
    platform::call_log_clear();
  }
};

// The boot driven frame by frame on the driven clock, through the front end
// into play: a frame pump of 1/30 s, menu buttons pressed for one frame and
// released for the next, the front end's state read back, and a trace of
// what changed: a line "<frame>: <flow state> <visible screen> menu <state>"
// whenever one of them changes, and the UI sounds and the front end's
// steps recorded in the frame, each as "<frame>: <record>".
class boot_driver {
 public:
  static constexpr double frame_ms = 1000.0 / 30.0;

  // With `menu_buttons` the driver holds the menu buttons itself; without,
  // the buttons read the devices (a test drives the stand-ins).
  explicit boot_driver(bool menu_buttons = true) {
    self() = this;
    ui_set_button_reader(menu_buttons ? [](int index) { return (self()->held_ >> index & 1u) != 0; }
                                      : static_cast<ui_button_reader>(nullptr));
  }
  ~boot_driver() {
    ui_set_button_reader(nullptr);
    self() = nullptr;
  }
  boot_driver(const boot_driver&) = delete;
  boot_driver& operator=(const boot_driver&) = delete;

  // One game tick after 1/30 s.
  void pump(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      platform::game_clock_advance_ms(frame_ms);
      g_app->tick();
      ++frame_;
      record();
    }
  }
  // The menu button (ui_buttons.h index) held for one frame, released for one.
  void press(int button) {
    held_ |= 1u << button;
    pump();
    held_ &= ~(1u << button);
    pump();
  }
  // The pause control pressed as a player does, on the keyboard (escape
  // held for one frame, released for the next).
  void open_pause() {
    dinput8_control_set_key(DIK_ESCAPE, true);
    pump();
    dinput8_control_set_key(DIK_ESCAPE, false);
    pump();
  }
  // The storage watchdog: pumps while a save, load or scan request of the
  // game's storage is pending; false when one still is after `limit`
  // frames (the storage itself has no time-out).
  bool pump_until_storage_idle(int limit) {
    for (int i = 0; i < limit; ++i) {
      if (!storage_request_is_pending(g_game->storage)) return true;
      pump();
    }
    return !storage_request_is_pending(g_game->storage);
  }
  // Pumps until the flow reaches the state; false after `limit` frames.
  bool pump_until_state(int32_t state, int limit) {
    for (int i = 0; i < limit; ++i) {
      if (game_flow_current_state(g_game) == state) return true;
      pump();
    }
    return game_flow_current_state(g_game) == state;
  }

  static const char* visible_screen() {
    UIFrontEnd* root = fe_ui_root();
    if (root == nullptr) return "none";
    if (root->legal_screen != nullptr && root->legal_screen->IsVisible()) return "legal";
    if (root->start_screen != nullptr && root->start_screen->IsVisible()) return "start";
    if (root->main_menu != nullptr && root->main_menu->IsVisible()) return "menu";
    return "none";
  }
  static int32_t menu_state() {
    UIFrontEnd* root = fe_ui_root();
    return root != nullptr && root->main_menu != nullptr ? root->main_menu->state : -2;
  }
  // The pause menu opened as the pause button opens it, then one frame: the
  // book brings the zoom map up over the city. Closing takes it down.
  void open_pause_menu() {
    if (UIFrontEnd* root = fe_ui_root(); root != nullptr && root->scrapbook != nullptr) root->scrapbook->Open(0);
    pump();
  }
  void close_pause_menu() {
    if (UIFrontEnd* root = fe_ui_root(); root != nullptr && root->scrapbook != nullptr) root->scrapbook->Close();
    pump();
  }
  static UIMainMenu* menu() {
    UIFrontEnd* root = fe_ui_root();
    return root != nullptr ? root->main_menu : nullptr;
  }

  // The pause menu, its options page and the page's save and load panel
  // (null without a UI root or before they exist).
  static IGO3DScrapbook* book() {
    UIFrontEnd* root = fe_ui_root();
    return root != nullptr ? root->scrapbook : nullptr;
  }
  static IGO3DScrapbook_Options* options_page() {
    IGO3DScrapbook* b = book();
    return b != nullptr && b->stations.size() > 2 ? dynamic_cast<IGO3DScrapbook_Options*>(b->stations[2]) : nullptr;
  }
  static IGO3DScrapbook_Options_SaveLoadSubPanel* save_panel() {
    IGO3DScrapbook_Options* page = options_page();
    return page != nullptr ? page->save_load : nullptr;
  }
  // While the pause menu is open: " book <page>", and while the save and
  // load panel shows " <save|load> row <row> state <state>"; empty when
  // the menu is closed.
  static std::string pause_state() {
    IGO3DScrapbook* b = book();
    if (b == nullptr || !b->IsOpen()) return "";
    std::string out = " book " + std::to_string(b->current_station);
    IGO3DScrapbook_Options_SaveLoadSubPanel* panel = save_panel();
    if (panel != nullptr && panel->IsVisible())
      out += std::string(panel->load_mode ? " load" : " save") + " row " + std::to_string(panel->selected_row) +
             " state " + std::to_string(panel->state);
    return out;
  }

  // Whether the last presented frame drew in a scene of that name.
  static bool drew_scene(const char* name) {
    const std::string tag = std::string("[") + name + "]";
    for (const std::string& call : ngl_call_names(ngl_last_frame()))
      if (call.find(tag) != std::string::npos) return true;
    return false;
  }

  std::vector<std::string> trace;
  int frame() const { return frame_; }

 private:
  static boot_driver*& self() {
    static boot_driver* d = nullptr;
    return d;
  }
  void record() {
    const std::string at = std::to_string(game_flow_current_state(g_game)) + " " + visible_screen() + " menu " +
                           std::to_string(menu_state()) + pause_state();
    if (at != last_) trace.push_back(std::to_string(frame_) + ": " + at);
    last_ = at;
    for (const platform::call_record& r : platform::call_log_snapshot()) {
      if (r.channel != "engine") continue;
      if (r.call == "ui_sound" || r.call == "UIFrontEnd::CreateScreens" || r.call == "UIFrontEnd::DestroyScreens" ||
          r.call == "FEManager::StartFrontEnd" || r.call == "FEManager::front_end_ended" ||
          r.call == "IGO3DScrapbook::open" || r.call == "IGO3DScrapbook::Close")
        trace.push_back(std::to_string(frame_) + ": " + (r.args.empty() ? r.call : r.call + " " + r.args));
    }
    platform::call_log_clear();
  }

  uint32_t held_ = 0;
  int frame_ = 0;
  std::string last_;
};

}  // namespace game_test
