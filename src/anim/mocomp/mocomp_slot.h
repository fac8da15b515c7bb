// The logic system's side of its motion compensator: the 256-byte buffer
// every class is built in, the current instance, and the rules that create,
// keep, replace, run and destroy it.
//
// TODO(anim): the logic system holds the buffer and the current instance
// itself once its frame pass lands (creation builds the base state's mocomp,
// the frame update's owner search calls mocomp_keep_or_replace and
// mocomp_frame_queue, destruction mocomp_slot_release); until then these
// take them as a slot the caller keeps.
#pragma once

#include <cstdint>

#include "anim/mocomp/motion_compensator.h"

namespace als {

struct mocomp_slot {
  void* buffer = nullptr;                 // motion_compensator_buffer_size bytes, owned
  motion_compensator* current = nullptr;  // built in buffer, or null
};

// Allocates the buffer (no instance yet); false when the heap gives none.
bool mocomp_slot_allocate(mocomp_slot& slot);
// Destroys the current instance (deactivate, then the in-place destructor)
// and frees the buffer.
void mocomp_slot_release(mocomp_slot& slot);

// The old instance deactivated and destroyed in place, then the class the
// state names built in the buffer, initialized (system, layer id) and
// activated. A hash that names no built class leaves no instance; each such
// hash is reported once per process.
motion_compensator* create_motion_compensator(mocomp_slot& slot, animation_logic_system* system,
                                              const state* next, uint32_t layer_id);
// Destroys the current instance in place (deactivate first); the buffer stays.
void destroy_motion_compensator(mocomp_slot& slot);

enum class mocomp_choice : uint32_t { kept, created, none };
// When the layer whose newly entered state supplies the mocomp has been
// chosen: the current instance is kept (only activate runs) when it does not
// need a fresh instance, its class is the one the state names and the state
// lacks FORCE_MO_COMP_INIT; otherwise a new one is created.
mocomp_choice mocomp_keep_or_replace(mocomp_slot& slot, animation_logic_system* system, const state* next,
                                     uint32_t layer_id);

// The frame's motion compensation: pre_update (dt) on this thread, then the
// instance queued for the als_mocomp job. Nothing without an instance;
// false then.
bool mocomp_frame_queue(mocomp_slot& slot, float dt);

// The direct run before biped physics takes the body: pre_update, then
// update, each with the fixed step.
inline constexpr float mocomp_biped_start_step = 0.03333334f;
void mocomp_run_direct(mocomp_slot& slot, float dt = mocomp_biped_start_step);

// For tests: forgets which unknown hashes were reported.
void mocomp_reset_unknown_reports();

}  // namespace als
