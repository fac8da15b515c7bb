#pragma once
// The low-health screen effect's view of the game: its pause flag, the cut
// scene player and the game's running time.

void install_health_screen_effect_services();
void remove_health_screen_effect_services();
