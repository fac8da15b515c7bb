#pragma once
// The front end's presentation of the hero's sense mode.

// Shows it (with its start sound when asked): the hero hears
// SENSES_ENTERED. TODO(ui): the sense-mode widgets, the event and
// "start_quellsense".
void hud_senses_start(bool with_sound);
// Hides it (with its exit sound when asked): the hero hears SENSES_EXITED.
// TODO(ui): the widgets, the event and "exit_quellsense".
void hud_senses_end(bool with_sound);
