/*
 * Answers a meta animation's questions about its state machine through plain functions that
 * meta_anim_answers puts into the game's table. Parameter reads give the caller's fallback when
 * there is no machine, while variable reads return false and leave the output untouched when there
 * is nothing to read. Lookups by name check the variable's kind first, then take a stored value
 * from the machine or a computed one through the logic system's cache. Successful reads add to one
 * shared atomic counter.
 */
#include "app/anim_links/meta_anim_link.h"

#include <atomic>

#include "anim/als/als_variable_names.h"
#include "anim/als/animation_logic_system.h"
#include "anim/als/computed/als_game_source.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/jobs/animation_runtime_services.h"

namespace {

// Meta animations evaluate on the animation workers.
std::atomic<uint32_t> parameter_reads{0};

void count_read(bool found) {
  // Relaxed order is enough because the count guards no other data; a read that finds nothing
  // leaves it unchanged.
  if (found) parameter_reads.fetch_add(1, std::memory_order_relaxed);
}

int32_t machine_int_param(als::state_machine* machine, uint32_t name_hash, int32_t fallback) {
  if (machine == nullptr) return fallback;
  bool found = false;
  int32_t value = machine->get_int_param_or_default(name_hash, fallback, &found);
  count_read(found);
  return value;
}

float machine_float_param(als::state_machine* machine, uint32_t name_hash, float fallback) {
  if (machine == nullptr) return fallback;
  bool found = false;
  float value = machine->get_float_param_or_default(name_hash, fallback, &found);
  count_read(found);
  return value;
}

bool machine_number_variable(als::animation_logic_system*, als::state_machine* machine, uint32_t id, float* out) {
  // The range test comes before the machine is asked, so an id from als_first_vector_variable up
  // never reaches number_variable.
  if (machine == nullptr || id >= als_first_vector_variable || !machine->is_variable_set(id)) return false;
  *out = machine->number_variable(id);
  count_read(true);
  return true;
}

// A computed variable by its name; a stored one of that name reads as the
// machine keeps it.
bool computed_number(als::animation_logic_system* system, als::state_machine* machine, uint32_t name_hash,
                     float* out) {
  const int32_t id = als_variable_find(name_hash);
  if (id < 0 || als_variable_kind(static_cast<uint32_t>(id)) != ALS_VARIABLE_NUMBER) return false;
  const uint32_t index = static_cast<uint32_t>(id);
  if (index < als_first_vector_variable) return machine_number_variable(system, machine, index, out);
  if (system == nullptr) return false;
  *out = als_computed_float_value(system->get_cache(), system, machine, index);
  count_read(true);
  return true;
}

bool computed_vector(als::animation_logic_system* system, als::state_machine* machine, uint32_t name_hash,
                     float out[3]) {
  const int32_t id = als_variable_find(name_hash);
  if (id < 0 || als_variable_kind(static_cast<uint32_t>(id)) != ALS_VARIABLE_VECTOR) return false;
  const uint32_t index = static_cast<uint32_t>(id);
  vector3d v{0, 0, 0};
  // The stored range ends at stored_count here, not at als_first_vector_variable as for numbers:
  // the kind test has already turned numbers away, so a lower index is a stored vector.
  if (index < als_var::stored_count) {
    if (machine == nullptr || !machine->is_variable_set(index)) return false;
    v = machine->vector_variable(index);
  } else {
    if (system == nullptr) return false;
    als_computed_vector_value(system->get_cache(), &v, system, machine, index);
  }
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
  count_read(true);
  return true;
}

}  // namespace

void meta_anim_answers(als_game_source_services& s) {
  s.int_param = machine_int_param;
  s.float_param = machine_float_param;
  s.number_variable = machine_number_variable;
  s.computed_number = computed_number;
  s.computed_vector = computed_vector;
}

uint32_t meta_anim_parameter_reads() { return parameter_reads.load(std::memory_order_relaxed); }
