/*
 * Turns a variable number or a parameter name into a plain float, vector component or hash. Stored
 * variables come from the machine's two blocks, computed ones are worked out through the logic
 * system and its cache, and state parameters go through the machine's typed getters. Values that
 * belong to the owning actor are fetched through the installed rule_sources table, after the owner
 * has been found from the system. A read that finds no value yields zero, or a null list, so a
 * caller cannot tell an absent value from a stored zero.
 */
#include "anim/als/als_rule_sources.h"

#include "anim/als/animation_logic_system.h"
#include "anim/als/als_state_machine.h"
#include "anim/jobs/animation_runtime_services.h"
#include "core/strings/string_hash.h"

namespace als {

// Constant initialisation fills the table before any dynamic initialiser runs, so its entries can
// be called even if no owner has installed its own yet.
constinit service_table<rule_source_services> rule_sources{answering_nothing<rule_source_services>()};

namespace {

// These bounds must match the arrays of variable_block: numbers 0-140, 15 vectors at 141-155, five
// hashes from 156. The hash reader's upper limit is first_computed_float, so that may not exceed
// 161 unless the hashes array grows too.
constexpr uint32_t first_stored_vector = 141;
constexpr uint32_t first_stored_hash = 156;
constexpr uint32_t first_computed_float = als_first_computed_float;
constexpr uint32_t first_computed_vector = als_first_computed_vector;
constexpr uint32_t first_computed_hash = als_first_computed_hash;

// The parameter kinds of a parameter list.
enum param_kind : uint32_t {
  // Compared with what get_param_kind returns, so the values must agree with the machine's; its 13
  // for "no such parameter" matches none of them and lands in the default case.
  kind_float = 0,
  kind_int = 1,
  kind_hash = 2,
  kind_vector = 3,
  kind_float_variance = 4,
  kind_string = 5,
};

// Accepts a null system, which lets the callers below test the owner alone.
actor* owner_of(const animation_logic_system* system) { return system ? system->get_owner() : nullptr; }

}  // namespace

// --- stored variables -----------------------------------------------------
// A variable set in the current block counts while the machine accepts
// requests; otherwise the other block (last frame's values) answers.
// TODO(anim): one reading rule with the machine's own variable reads once
// they exist.

namespace {

// The choice is made per variable, not per block: one number may come from the current block while
// its neighbour, unset there, comes from the other. The caller must have checked the machine for
// null and the id for range, as the id indexes number_set directly.
const variable_block* block_for_number(const state_machine* machine, uint32_t id) {
  const variable_block* current = machine->variables;
  if (current && current->number_set[id] && machine->accepts_requests()) return current;
  const variable_block* other = machine->other_variables;
  if (other && other->number_set[id]) return other;
  return nullptr;
}

// Vectors and hashes share one row of set bytes, index 141 first.
const variable_block* block_for_vector_or_hash(const state_machine* machine, uint32_t id) {
  // Hash 158 gives slot 17, past the 15 vector slots, while its value sits at hashes[2]. An id
  // below 141 would wrap to a huge slot, so callers reject those first.
  uint32_t slot = id - first_stored_vector;
  const variable_block* current = machine->variables;
  if (current && current->vector_hash_set[slot] && machine->accepts_requests()) return current;
  const variable_block* other = machine->other_variables;
  if (other && other->vector_hash_set[slot]) return other;
  return nullptr;
}

}  // namespace

float als_variable_float(const state_machine* machine, uint32_t id) {
  if (!machine || id >= first_stored_vector) return 0.0f;
  const variable_block* block = block_for_number(machine, id);
  return block ? block->numbers[id] : 0.0f;
}

vector3d als_variable_vector(const state_machine* machine, uint32_t id) {
  // Number and hash ids are turned away here, since 156 would index one past the last vector,
  // vectors[14].
  if (!machine || id < first_stored_vector || id >= first_stored_hash) return vector3d(0, 0, 0);
  const variable_block* block = block_for_vector_or_hash(machine, id);
  return block ? block->vectors[id - first_stored_vector] : vector3d(0, 0, 0);
}

float als_variable_vector_component(const state_machine* machine, uint32_t id, uint32_t selector) {
  // An unset vector reads 0.0 for every selector: the zero vector's
  // components are all 0.
  return vector_component(als_variable_vector(machine, id), selector);
}

uint32_t als_variable_hash(const state_machine* machine, uint32_t id) {
  if (!machine || id < first_stored_hash || id >= first_computed_float) return 0;
  const variable_block* block = block_for_vector_or_hash(machine, id);
  return block ? block->hashes[id - first_stored_hash] : 0;
}

// --- any variable -----------------------------------------------------------

float als_rule_variable_value(const state_machine* machine, animation_logic_system* system, uint32_t id) {
  // Ids of stored vectors and hashes fall through to the next line and read 0.0, because they have
  // no single number to give.
  if (id < first_stored_vector) return als_variable_float(machine, id);
  if (id < first_computed_float || id >= first_computed_vector || !system) return 0.0f;
  // The cast is needed because the computed readers take a machine they may modify, while rules
  // hold a const one.
  return als_computed_float_value(system->get_cache(), system, const_cast<state_machine*>(machine), id);
}

float als_variable_vector_component_any(const state_machine* machine, animation_logic_system* system, uint32_t id,
                                        uint32_t selector) {
  // Stored numbers and hashes take this path as well and come back as a component of the zero
  // vector.
  if (id < first_computed_float) return als_variable_vector_component(machine, id, selector);
  if (id < first_computed_vector || id >= first_computed_hash || !system) return 0.0f;
  return als_computed_vector_component(system->get_cache(), system, const_cast<state_machine*>(machine), id,
                                       selector);
}

uint32_t als_variable_hash_any(const state_machine* machine, animation_logic_system* system, uint32_t id) {
  if (id < first_computed_float) return als_variable_hash(machine, id);
  if (id < first_computed_hash || id >= als_variable_count || !system) return 0;
  string_hash h;
  als_computed_hash_value(system->get_cache(), &h, system, const_cast<state_machine*>(machine), id);
  return h.value;
}

// --- state parameters -------------------------------------------------------

float als_state_param_number(const state_machine* machine, uint32_t name) {
  if (!machine || !machine->get_current_state() || !machine->has_param(name)) return 0.0f;
  switch (machine->get_param_kind(name)) {
    case kind_float:
      return machine->get_float_param_or_default(name, 0.0f, nullptr);
    case kind_int:
      // Integers beyond 16777216 may be rounded here, as a float cannot hold each of them:
      // 16777217 becomes 16777216.
      return static_cast<float>(machine->get_int_param_or_default(name, 0, nullptr));
    case kind_float_variance:
      // TODO(anim): the machine's float-variance getter draws it.
      return 0.0f;
    default:
      return 0.0f;
  }
}

float als_state_param_vector_component(const state_machine* machine, uint32_t name, uint32_t selector) {
  if (!machine || !machine->get_current_state()) return 0.0f;
  vector3d v(0, 0, 0);
  // No kind or presence test is needed: a missing parameter leaves the zero fallback in v, and the
  // null last argument says that the found flag is not wanted.
  machine->get_vector_param_or_default(&v, name, vector3d(0, 0, 0), nullptr);
  return vector_component(v, selector);
}

uint32_t als_state_param_hash(const state_machine* machine, uint32_t name) {
  if (!machine || !machine->get_current_state() || !machine->has_param(name)) return 0;
  switch (machine->get_param_kind(name)) {
    case kind_hash: {
      uint32_t h = 0;
      machine->get_hash_param_or_default(&h, name, 0, nullptr);
      return h;
    }
    case kind_string:
      // TODO(anim): the machine's string getter gives the text to hash.
      return 0;
    default:
      return 0;
  }
}

// --- parameter lists --------------------------------------------------------

float param_list_number(const param_list* list, uint32_t name) {
  // TODO(anim): read through the parameter list's typed getters.
  return 0.0f;
}

float param_list_vector_component(const param_list* list, uint32_t name, uint32_t selector) { return 0.0f; }

uint32_t param_list_hash(const param_list* list, uint32_t name) { return 0; }

// Null when there is no system or owner, and also when the service itself returns null, so callers
// must allow for a null list.
const param_list* ai_param_list(const animation_logic_system* system) {
  actor* owner = owner_of(system);
  return owner ? rule_sources().ai_params(owner) : nullptr;
}

const param_list* target_ai_param_list(const animation_logic_system* system) {
  actor* owner = owner_of(system);
  return owner ? rule_sources().target_ai_params(owner) : nullptr;
}

const param_list* inode_param_list(const animation_logic_system* system, uint32_t inode_kind) {
  actor* owner = owner_of(system);
  return owner ? rule_sources().inode_params(owner, inode_kind) : nullptr;
}

// --- interfaces and upgrades -----------------------------------------------

float ifc_param_number(const animation_logic_system* system, uint32_t interface_type, uint32_t name) {
  actor* owner = owner_of(system);
  float value = 0.0f;
  // The returned bool decides, not the content of value: anything written by a call that returns
  // false is dropped.
  if (!owner || !rule_sources().interface_number(owner, interface_type, name, &value)) return 0.0f;
  return value;
}

float ifc_param_vector_component(const animation_logic_system* system, uint32_t interface_type, uint32_t name,
                                 uint32_t selector) {
  actor* owner = owner_of(system);
  vector3d v(0, 0, 0);
  if (!owner || !rule_sources().interface_vector(owner, interface_type, name, &v)) return 0.0f;
  return vector_component(v, selector);
}

uint32_t ifc_param_hash(const animation_logic_system* system, uint32_t interface_type, uint32_t name) {
  actor* owner = owner_of(system);
  uint32_t h = 0;
  // Zero stands for "no text", so an interface text whose hash is 0 reads the same as a missing
  // one.
  if (!owner || !rule_sources().interface_text_hash(owner, interface_type, name, &h)) return 0;
  return h;
}

// The yes or no answer becomes 1.0 or 0.0, so an upgrade reads like any other number.
float upgrade_value(uint32_t name) { return rule_sources().upgrade_purchased(name) ? 1.0f : 0.0f; }

mString vector_component_text(uint32_t selector) {
  static const char* const names[11] = {"x",      "y",         "z",         "norm_x",       "norm_y",  "norm_z",
                                        "length", "length_sq", "xz_length", "xz_length_sq", "y_length"};
  // Keeps the index inside the eleven names: 6 picks "length", 10 picks "y_length", and 11 or more
  // gives a default-constructed string with no arrow.
  if (selector > 10) return mString();
  return mString("->", mString(names[selector]));
}

}  // namespace als
