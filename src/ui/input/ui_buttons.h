#pragma once
// The 22 menu buttons of the in-game windows, as bits of a 32-bit mask, and
// what each reads on the input manager: a control slot that counts as down
// at 1.0 or more, or one direction of an axis slot that counts past 0.5.
// Either of the two menu devices (keyboard and pad) may hold a button down.

#include <cstdint>

constexpr int ui_button_count = 22;
constexpr uint32_t ui_button_all = (1u << ui_button_count) - 1u;

constexpr uint32_t ui_button_bit(int index) { return 1u << index; }

// Bit indices that name a role in the dialogs; the rest are read but unnamed.
enum ui_button_index : int {
  ui_button_control_12 = 0,
  ui_button_accept = 1,           // control 11
  ui_button_left = 2,             // axis 29 at -1
  ui_button_right = 3,            // axis 29 at +1
  ui_button_up = 4,               // axis 30 at -1
  ui_button_down = 5,             // axis 30 at +1
  ui_button_confirm = 6,          // control 1 (control 3 under the confirm swap)
  ui_button_cancel = 9,           // control 3 (control 1 under the confirm swap)
  ui_button_second_left = 14,     // axis 25 at -1
  ui_button_second_right = 15,    // axis 25 at +1
  ui_button_second_up = 16,       // axis 26 at -1
  ui_button_second_down = 17,     // axis 26 at +1
  // The front end's menus move their cursors on the first axis (29): its
  // negative direction is their "up", its positive their "down".
  ui_button_menu_up = ui_button_left,
  ui_button_menu_down = ui_button_right,
};

// The menu controls of the two player devices, device 0 then device 1, as
// the frame's input record holds them (a device that is absent or not
// connected reads 0). A control counts as
// pressed only at exactly 1.0, fully down; the first device that has it
// pressed wins and its index goes to `device` (when not null; untouched
// otherwise).
bool menu_control_pressed(int slot, int* device);
// An axis slot's direction: +1 past 0.5, -1 past -0.5, 0 when neither device
// passes; the device is reported as above.
int menu_axis_direction(int slot, int* device);

// The pad's control 24 as the pause menu's input notice follows it:
// ui_input_flag is true while the pad (device 1) reads it at exactly 0.0,
// false otherwise or without a pad. ui_pad_button_changed stores the new
// state and answers whether it changed; without an input manager, or with
// the keyboard as the player's device, it answers false and keeps the flag.
extern bool ui_input_flag;
bool ui_pad_button_changed();

// Whether the button of bit index 0-21 is down now. Reads the input manager
// unless a reader is installed; any other index is never down.
bool ui_button_is_down(int index);
// Whether the button of a UI button code (one bit, 1 to 0x200000) is down;
// a code of no bit, of several bits or of a bit past the 22 is never down.
bool ui_is_button_down(uint32_t code);
// Re-reads all 22 buttons into one mask.
uint32_t ui_buttons_down();

// What the input manager's devices answer for the button, whatever reader is
// installed (a reader that drives only some buttons passes the rest here).
bool ui_button_read_devices(int index);
// The input manager's device index (keyboard 0, pad 1) on which the button
// is down now, the keyboard's first; -1 when it is down on none.
int ui_button_device(int index);

// Installed by a replay or a test to answer for the input manager; null
// restores the input manager.
using ui_button_reader = bool (*)(int index);
void ui_set_button_reader(ui_button_reader reader);
