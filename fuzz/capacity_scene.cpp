// The capacity scene's file: the input is "capacity_scene.txt" as a data
// folder holds it, read by the headless run's load. A scene it takes asks
// only for fills in their ranges, each with the name it needs; a file it
// refuses leaves no scene active.
#include <cstdint>
#include <string>

#include "app/demo/drives/capacity_scene.h"
#include "ui/trackers/entity_tracker.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz_write_file("capacity_scene.txt", data, size);
  capacity_scene_plan plan;
  const bool parsed = capacity_scene_parse(std::string(reinterpret_cast<const char*>(data), size), plan);
  if (parsed) {
    if (plan.traffic && !(plan.traffic_density >= 0.0f && plan.traffic_density <= 1.0f)) __builtin_trap();
    if ((plan.effect_instances != 0) == plan.effect_name.empty()) __builtin_trap();
    if ((plan.props != 0) == plan.prop_prefix.empty() || plan.props > 999) __builtin_trap();
    if (plan.prop_trackers > entity_tracker_table::capacity) __builtin_trap();
  } else if (plan.traffic || plan.effect_instances != 0 || plan.props != 0 || plan.prop_trackers != 0) {
    __builtin_trap();
  }
  if (capacity_scene_load(path) != parsed) __builtin_trap();
  capacity_scene_clear();
  return 0;
}
