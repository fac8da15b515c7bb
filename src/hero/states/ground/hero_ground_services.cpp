#include "hero/states/ground/hero_ground_services.h"

#include "hero/player/quellan_dvx_player_interface.h"

namespace {

using pi_t = quellan_dvx_player_interface;

bool strength_test_request(pi_t& pi) { return pi.is_strength_test_active(); }
bool strength_test_named(pi_t& pi) { return pi.is_strength_test_named(); }
bool dodge(pi_t& pi, float dt) { return pi.wants_dodge(dt); }

constexpr hero_ground_services defaults = [] {
  hero_ground_services s = answering_nothing<hero_ground_services>();
  s.has_strength_test_request = strength_test_request;
  s.strength_test_request_is_named = strength_test_named;
  s.is_dodge_requested = dodge;
  return s;
}();

}  // namespace

constinit service_table<hero_ground_services> hero_ground{defaults};

// The requests are the hero interface's own records.
const service_default_declared ground_strength_test_declared{hero_ground, "has_strength_test_request",
                                                             "the hero interface's own strength-test record"};
const service_default_declared ground_strength_test_named_declared{hero_ground, "strength_test_request_is_named",
                                                                   "the hero interface's own strength-test record"};
const service_default_declared ground_dodge_declared{hero_ground, "is_dodge_requested",
                                                     "the hero interface's own dodge request"};
// The AI core holds no buffer of pending input or messages (its pending
// words are the base-machine switch and the sound, which a landing leaves
// alone), so there is nothing to empty.
const service_default_declared ground_pending_buffer_declared{hero_ground, "clear_pending_buffer",
                                                              "what the AI core's pending buffer holds is not known"};
