// Where the transition rules' values come from: the ALS variables a state
// machine stores, the variables its logic system computes once a frame, the
// named parameters of the machine's current state, of the actor's AI, of the
// AI of its current target, of one of its AI behaviour modules, of one of its
// entity interfaces, and the hero's upgrades.
//
// Every read gives a value: whatever is missing (machine, state, parameter,
// a parameter of another kind, AI, target, interface, upgrade, a variable id
// of the wrong kind or above 274) reads as 0.0, the zero vector or the empty
// hash, and the rule compares that.
#pragma once

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"
#include "core/strings/mstring.h"

class actor;
struct param_list;

namespace als {

class animation_logic_system;
class state_machine;

// The ALS variable ids (als_variable_names.h): numbers 0-140, vectors
// 141-155, hashes 156-160 are stored by the machine; numbers 161-254,
// vectors 255-260 and hashes 261-274 are computed from the actor and cached
// for the frame.

// Stored variables: the machine's current block when the variable is set
// there and the machine accepts requests, else its other block when set
// there, else the default.
float als_variable_float(const state_machine* machine, uint32_t id);
vector3d als_variable_vector(const state_machine* machine, uint32_t id);
float als_variable_vector_component(const state_machine* machine, uint32_t id, uint32_t selector);
uint32_t als_variable_hash(const state_machine* machine, uint32_t id);

// Any variable of its kind: stored ones as above, computed ones through the
// logic system's cache (computed at most once until the cache is cleared).
float als_rule_variable_value(const state_machine* machine, animation_logic_system* system, uint32_t id);
float als_variable_vector_component_any(const state_machine* machine, animation_logic_system* system, uint32_t id,
                                        uint32_t selector);
uint32_t als_variable_hash_any(const state_machine* machine, animation_logic_system* system, uint32_t id);

// Named parameters of the machine's current state (then its category).
// A float-variance parameter draws again at every read.
float als_state_param_number(const state_machine* machine, uint32_t name);
float als_state_param_vector_component(const state_machine* machine, uint32_t name, uint32_t selector);
uint32_t als_state_param_hash(const state_machine* machine, uint32_t name);

// The same three reads of a parameter list (the AI's, the target's AI's, an
// inode's); a null list has nothing.
float param_list_number(const param_list* list, uint32_t name);
float param_list_vector_component(const param_list* list, uint32_t name, uint32_t selector);
uint32_t param_list_hash(const param_list* list, uint32_t name);

// The parameter lists the AI rules read, of the logic system's owner.
const param_list* ai_param_list(const animation_logic_system* system);
const param_list* target_ai_param_list(const animation_logic_system* system);
const param_list* inode_param_list(const animation_logic_system* system, uint32_t inode_kind);

// The owner's entity interface whose type name hashes to interface_type:
// its number, vector component or text hash of that name.
float ifc_param_number(const animation_logic_system* system, uint32_t interface_type, uint32_t name);
float ifc_param_vector_component(const animation_logic_system* system, uint32_t interface_type, uint32_t name,
                                 uint32_t selector);
uint32_t ifc_param_hash(const animation_logic_system* system, uint32_t interface_type, uint32_t name);

// 1.0 when the hero's upgrade of that name is purchased, else 0.0.
float upgrade_value(uint32_t name);

// "->" and the selector's name ("x" ... "y_length"); empty above 10.
mString vector_component_text(uint32_t selector);

// What the rules read of the areas above animation is asked of the area
// that answers it: the AI's parameter lists of als_ai_source
// (anim/als/computed/als_computed_sources.h), the entity interfaces' named
// values of als_owner (anim/als/frame/als_frame_services.h) and the hero's
// upgrades of als_owner (anim/als/frame/als_frame_services.h). Each
// answers false / null until its area installs it, which reads as the
// missing value.

}  // namespace als
