// The binding of a state machine to a script: a state may name a script
// executable ("script_exe") and an object in it ("script_obj"); while the
// machine is in such a state an instance of that object runs beside it and
// is told "activate()", "frame_advance(num)", "change_state()" and
// "deactivate()".
#pragma once

#include <cstdint>

namespace als {

class animation_logic_system;
class state;
class state_machine;

// The last step of the machine's entering of `entered` (its current state by
// then): binds to the script its parameters name (the state's, then its
// category's), or unbinds when they name none.
void als_script_bind_on_entry(animation_logic_system* system, state_machine* machine, const state* entered);

// Binds the machine to an instance of object `object_key` of the executable
// named `executable`; with `maintain`, an identical running binding is kept
// and only told "change_state()".
void als_script_bind(animation_logic_system* system, state_machine* machine, const char* executable,
                     uint32_t object_key, bool maintain);

// The per-frame call of the bound instance's "frame_advance(num)" with the
// frame time; a binding whose instance has gone stops calling.
void als_script_frame_advance(animation_logic_system* system, state_machine* machine, float dt);

// The instance name of a binding: "ALS_STATE_0x%08x_%s_0x%08x" of the owner's
// name hash, the executable name and the object key.
inline constexpr uint32_t als_script_instance_name_bytes = 256;

}  // namespace als
