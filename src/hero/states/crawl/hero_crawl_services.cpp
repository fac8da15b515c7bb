/*
 * Builds the crawl's default service table at compile time: answering_nothing fills it first, then
 * four entries get working operations, so whatever is not assigned here keeps the empty answer.
 */
#include "hero/states/crawl/hero_crawl_services.h"

#include "anim/als/als_computed_variables.h"
#include "anim/mocomp/movement/crawl_transition_target.h"
#include "entity/actor/actor.h"
#include "hero/player/quellan_dvx_player_interface.h"

namespace {

float floor_distance(actor* hero) { return hero != nullptr ? als::als_probe_floor(hero, true, true) : -1.0f; }

constexpr hero_crawl_services defaults = [] {
  hero_crawl_services s = answering_nothing<hero_crawl_services>();
  s.is_fall_requested = [](quellan_dvx_player_interface& pi) { return pi.is_surface_lost(); };
  s.floor_distance = floor_distance;
  s.find_transition_target = crawl_transition_mocomp_find_target;
  s.has_transition_target = [](actor* hero) { return crawl_transition_mocomp_has_target(hero); };
  return s;
}();

}  // namespace

// Being constinit, the table already holds its defaults before any dynamic initialiser runs.
constinit service_table<hero_crawl_services> hero_crawl{defaults};
