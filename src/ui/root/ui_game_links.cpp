#include "ui/root/ui_game_links.h"

#include "core/base/stub_log.h"

namespace {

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
