#pragma once
// What the dialog tests share: the record loader of the UI's record tests
// and the game services recorded.

#include <cstdint>
#include <vector>

#include "core/base/service_table.h"
#include "entity/model/services/game_state.h"
#include "ui/root/ui_game_links.h"
#include "ui/widgets/record_test_support.h"

// The game as the dialogs see it, one per test (its pause flag is the
// record's).
struct dialog_game {
  int pauses = 0;
  int unpauses = 0;
  int frozen = 0;  // freezes taken less freezes released
  int controls_off = 0;  // conversation holds less releases
  std::vector<uint32_t> hero_events;

  static dialog_game& now() {
    static dialog_game g;
    return g;
  }
};

inline ui_game_services dialog_game_services() {
  ui_game_services s = ui_game_links();
  s.pause = [] {
    ++dialog_game::now().pauses;
    g_game_state.paused = true;
  };
  s.unpause = [] {
    ++dialog_game::now().unpauses;
    g_game_state.paused = false;
  };
  s.set_hero_frozen = [](bool f) { dialog_game::now().frozen += f ? 1 : -1; };
  s.raise_hero_event = [](uint32_t id) { dialog_game::now().hero_events.push_back(id); };
  s.hero_conversation_mode = [](bool on) { dialog_game::now().controls_off += on ? 1 : -1; };
  return s;
}

inline game_state_record dialog_game_unpaused() {
  game_state_record s = g_game_state;
  s.paused = false;
  return s;
}

// Installs the recorded game for the life of a test.
struct dialog_game_scope {
  dialog_game_scope() { dialog_game::now() = dialog_game(); }
  scoped_install<ui_game_services> install{ui_game_links, dialog_game_services()};
  scoped_game_state context{dialog_game_unpaused()};
};
