// Test control of the XInput stand-in. Inert unless used: every pad starts
// unplugged.
#pragma once

#include <cstddef>
#include <vector>

#include "xinput/xinput.h"

// Unplugs every pad and clears states, capabilities and records.
void xinput_control_reset();
// Plugging a pad gives it gamepad capabilities with both motors.
void xinput_control_set_connected(DWORD pad, bool connected);
// A gamepad part that differs from the current one raises the packet number.
void xinput_control_set_gamepad(DWORD pad, const XINPUT_GAMEPAD& gamepad);
void xinput_control_set_capabilities(DWORD pad, const XINPUT_CAPABILITIES& capabilities);
// Vibrations sent to a connected pad, oldest first.
std::vector<XINPUT_VIBRATION> xinput_control_vibrations(DWORD pad);
size_t xinput_control_get_state_calls(DWORD pad);
