#include "hwospc/input/input_game_services.h"

namespace {

bool answer_no() { return false; }
float no_time() { return 0.0f; }
HWND no_window() { return nullptr; }
void nothing() {}

const input_game_services g_defaults = {
    .game_exists = answer_no,
    .frame_seconds = no_time,
    .tick_seconds = no_time,
    .game_paused = answer_no,
    .main_window = no_window,
    .front_end_running = answer_no,
    .hero_holds_entity = answer_no,
    .ui_exists = answer_no,
    .scrapbook_open = answer_no,
    .conversation_menu_active = answer_no,
    .objective_text_idle = answer_no,
    .pauseless_dialog_active = answer_no,
    .return_acts_as_jump = answer_no,
    .refresh_controller_widgets = nothing,
    .set_default_control_bindings = nothing,
};

input_game_services g_services = g_defaults;

template <typename F>
void keep_or_default(F& entry, F fallback) {
  if (entry == nullptr) entry = fallback;
}

}  // namespace

const input_game_services& input_game() { return g_services; }

void input_game_install(const input_game_services* services) {
  if (services == nullptr) {
    g_services = g_defaults;
    return;
  }
  input_game_services s = *services;
  keep_or_default(s.game_exists, g_defaults.game_exists);
  keep_or_default(s.frame_seconds, g_defaults.frame_seconds);
  keep_or_default(s.tick_seconds, g_defaults.tick_seconds);
  keep_or_default(s.game_paused, g_defaults.game_paused);
  keep_or_default(s.main_window, g_defaults.main_window);
  keep_or_default(s.front_end_running, g_defaults.front_end_running);
  keep_or_default(s.hero_holds_entity, g_defaults.hero_holds_entity);
  keep_or_default(s.ui_exists, g_defaults.ui_exists);
  keep_or_default(s.scrapbook_open, g_defaults.scrapbook_open);
  keep_or_default(s.conversation_menu_active, g_defaults.conversation_menu_active);
  keep_or_default(s.objective_text_idle, g_defaults.objective_text_idle);
  keep_or_default(s.pauseless_dialog_active, g_defaults.pauseless_dialog_active);
  keep_or_default(s.return_acts_as_jump, g_defaults.return_acts_as_jump);
  keep_or_default(s.refresh_controller_widgets, g_defaults.refresh_controller_widgets);
  keep_or_default(s.set_default_control_bindings, g_defaults.set_default_control_bindings);
  g_services = s;
}

const input_game_services& input_game_defaults() { return g_defaults; }
