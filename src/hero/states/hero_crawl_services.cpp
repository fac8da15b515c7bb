/*
 * Fills the crawl's service table at compile time: only the floor distance gets an implementation
 * here, a floor probe that gives -1 without a hero.
 */
#include "hero/states/hero_crawl_services.h"

#include "anim/als/als_computed_variables.h"
#include "entity/actor/actor.h"

namespace {

float floor_distance(actor* hero) { return hero != nullptr ? als::als_probe_floor(hero, true, true) : -1.0f; }

constexpr hero_crawl_services defaults = [] {
  hero_crawl_services s = answering_nothing<hero_crawl_services>();
  s.floor_distance = floor_distance;
  return s;
}();

}  // namespace

constinit service_table<hero_crawl_services> hero_crawl{defaults};
