/*
 * Builds the default answers for the AI's questions about the hero, replacing the empty answer in
 * three strength test lookups where zero would be a real result.
 */
#include "ai/framework/combat/combat_hero_services.h"

#include "ai/combat/moves/strength_test_start.h"

namespace {

constexpr combat_hero_services defaults = [] {
  combat_hero_services s = answering_nothing<combat_hero_services>();
  // Kind 0 is a real kind, so an unknown name must give the not-found value.
  s.kind_index = [](uint32_t) { return strength_test_kind_not_found; };
  s.button_index = [](uint32_t) { return strength_test_button_not_found; };
  // Zero would read as two inputs with no time between them.
  s.response_time = [](void*) { return -1.0f; };
  return s;
}();

}  // namespace

constinit service_table<combat_hero_services> combat_hero{defaults};
// Only tests watch; in play nothing does.
const service_default_declared als_inode_watch_requests{combat_hero, "state_requested", "only tests watch"};
const service_default_declared als_inode_watch_floats{combat_hero, "float_written", "only tests watch"};
const service_default_declared als_inode_watch_vectors{combat_hero, "vector_written", "only tests watch"};
