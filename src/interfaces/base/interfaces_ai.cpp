#include "interfaces/base/interfaces_ai.h"

#include "core/base/stub_log.h"

namespace {

// Without the AI (tests, tools) nobody is puppet-controlled and no entity is
// a combat target; the AI's registration installs its answers.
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
  return s;
}();

}  // namespace

constinit service_table<interfaces_ai_services> interfaces_ai{ai_defaults};
