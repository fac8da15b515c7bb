// The commands that take an AI actor into, around and out of a vehicle
// (choose a free seat, prepare the seat's enter or exit animation, put the
// actor in the car or take it out, record it as seated or unseated, announce
// that it leaves, keep the evil-car list) and the three carry senses.
//
// Every class acts for an actor's controller only: under a fight-director or
// vehicle controller the commands do nothing and the senses answer false.
// The vehicle is the entity of the command's target type and must be an
// actor. The seat records belong to the vehicle's occupant interface and are
// touched only under the seat lock; the locks nest in one order everywhere:
// seat lock, then the collision (world object) lock, then the owner's ALS
// lock, then the process-wide locks. A call that would take the seat lock
// while it already holds a later one is reported.
#pragma once

#include <cstdint>

#include "ai/slim/runtime/slim_machine.h"
#include "ai/slim/slim_option_vars.h"

namespace slim {

// "actual_car_seat", the owner's preferred seat, the two hidden-occupant
// integers and the master and slave ALS category parameters of the owner
// node.
inline constexpr uint32_t car_preferred_seat_key = 0x2D31EC41u;
inline constexpr uint32_t car_hidden_occupant_key = 0x37C2EE03u;
inline constexpr uint32_t car_hidden_occupant_key_2 = 0xF047ACC7u;
inline constexpr uint32_t als_master_category_key = 0xAE6D5529u;
inline constexpr uint32_t als_slave_category_key = 0xDA0B6138u;

// True when the calling thread may take the seat lock now: it holds none of
// the locks that rank after it (the collision lock, the ALS lock given, the
// process-wide locks). Otherwise the inversion is reported.
bool car_seat_lock_rank_ok(const void* als_lock);

class slim_find_optimal_car_seat_command : public slim_command {
 public:
  slim_find_optimal_car_seat_command(const mString& name, uint32_t phase_mask, uint32_t vehicle_type);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;
  uint32_t vehicle;
};

class slim_setup_car_info_command : public slim_command {
 public:
  slim_setup_car_info_command(const mString& name, uint32_t phase_mask, const flag_option_var& entering_flag,
                              uint32_t vehicle_type);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;
  flag_option_var entering;
  uint32_t vehicle;
};

class slim_place_in_car_command : public slim_command {
 public:
  slim_place_in_car_command(const mString& name, uint32_t phase_mask, const flag_option_var& entering_flag,
                            uint32_t vehicle_type);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;
  flag_option_var entering;
  uint32_t vehicle;
};

class slim_call_inside_car_command : public slim_command {
 public:
  slim_call_inside_car_command(const mString& name, uint32_t phase_mask, const flag_option_var& inside_flag,
                               uint32_t vehicle_type);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;
  flag_option_var inside;
  uint32_t vehicle;
};

class slim_call_exiting_car_command : public slim_command {
 public:
  slim_call_exiting_car_command(const mString& name, uint32_t phase_mask, uint32_t vehicle_type);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;
  uint32_t vehicle;
};

class slim_update_evil_car_list_command : public slim_command {
 public:
  slim_update_evil_car_list_command(const mString& name, uint32_t phase_mask, const flag_option_var& flag_value,
                                    uint32_t vehicle_type);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;
  flag_option_var flag;  // kept as written; the update does not read it
  uint32_t vehicle;
};

class slim_is_target_carried_sense : public slim_sense {
 public:
  slim_is_target_carried_sense(const mString& name, uint32_t target_type);
  const char* get_class_name() const override;
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;
  uint32_t target;
};

class slim_is_target_carrying_sense : public slim_sense {
 public:
  slim_is_target_carrying_sense(const mString& name, uint32_t target_type);
  const char* get_class_name() const override;
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;
  uint32_t target;
};

class slim_is_carrying_target_sense : public slim_sense {
 public:
  slim_is_carrying_target_sense(const mString& name, uint32_t target_type);
  const char* get_class_name() const override;
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;
  uint32_t target;
};

}  // namespace slim
