#pragma once
// What the entity interfaces answer to the areas below them through the
// hooks those areas declare: the time factors and the motion of a moved
// body's step (given to the physical interface's install), and the animation rules' interface values
// (a named number, vector or text of the owner's interface found by its type
// name), which the app's logic system link installs with the rules' other
// sources.

#include <cstdint>

class actor;
struct vector3d;

// A moved body's step (its frame delta, the world's time factor, its
// physical interface's motion and velocity) in the physical interface's
// answers, which physical_interface_install_services installs.
struct phys_interface_services;
void interface_contract_motion_answers(phys_interface_services& s);

// The named number, vector or text hash of the actor's interface whose type
// name hashes to `type_name`; false without that interface or name.
bool interface_named_number(actor* owner, uint32_t type_name, uint32_t name, float* out);
bool interface_named_vector(actor* owner, uint32_t type_name, uint32_t name, vector3d* out);
bool interface_named_text_hash(actor* owner, uint32_t type_name, uint32_t name, uint32_t* out);
