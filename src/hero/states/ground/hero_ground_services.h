#pragma once
// The requests the hero's ground states (standing and the running grind)
// check every frame, in the order the frame asks them, and what they ask of
// the AI core. Everything else they ask of the player interface, and every
// record they hand on, they ask of the interface directly.
//
// Each default is the interface's own operation where it exists; where the
// operation or its record is not built yet the default answers false (or
// nothing) and names the area that completes it, so the states already ask
// in the right place with the right arguments. Tests install answers of
// their own (service_table's scoped_install) to drive a state's request
// order.

#include <cstdint>

#include "core/base/service_table.h"

class quellan_dvx_player_interface;
struct ai_core;

struct hero_ground_services {
  using pi_t = quellan_dvx_player_interface;

  // ---- requests ----
  // The strength test's request record in the hero interface.
  bool (*has_strength_test_request)(pi_t& pi);
  bool (*strength_test_request_is_named)(pi_t& pi);
  // The hero interface's dodge request (wants_dodge).
  bool (*is_dodge_requested)(pi_t& pi, float dt);

  // ---- the AI core ----
  // Empties the core's pending buffer; the core keeps none, so the default
  // does nothing.
  void (*clear_pending_buffer)(ai_core* core);
};
extern service_table<hero_ground_services> hero_ground;
