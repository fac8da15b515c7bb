/*
 * Turns a variable id or a parameter name hash into the float, hash or vector component that a
 * transition rule compares. Variable reads sort the id by range: stored ids go to the state
 * machine, computed ones through the logic system's cache. Number and hash parameters are checked
 * for presence and kind before they are fetched, then converted to the type the caller wants. AI
 * lists and interface values start from the logic system's owner and are asked of the services
 * again at each call, so no result is kept here between reads.
 */
#include "anim/als/rules/als_rule_sources.h"

#include "anim/als/animation_logic_system.h"
#include "anim/als/computed/als_computed_sources.h"
#include "anim/als/frame/als_frame_services.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/als_variable_names.h"
#include "anim/jobs/animation_runtime_services.h"
#include "core/strings/string_hash.h"
#include "resources/params/param_list.h"
#include "resources/params/param_values.h"

namespace als {

namespace {

// Each constant is both the first id of its kind and the end of the kind before it, so the ranges
// are half-open and leave no gaps: 155 is the last stored vector, 156 the first stored hash.
// Moving one boundary changes two kinds at once.
constexpr uint32_t first_stored_vector = als_first_stored_vector;
constexpr uint32_t first_stored_hash = als_first_stored_hash;
constexpr uint32_t first_computed_float = als_first_computed_float;
constexpr uint32_t first_computed_vector = als_first_computed_vector;
constexpr uint32_t first_computed_hash = als_first_computed_hash;

// Folds a missing system and a missing owner into one null, so callers need a single test before
// asking a service.
actor* owner_of(const animation_logic_system* system) { return system ? system->get_owner() : nullptr; }

}  // namespace

// --- stored variables -----------------------------------------------------
// The machine's own reading rule picks the block (the current one while the
// machine accepts requests, else the other); these only keep each kind's
// ids to that kind.

float als_variable_float(const state_machine* machine, uint32_t id) {
  // The id is unsigned and numbers start at 0, so the upper bound alone is enough; a -1 passed in
  // arrives as 0xFFFFFFFF and is turned away too.
  if (!machine || id >= first_stored_vector) return 0.0f;
  return machine->number_variable(id);
}

vector3d als_variable_vector(const state_machine* machine, uint32_t id) {
  if (!machine || id < first_stored_vector || id >= first_stored_hash) return vector3d(0, 0, 0);
  return machine->vector_variable(id);
}

float als_variable_vector_component(const state_machine* machine, uint32_t id, uint32_t selector) {
  // An unset vector reads 0.0 for every selector: the zero vector's
  // components are all 0.
  return vector_component(als_variable_vector(machine, id), selector);
}

uint32_t als_variable_hash(const state_machine* machine, uint32_t id) {
  if (!machine || id < first_stored_hash || id >= first_computed_float) return 0;
  return machine->hash_variable(id);
}

// --- any variable -----------------------------------------------------------

float als_rule_variable_value(const state_machine* machine, animation_logic_system* system, uint32_t id) {
  // Stored ids are settled before system is looked at, so they still read when there is no logic
  // system.
  if (id < first_stored_vector) return als_variable_float(machine, id);
  // Ids 141 to 160 passed the test above but are stored vectors and hashes, so the lower bound
  // stops them here, before anything is computed or cached for them.
  if (id < first_computed_float || id >= first_computed_vector || !system) return 0.0f;
  // The cast is needed because the computed getter takes a non-const machine, while rules hold a
  // const one.
  return als_computed_float_value(system->get_cache(), system, const_cast<state_machine*>(machine), id);
}

float als_variable_vector_component_any(const state_machine* machine, animation_logic_system* system, uint32_t id,
                                        uint32_t selector) {
  // This sends all stored ids on, including numbers and hashes; als_variable_vector then narrows
  // them to 141-155. With (3, 0, 4) stored in 141, selector 6 gives the length 5, while id 156
  // gives 0.
  if (id < first_computed_float) return als_variable_vector_component(machine, id, selector);
  if (id < first_computed_vector || id >= first_computed_hash || !system) return 0.0f;
  return als_computed_vector_component(system->get_cache(), system, const_cast<state_machine*>(machine), id,
                                       selector);
}

uint32_t als_variable_hash_any(const state_machine* machine, animation_logic_system* system, uint32_t id) {
  if (id < first_computed_float) return als_variable_hash(machine, id);
  // Computed hashes are the last kind, so the total count of variables closes this range instead
  // of a next kind's first id.
  if (id < first_computed_hash || id >= als_var::variable_count || !system) return 0;
  string_hash h;
  als_computed_hash_value(system->get_cache(), &h, system, const_cast<state_machine*>(machine), id);
  return h.value;
}

// --- state parameters -------------------------------------------------------

float als_state_param_number(const state_machine* machine, uint32_t name) {
  // The order matters: the machine must exist before its state is asked for, and the parameter
  // must be present before its kind means anything.
  if (!machine || !machine->get_current_state() || !machine->has_param(name)) return 0.0f;
  switch (machine->get_param_kind(name)) {
    case PARAM_FLOAT:
      return machine->get_float_param_or_default(name, 0.0f, nullptr);
    case PARAM_INT:
      // A float holds integers exactly only up to 16777216, so 16777217 would compare as 16777216.
      return static_cast<float>(machine->get_int_param_or_default(name, 0, nullptr));
    case PARAM_FLOAT_VARIANCE: {
      // Every read draws again.
      float_variance fv{0.0f, 0.0f};
      machine->get_float_variance_param_or_default(&fv, name, fv, nullptr);
      return fv.random_value();
    }
    default:
      return 0.0f;
  }
}

float als_state_param_vector_component(const state_machine* machine, uint32_t name, uint32_t selector) {
  if (!machine || !machine->get_current_state()) return 0.0f;
  vector3d v(0, 0, 0);
  // No presence test is needed: the zero vector passed as the default stands in for a missing
  // parameter, and its components are 0 for any selector.
  machine->get_vector_param_or_default(&v, name, vector3d(0, 0, 0), nullptr);
  return vector_component(v, selector);
}

uint32_t als_state_param_hash(const state_machine* machine, uint32_t name) {
  if (!machine || !machine->get_current_state() || !machine->has_param(name)) return 0;
  switch (machine->get_param_kind(name)) {
    case PARAM_HASH: {
      uint32_t h = 0;
      machine->get_hash_param_or_default(&h, name, 0, nullptr);
      return h;
    }
    case PARAM_STRING:
      // Text is hashed at the read, so a rule can compare a string parameter and a hash parameter
      // against the same operand.
      return compute_string_hash(machine->get_string_param_or_default(name, "", nullptr));
    default:
      return 0;
  }
}

// --- parameter lists --------------------------------------------------------

float param_list_number(const param_list* list, uint32_t name) {
  // The plain getters below take no default, so presence and kind have to be settled before one is
  // called.
  if (!list || !list->has(name)) return 0.0f;
  switch (list->get_kind(name)) {
    case PARAM_FLOAT:
      return list->get_float_plain(name);
    case PARAM_INT:
      return static_cast<float>(list->get_int_plain(name));
    case PARAM_FLOAT_VARIANCE: {
      float_variance fv{0.0f, 0.0f};
      list->get_float_variance_plain(&fv, name);
      return fv.random_value();
    }
    default:
      return 0.0f;
  }
}

float param_list_vector_component(const param_list* list, uint32_t name, uint32_t selector) {
  if (!list) return 0.0f;
  const vector3d zero(0, 0, 0);
  vector3d v = zero;
  // The default goes in by pointer here, unlike the state's getter, so zero must outlive the call.
  list->get_vector3d(&v, name, &zero, nullptr);
  return vector_component(v, selector);
}

uint32_t param_list_hash(const param_list* list, uint32_t name) {
  if (!list || !list->has(name)) return 0;
  switch (list->get_kind(name)) {
    case PARAM_HASH: {
      uint32_t h = 0;
      list->get_hash_plain(&h, name);
      return h;
    }
    case PARAM_STRING:
      return compute_string_hash(list->get_string_plain(name));
    default:
      return 0;
  }
}

const param_list* ai_param_list(const animation_logic_system* system) {
  actor* owner = owner_of(system);
  // A null result can be passed straight to the param_list_ reads, which answer it with their
  // defaults.
  return owner ? als_ai_source().ai_params(owner) : nullptr;
}

const param_list* target_ai_param_list(const animation_logic_system* system) {
  actor* owner = owner_of(system);
  return owner ? als_ai_source().target_ai_params(owner) : nullptr;
}

const param_list* inode_param_list(const animation_logic_system* system, uint32_t inode_kind) {
  actor* owner = owner_of(system);
  return owner ? als_ai_source().inode_params(owner, inode_kind) : nullptr;
}

// --- interfaces and upgrades -----------------------------------------------

float ifc_param_number(const animation_logic_system* system, uint32_t interface_type, uint32_t name) {
  actor* owner = owner_of(system);
  float value = 0.0f;
  // The value is used only when the service reports success; after a failure 0.0 is returned,
  // whatever was written to value.
  if (!owner || !als_owner().interface_number(owner, interface_type, name, &value)) return 0.0f;
  return value;
}

float ifc_param_vector_component(const animation_logic_system* system, uint32_t interface_type, uint32_t name,
                                 uint32_t selector) {
  actor* owner = owner_of(system);
  vector3d v(0, 0, 0);
  if (!owner || !als_owner().interface_vector(owner, interface_type, name, &v)) return 0.0f;
  return vector_component(v, selector);
}

uint32_t ifc_param_hash(const animation_logic_system* system, uint32_t interface_type, uint32_t name) {
  actor* owner = owner_of(system);
  uint32_t h = 0;
  if (!owner || !als_owner().interface_text_hash(owner, interface_type, name, &h)) return 0;
  return h;
}

// Takes no logic system, so the answer does not depend on which actor's rule asks. The yes or no
// becomes a number so that number rules can compare it.
float upgrade_value(uint32_t name) { return als_owner().upgrade_purchased(name) ? 1.0f : 0.0f; }

mString vector_component_text(uint32_t selector) {
  // The order must match the selectors of vector_component, since the same number picks both value
  // and text: 7 reads 25 from (3, 0, 4) and prints as "->length_sq".
  static const char* const names[11] = {"x",      "y",         "z",         "norm_x",       "norm_y",  "norm_z",
                                        "length", "length_sq", "xz_length", "xz_length_sq", "y_length"};
  // The 11 names have indexes 0 to 10, so this bound must move with the table or the lookup below
  // would run past its end.
  if (selector > 10) return mString();
  return mString("->", mString(names[selector]));
}

}  // namespace als
