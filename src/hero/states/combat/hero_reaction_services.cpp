/*
 * Builds the default table of reaction services as a compile-time constant and starts the shared
 * hero_reaction table with it. Swing control and crawl attach pass through to the player
 * interface; the other three entries do nothing or answer false.
 */
#include "hero/states/combat/hero_reaction_services.h"

#include "hero/player/quellan_dvx_player_interface.h"

namespace {

using pi_t = quellan_dvx_player_interface;

void note_hit_by(pi_t&, entity_handle, int32_t, int32_t) {}
void start_heavy_hit_timer(pi_t&, bool) {}
void unsuppress_swing_control(pi_t& pi) { pi.unsuppress_swing_control(); }
bool wall_zip_pending(pi_t&) { return false; }
// The interface does not read the leading word.
bool try_attach_crawl(pi_t& pi, float, bool force, bool allow_sphere, bool large_range) {
  return pi.try_attach_crawl(0, nullptr, force, allow_sphere, large_range);
}

constexpr hero_reaction_services defaults = [] {
  hero_reaction_services s{};
  s.note_hit_by = note_hit_by;
  s.start_heavy_hit_timer = start_heavy_hit_timer;
  s.unsuppress_swing_control = unsuppress_swing_control;
  s.wall_zip_pending = wall_zip_pending;
  s.try_attach_crawl = try_attach_crawl;
  return s;
}();

}  // namespace

// Constant initialization has the table filled before any dynamic initializer can run.
constinit service_table<hero_reaction_services> hero_reaction{defaults};
