#pragma once
// The three on/off settings the options page switches with one panel: the
// save slot manager's autosave switch, the camera invert setting and the
// pad's vibration (the input manager's rumble mute, inverted). Each kind
// reads and writes its own setting and no other.

#include <cstdint>

enum option_switch_kind : int32_t {
  option_switch_autosave = 0,
  option_switch_camera_invert = 1,
  option_switch_vibration = 2,
};

// The setting's current value; vibration reads off without an input
// manager, and a kind outside the three reads off.
bool option_switch_value(int32_t kind);
// The setting becomes the opposite of its value. The autosave switch keeps
// its value while "ENABLE_AUTO_SAVE" is off (the slot manager's rule);
// vibration does nothing without an input manager.
void option_switch_toggle(int32_t kind);
