/*
 * Hands the time step of each frame advance to stub_call under the function's own name, and
 * reports a fixed frame delta; no interface is read or changed here.
 */
#include "interfaces/interface_frames.h"

#include "core/base/stub_log.h"

void time_interfaces_frame_advance(float dt) { stub_call("time_interfaces_frame_advance", dt); }
void ise_interfaces_frame_advance(float dt) { stub_call("ise_interfaces_frame_advance", dt); }
void physical_interfaces_frame_advance(float dt) { stub_call("physical_interfaces_frame_advance", dt); }
void standing_interfaces_frame_advance(float dt) { stub_call("standing_interfaces_frame_advance", dt); }
void fakir_frame_advance(float dt) { stub_call("fakir_frame_advance", dt); }
void sound_emitters_frame_advance(float dt) { stub_call("sound_emitters_frame_advance", dt); }
void sound_requests_frame_advance(float dt) { stub_call("sound_requests_frame_advance", dt); }

// Gives 1.0 for any argument, null included, because the pointer is not read.
float time_interface_get_frame_delta(generic_interface* time_interface) { return 1.0f; }

void combo_interface_frame_advance(generic_interface* combo_interface, float dt) {
  stub_call("combo_interface_frame_advance", dt);
}
