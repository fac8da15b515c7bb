// Test control of the XInput stand-in. Inert unless used: every pad starts
// unplugged.
#pragma once

#include <cstddef>
#include <deque>
#include <vector>

#include "xinput/xinput.h"

// Unplugs every pad and clears states, capabilities and records.
void xinput_control_reset();
// Plugging a pad gives it gamepad capabilities with both motors.
void xinput_control_set_connected(DWORD pad, bool connected);
// A gamepad part that differs from the current one raises the packet number.
void xinput_control_set_gamepad(DWORD pad, const XINPUT_GAMEPAD& gamepad);
void xinput_control_set_capabilities(DWORD pad, const XINPUT_CAPABILITIES& capabilities);
// Vibrations sent to a connected pad, oldest first: the newest
// xinput_control_vibrations_kept of them, older ones dropped.
inline constexpr size_t xinput_control_vibrations_kept = 1024;
std::vector<XINPUT_VIBRATION> xinput_control_vibrations(DWORD pad);
size_t xinput_control_get_state_calls(DWORD pad);

// One step of a pad's script: plugged in or not, and its gamepad part.
struct xinput_script_step {
  bool connected;
  XINPUT_GAMEPAD gamepad;
};
// Each later XInputGetState of the pad first applies the next step (as
// xinput_control_set_connected and xinput_control_set_gamepad would), so a
// sequence of polls sees one step each. Once the steps are used up the pad
// stays as the last one left it. Replaces any script not yet used up.
void xinput_control_script(DWORD pad, const std::vector<xinput_script_step>& steps);
size_t xinput_control_script_steps_left(DWORD pad);
