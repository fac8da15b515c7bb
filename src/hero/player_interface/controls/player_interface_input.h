#pragma once
// What the hero's player interface does to the keyboard: written into the
// frame's input record for the keyboard device.

// The hero's player interface reports a non-zero held-entity handle (the
// prop he holds); false without a hero or his interface.
bool hero_holds_entity();

// Writes hero_holds_entity into the frame's input record
// (g_input_frame.hero_keys). Called once a frame, just before the devices are
// polled, so the keyboard maps its keys by what the hero holds at that point.
void hero_write_input_keys();
