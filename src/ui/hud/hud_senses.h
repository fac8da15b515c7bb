#pragma once
// The front end's side of the hero's sense mode (UIFrontEnd::EnterSenses
// and ExitSenses): the sense view's HUD flag, the hero's events and the
// sense's sounds.

class entity_base;

// The sense HUD-force flag: set while the sense view is on, for whatever
// asks whether the HUD must show.
extern bool g_ui_senses_hud_force;

// Shows the sense view: the flag is set, the hero (when there is one) hears
// SENSES_ENTERED and, with the sound, "start_quellsense" goes through the
// hero's sound interface, or through the global sound object when he has
// none. The silent form puts the UI root's screen state in the HUD view (4).
void hud_senses_start(entity_base* hero, bool with_sound);
// Hides it again: the flag cleared, SENSES_EXITED and "exit_quellsense" the
// same way; the silent form puts the screen state back to rest (0).
void hud_senses_end(entity_base* hero, bool with_sound);
