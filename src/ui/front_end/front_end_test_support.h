#pragma once
// Shared by the front-end tests: a front-end manager with its UI root and
// screens, the game table of texts, save slots and a profile a test sets,
// menu buttons a test holds, and the front end's recorded calls.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/call_log.h"
#include "core/saves/calendar_time.h"
#include "fixtures/game_data/lang_writer.h"
#include "hwospc/input/input_test_support.h"
#include "resources/text/global_text_table.h"
#include "resources/text/language.h"
#include "resources/text/localized_string_table.h"
#include "twl/twl_control.h"
#include "ui/front_end/ui_main_menu.h"
#include "ui/front_end/ui_screens.h"
#include "ui/input/ui_buttons.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/root/ui_game_links.h"

namespace front_end_test {

// What the fake game answers.
struct fake_game {
  bool slot_manager = true;
  bool changed = false;
  bool slots_known = true;
  int32_t slot_state[4] = {0, 0, 0, 0};
  bool has_time[4] = {false, false, false, false};
  calendar_time time[4] = {};
  bool pending = false;
  bool progress = true;
  uint32_t held_buttons = 0;  // bits of ui_buttons.h

  static fake_game& now() {
    static fake_game g;
    return g;
  }
};

inline ui_game_services fake_services() {
  ui_game_services s = ui_game_links();
  s.slot_manager_present = [] { return fake_game::now().slot_manager; };
  s.storage_changed = [] { return fake_game::now().changed; };
  s.clear_storage_changed = [] { fake_game::now().changed = false; };
  s.slots_known = [] { return fake_game::now().slots_known; };
  s.slot_state = [](uint32_t slot) { return slot < 4 ? fake_game::now().slot_state[slot] : 0; };
  s.slot_time = [](uint32_t slot, calendar_time* out) {
    if (slot >= 4 || !fake_game::now().has_time[slot]) return false;
    *out = fake_game::now().time[slot];
    return true;
  };
  s.storage_pending = [] { return fake_game::now().pending; };
  s.profile_has_progress = [] { return fake_game::now().progress; };
  return s;
}

// The keyboard-and-mouse device as the input tests fake it (slot 0).
struct fake_keyboard : fake_device {
  fake_keyboard() : fake_device(0) {}
  bool is_keyboard() override { return true; }
};

// The game's table of texts ("T<n>", the formats), held as the global texts
// while it lives.
struct game_texts {
  explicit game_texts(lang_writer w = game_writer()) : bytes(w.finish()) {
    table = localized_string_table_fixup(bytes.data(), static_cast<uint32_t>(bytes.size()));
    global_text_table_set(table);
  }
  ~game_texts() {
    global_text_table_set(nullptr);
    if (table != nullptr) table->release_members();
  }
  game_texts(const game_texts&) = delete;
  game_texts& operator=(const game_texts&) = delete;
  static lang_writer game_writer() {
    lang_writer w;
    w.set_game_texts();
    return w;
  }
  std::vector<uint8_t> bytes;
  localized_string_table* table = nullptr;
};

// The engine channel's records whose call is `name`, as their arguments.
inline std::vector<std::string> recorded(const char* name) {
  std::vector<std::string> out;
  for (const platform::call_record& r : platform::call_log_snapshot())
    if (r.channel == "engine" && r.call == name) out.push_back(r.args);
  return out;
}

class front_end_fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_game::now() = fake_game();
    twl_control_set_language("en");
    language_index_reset();
    texts = std::make_unique<game_texts>();
    ASSERT_NE(texts->table, nullptr);
    ui_set_button_reader([](int index) { return (fake_game::now().held_buttons >> index & 1u) != 0; });
    g_fe_manager = new FEManager;
    g_fe_manager->CreateFrontEnd();
    ASSERT_NE(g_fe_manager->ui, nullptr);
    root = g_fe_manager->ui;
    platform::call_log_clear();
  }
  void TearDown() override {
    delete g_fe_manager;
    g_fe_manager = nullptr;
    ui_set_button_reader(nullptr);
    texts.reset();
    UIStartScreen::attract_toggle = false;
    language_index_reset();
  }
  // The front end entered: the active flag and the three screens.
  void start() {
    g_fe_manager->StartFrontEnd();
    ASSERT_NE(root->main_menu, nullptr);
  }
  // One front-end frame in the mode.
  void frame(uint32_t mode, float dt = 1.0f / 30.0f) { g_fe_manager->UpdateFrontEnd(dt, mode); }
  // The button held for one frame and released for one.
  void press(int button, uint32_t mode = 3) {
    fake_game::now().held_buttons |= 1u << button;
    frame(mode);
    fake_game::now().held_buttons &= ~(1u << button);
    frame(mode);
  }

  scoped_install<ui_game_services> links{ui_game_links, fake_services()};
  std::unique_ptr<game_texts> texts;
  UIFrontEnd* root = nullptr;
};

}  // namespace front_end_test
