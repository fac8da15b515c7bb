#include "interfaces/base/interfaces_ai.h"

#include "core/base/stub_log.h"

namespace {

// Without the AI (tests, tools) nobody is puppet-controlled, no entity is
// a combat target, nobody dodges or blocks and a death tells no AI; the AI's
// registration installs its answers.
constexpr interfaces_ai_services ai_defaults = [] {
  interfaces_ai_services s = answering_nothing<interfaces_ai_services>();
  s.puppet_control_allowed = [](entity_base*) {
    stub_call("player_interface::puppet_control_allowed");
    return false;
  };
  s.in_combat_targets = [](entity_base*, entity_handle) {
    stub_call("player_interface::in_combat_targets");
    return false;
  };
  s.ai_notify_hit = [](entity_base*, const damage_info&) { stub_call("damage_interface::ai_notify_hit"); };
  s.ai_release_held_item = [](entity_base*) { stub_call("damage_interface::ai_release_held_item"); };
  s.ai_play_voice_line = [](entity_base*, uint32_t) { stub_call("damage_interface::ai_play_voice_line"); };
  s.ai_flag_set = [](entity_base*, uint32_t) { return false; };
  s.ai_animation_in_state = [](entity_base*, uint32_t) { return false; };
  return s;
}();

}  // namespace

constinit service_table<interfaces_ai_services> interfaces_ai{ai_defaults};
// Nothing in the game keeps what these answer: their defaults are its answer.
// A death tells the owner's AI core of the hit; which operation of the core
// that is, and what it changes, is not known. Its modules hear the death
// through the DESTROYED event raised here. The core keeps no mode word that
// lets a knockdown sphere pass.
const service_default_declared damage_ai_notify_hit{interfaces_ai, "ai_notify_hit",
                                                    "the AI core's operation told of a hit is not known"};
const service_default_declared damage_ai_ignores_knockdown{interfaces_ai, "ai_ignores_knockdown",
                                                           "the AI core keeps no mode word"};
