/*
 * Fills road_world at compile time, so it can answer before any install, with sidewalk_no_region
 * for any loaded slot asked about.
 */
#include "ai/traffic/road/road_world_services.h"

#include "ai/civilian/sidewalk/sidewalk_link.h"

namespace {

constexpr road_world_services no_world = [] {
  road_world_services s = answering_nothing<road_world_services>();
  s.loaded_region = [](uint32_t) -> uint32_t { return sidewalk_no_region; };
  return s;
}();

}  // namespace

constinit service_table<road_world_services> road_world{no_world};
