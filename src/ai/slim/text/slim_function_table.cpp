#include <iterator>

#include "ai/slim/slim_native_functions.h"
#include "ai/slim/text/slim_constant_table.h"

namespace {

using namespace slim;

void* address_of(slim_command_function f) { return reinterpret_cast<void*>(f); }
void* address_of(slim_sense_function f) { return reinterpret_cast<void*>(f); }

const slim_function_row function_rows[] = {
    {"slim::slim_commands::command_clear_attack_queue", 0, address_of(&slim_commands::command_clear_attack_queue)},
    {"slim::slim_commands::command_print_location", 0, address_of(&slim_commands::command_print_location)},
    {"slim::slim_commands::command_print_distance_from_hero", 0,
     address_of(&slim_commands::command_print_distance_from_hero)},
    {"slim::slim_commands::command_set_vehicle_type", 0, address_of(&slim_commands::command_set_vehicle_type)},
    {"slim::slim_commands::command_stop_movement", 0, address_of(&slim_commands::command_stop_movement)},
    {"slim::slim_commands::command_test_sphere_query", 0, address_of(&slim_commands::command_test_sphere_query)},
    {"slim::slim_senses::has_valid_car_seat", 1, address_of(&slim_senses::has_valid_car_seat)},
    {"slim::slim_senses::hostage_being_web_saved", 1, address_of(&slim_senses::hostage_being_web_saved)},
    {"slim::slim_senses::in_slim_enabled_asg_state", 1, address_of(&slim_senses::in_slim_enabled_asg_state)},
    {"slim::slim_senses::right_car_seat", 1, address_of(&slim_senses::right_car_seat)},
    {"slim::slim_senses::sense_always_true", 1, address_of(&slim_senses::sense_always_true)},
    {"slim::slim_senses::sense_always_false", 1, address_of(&slim_senses::sense_always_false)},
};
static_assert(std::size(function_rows) == slim_function_count);

}  // namespace

slim_table<slim_function_row> slim_function_table() { return {function_rows, std::size(function_rows)}; }
