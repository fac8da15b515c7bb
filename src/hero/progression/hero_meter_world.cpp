/*
 * Builds the default services at compile time and puts them in the table that callers go through.
 */
#include "hero/progression/hero_meter_world.h"

#include <string>

#include "core/base/stub_log.h"

namespace {

constexpr hero_meter_world_services defaults = [] {
  hero_meter_world_services s = answering_nothing<hero_meter_world_services>();
  s.set_game_time_scale = [](float scale) { stub_call("game_clock::set_time_scale", std::to_string(scale)); };
  s.summon_manager_exists = [] {
    frame_trace("summon_manager::exists");
    return false;
  };
  return s;
}();

}  // namespace

// Constant initialisation makes the defaults usable from any static initialiser.
constinit service_table<hero_meter_world_services> hero_meter_world{defaults};
