// The computed ALS variables: numbers 161-254, vectors 255-260 and hashes
// 261-274, worked out from the logic system's owner, its animation, its
// machines, its AI and interfaces when a rule first reads them in a frame
// (the logic system's cache keeps them until its next frame update).
//
// No computation fails: a missing owner, machine, animation entry, AI,
// module, interface, camera or hero gives the variable's own default (0,
// -1, 1, 270, 30 or the largest float, as each variable defines), and an
// id outside the kind's range gives 0 / the zero vector / the empty hash.
// These are the computers the variable cache calls.
#pragma once

#include <cstdint>

#include "core/math/vector3d.h"

class entity_base;

namespace als {

class animation_logic_system;
class state_machine;

float compute_float_variable(animation_logic_system* system, state_machine* machine, uint32_t id);
void compute_vector_variable(animation_logic_system* system, state_machine* machine, uint32_t id, vector3d* out);
uint32_t compute_hash_variable(animation_logic_system* system, state_machine* machine, uint32_t id);

// The owner's floor probe: up to four consecutive 100-unit segments from its
// position, down the world (or, with own_axis, down its own y axis); a hit
// counts when floor_only is false or its normal's y is above 0.7. The
// distance to the first counted hit, or -1 when none of the four gives one.
// The animation's own probe: the standing interface's floor probes snap
// actors and answer other questions.
float als_probe_floor(entity_base* owner, bool floor_only, bool own_axis);

}  // namespace als
