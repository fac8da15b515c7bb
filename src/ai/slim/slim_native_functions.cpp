#include "ai/slim/slim_native_functions.h"

#include <atomic>

#include "core/debug/debug.h"

namespace slim {

namespace {

// Machines run these every frame: say once per function that it does
// nothing yet, not once per call.
void report_not_built(std::atomic<bool>& reported, const char* name) {
  if (!reported.exchange(true)) debug_printf("slim: native function '%s' is not built yet\n", name);
}

}  // namespace

namespace slim_commands {

void command_clear_attack_queue(slim_generic_controller*, float, uint32_t) {
  static std::atomic<bool> reported{false};
  report_not_built(reported, "slim::slim_commands::command_clear_attack_queue");
}

// A debugging aid whose output the game never kept.
void command_print_location(slim_generic_controller*, float, uint32_t) {}

void command_print_distance_from_hero(slim_generic_controller*, float, uint32_t) {}

void command_set_vehicle_type(slim_generic_controller*, float, uint32_t) {
  static std::atomic<bool> reported{false};
  report_not_built(reported, "slim::slim_commands::command_set_vehicle_type");
}

void command_stop_movement(slim_generic_controller*, float, uint32_t) {
  static std::atomic<bool> reported{false};
  report_not_built(reported, "slim::slim_commands::command_stop_movement");
}

void command_test_sphere_query(slim_generic_controller*, float, uint32_t) {
  static std::atomic<bool> reported{false};
  report_not_built(reported, "slim::slim_commands::command_test_sphere_query");
}

}  // namespace slim_commands

namespace slim_senses {

bool has_valid_car_seat(slim_generic_controller*, float) {
  static std::atomic<bool> reported{false};
  report_not_built(reported, "slim::slim_senses::has_valid_car_seat");
  return false;
}

bool hostage_being_web_saved(slim_generic_controller*, float) {
  static std::atomic<bool> reported{false};
  report_not_built(reported, "slim::slim_senses::hostage_being_web_saved");
  return false;
}

bool in_slim_enabled_asg_state(slim_generic_controller*, float) {
  static std::atomic<bool> reported{false};
  report_not_built(reported, "slim::slim_senses::in_slim_enabled_asg_state");
  return false;
}

bool right_car_seat(slim_generic_controller*, float) {
  static std::atomic<bool> reported{false};
  report_not_built(reported, "slim::slim_senses::right_car_seat");
  return false;
}

bool sense_always_true(slim_generic_controller*, float) { return true; }

bool sense_always_false(slim_generic_controller*, float) { return false; }

}  // namespace slim_senses

}  // namespace slim
