#pragma once
// What meta animations read of the logic system that plays them and of the
// animation library: a state machine's parameters, the logic system's
// variables, and the library's look-up of animations by key (by default the
// library's own).
//
// The app installs the machine's reads (the logic system's own, handed down);
// without them every parameter is its default and no variable is set.

#include <cstdint>

#include "core/base/service_table.h"

struct nalAnim;
namespace als {
class animation_logic_system;
class state_machine;
}  // namespace als

struct meta_anim_services {
  // A state machine's named parameters (the state's, then its category's).
  int32_t (*int_param)(als::state_machine* machine, uint32_t name_hash, int32_t fallback);
  float (*float_param)(als::state_machine* machine, uint32_t name_hash, float fallback);
  // A stored number variable of the machine: false when it is not set.
  bool (*number_variable)(als::animation_logic_system* system, als::state_machine* machine, uint32_t id,
                          float* out);
  // A computed variable (read through the logic system's cache), by name
  // hash: a number, or a vector of three.
  bool (*computed_number)(als::animation_logic_system* system, als::state_machine* machine, uint32_t name_hash,
                          float* out);
  bool (*computed_vector)(als::animation_logic_system* system, als::state_machine* machine, uint32_t name_hash,
                          float out[3]);
  // The loaded animation of this key, searched from the current resource
  // context; none when absent.
  nalAnim* (*find_animation)(uint32_t key);
};
extern service_table<meta_anim_services> meta_anim;
