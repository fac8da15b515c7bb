/*
 * Fills the table the front end calls while no game has installed its own: a constant-evaluated
 * lambda takes the filler from answering_nothing and swaps the request entries for ones that log a
 * stub record with their argument as text.
 */
#include "ui/front_end/front_end_links.h"

#include <string>

#include "core/base/stub_log.h"

namespace {

constexpr ui_front_end_services defaults = [] {
  ui_front_end_services s = answering_nothing<ui_front_end_services>();
  s.clear_storage_changed = [] { stub_call("storage::set_changed", "0"); };
  s.request_scan = [] { stub_call("save_slots::request_scan"); };
  s.request_load = [](uint32_t slot) { stub_call("save_slots::request_load", std::to_string(slot)); };
  s.request_save = [](uint32_t slot) { stub_call("save_slots::request_save", std::to_string(slot)); };
  s.time_dilation_reset = [] { stub_call("game_time_dilation_reset"); };
  s.play_movie = [](const char* name) { stub_call("game::play_movie", name); };
  s.bind_player_controls = [](int32_t device) { stub_call("game::bind_player_controls", std::to_string(device)); };
  s.quit = [] { stub_call("platform_shutdown"); };
  s.set_autosave_enabled = [](bool on) { stub_call("save_slot_manager::set_autosave_enabled", on ? "1" : "0"); };
  s.set_camera_inverted = [](bool on) { stub_call("camera_invert", on ? "1" : "0"); };
  return s;
}();

}  // namespace

// constinit puts the defaults in place before dynamic initialisation, so other files' start-up
// code can already call through the table.
constinit service_table<ui_front_end_services> ui_front_end_links{defaults};
