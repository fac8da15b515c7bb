#include "hwospc/input/input_game_services.h"

namespace {

bool answer_no() { return false; }
float no_time() { return 0.0f; }
HWND no_window() { return nullptr; }
void nothing() {}

constexpr input_game_services defaults = {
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

}  // namespace

constinit service_table<input_game_services> input_game{defaults};
