// The native functions behaviour texts can name as a command's or a
// sense's body ("slim::slim_senses::sense_always_true"). Each receives the
// controller it runs for and the frame time; commands also the phase.
#pragma once

#include <cstdint>

namespace slim {

class slim_generic_controller;

using slim_command_function = void (*)(slim_generic_controller* controller, float dt, uint32_t phase);
using slim_sense_function = bool (*)(slim_generic_controller* controller, float dt);

namespace slim_commands {
// Each does nothing without the owner, node or target it acts on.
void command_clear_attack_queue(slim_generic_controller* controller, float dt, uint32_t phase);
void command_print_location(slim_generic_controller* controller, float dt, uint32_t phase);
void command_print_distance_from_hero(slim_generic_controller* controller, float dt, uint32_t phase);
void command_set_vehicle_type(slim_generic_controller* controller, float dt, uint32_t phase);
void command_stop_movement(slim_generic_controller* controller, float dt, uint32_t phase);
void command_test_sphere_query(slim_generic_controller* controller, float dt, uint32_t phase);
}  // namespace slim_commands

namespace slim_senses {
// Each answers false without the owner, node or target it reads.
bool has_valid_car_seat(slim_generic_controller* controller, float dt);
bool hostage_being_web_saved(slim_generic_controller* controller, float dt);
bool in_slim_enabled_asg_state(slim_generic_controller* controller, float dt);
bool right_car_seat(slim_generic_controller* controller, float dt);
bool sense_always_true(slim_generic_controller* controller, float dt);
bool sense_always_false(slim_generic_controller* controller, float dt);
}  // namespace slim_senses

}  // namespace slim
