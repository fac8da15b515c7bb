#include "ui/root/ui_game_links.h"

#include <string>

#include "audio/game_sound_objects.h"
#include "core/base/stub_log.h"
#include "hwospc/input/devices/input_device.h"
#include "hwospc/input/input_mgr.h"
#include "ui/front_end/nav_button_widget.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"

namespace {

// The global sound object the UI posts its sounds on.
constexpr uint32_t ui_sound_object = 0x10000000u;

constexpr ui_game_services defaults = [] {
  ui_game_services s = answering_nothing<ui_game_services>();
  s.pause = [] { stub_call("game::pause"); };
  s.unpause = [] { stub_call("game::unpause"); };
  s.set_hero_frozen = [](bool freeze) { stub_call("game::set_hero_frozen", freeze ? "1" : "0"); };
  s.clear_hero_effects = [] { stub_call("ise_interface::kill_all_effects"); };
  s.hero_respawn_interface = [] { stub_call("player_interface::respawn"); };
  s.respawn_world_reset = [] { stub_call("ui_respawn_world_reset"); };
  s.hero_conversation_mode = [](bool on) { stub_call("game::set_hero_controls_enabled", on ? "0" : "1"); };
  s.save_current_slot = [] {
    stub_call("save_slot_manager::save_current");
    return false;
  };
  // The sound layer, the input devices and the UI root are below or beside
  // the zoom map: these defaults answer as the game does.
  s.post_sound = [](uint32_t name_hash) { sound_post_event(name_hash, ui_sound_object); };
  // The pad's slot, else the keyboard's, holds the keyboard and mouse.
  s.keyboard_and_mouse = [] {
    if (g_input_mgr == nullptr) return false;
    input_device* d = g_input_mgr->get_device(input_mgr::pad_device);
    if (d == nullptr) d = g_input_mgr->get_device(input_mgr::keyboard_device);
    return d != nullptr && d->is_keyboard();
  };
  s.clear_nav_bar = [] {
    UIFrontEnd* root = fe_ui_root();
    if (root == nullptr || root->nav_bar == nullptr) return;
    root->nav_bar->Clear();
    root->nav_bar->SetVisible(false);
  };
  // The front-end screens' storage, movie and settings requests.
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

constinit service_table<ui_game_services> ui_game_links{defaults};
// Nothing in the game keeps what these answer: their defaults are its answer.
const service_default_declared ui_game_links_hero_state_flags_declared{
    ui_game_links, "hero_state_flags", "hero states keep no flag word"};

// No combat state raises the pause block, so the pause and skills buttons
// are never held back by a fight.
const service_default_declared ui_game_combat_pause_declared{ui_game_links, "combat_pause_blocked",
                                                             "no combat state raises the pause block"};

const service_default_declared zoom_map_post_sound_declared{ui_game_links, "post_sound",
                                                            "the global sound object answers"};
const service_default_declared zoom_map_keyboard_declared{ui_game_links, "keyboard_and_mouse",
                                                          "the input devices answer"};
const service_default_declared zoom_map_nav_bar_declared{ui_game_links, "clear_nav_bar", "the UI root's bar answers"};
