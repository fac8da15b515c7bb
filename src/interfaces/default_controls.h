#pragma once
// The player's default controls: which pad control each control slot reads,
// on the keyboard-and-mouse device and on the pad device alike, and which
// slots read analog values.

// Binds, for device 0 and then device 1, the default control of each slot
// (the default pad table). The bindings are appended to what the slots hold;
// a device that is absent gets none.
void set_default_control_bindings();
// The pad table again after a pad came or went: the table's slots first lose
// their bindings on devices 0 and 1, so no stick is read twice; bindings on
// other devices stay.
void input_rebind_default_pad_controls();
// Slots 0-12 digital, 25-34 analog.
void set_default_control_analog();

// What the menus read before the player's controls are set: slot 0 digital,
// then for device 0 and device 1 slot 11 on control 22, slot 1 on 12 and
// slot 3 on 13.
void input_bind_front_end_controls();
// Every binding of slots 11, 1 and 3 goes, so the pad table that follows
// binds them once.
void input_clear_front_end_controls();
// The player's controls once a device pressed start: the front-end slots
// cleared, then the default pad table bound to that one device alone.
void input_bind_player_controls(int device);
