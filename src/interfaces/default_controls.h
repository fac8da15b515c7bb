#pragma once
// The player's default controls: which pad control each control slot reads,
// on the keyboard-and-mouse device and on the pad device alike, and which
// slots read analog values.

// Binds, for device 0 and then device 1, the default control of each slot.
// The bindings are appended to what the slots hold.
void set_default_control_bindings();
// Slots 0-12 digital, 25-34 analog.
void set_default_control_analog();
