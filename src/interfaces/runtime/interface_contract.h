#pragma once
// What the entity interfaces answer to the areas below them through the
// hooks those areas declare: the time factors and the motion of a moved
// body's step (installed here), and the animation rules' interface values
// (a named number, vector or text of the owner's interface found by its type
// name), which the app's logic system link installs with the rules' other
// sources.

#include <cstdint>

class actor;
struct vector3d;

void interface_contract_install();
void interface_contract_remove();

// The named number, vector or text hash of the actor's interface whose type
// name hashes to `type_name`; false without that interface or name.
bool interface_named_number(actor* owner, uint32_t type_name, uint32_t name, float* out);
bool interface_named_vector(actor* owner, uint32_t type_name, uint32_t name, vector3d* out);
bool interface_named_text_hash(actor* owner, uint32_t type_name, uint32_t name, uint32_t* out);
