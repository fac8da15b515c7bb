#pragma once
// What the UI root asks of the game, the world and the hero: pauses and
// freezes, the hero's hit points and player interface, his respawn and the
// world's reset after it, the game scripts, the world's position cache and
// the save writer; the HUD's combat question and the zoom map's cameras
// and switches.

void install_ui_game_services();
void remove_ui_game_services();

// The hero's respawns since start-up (the headless summary reports them).
unsigned ui_game_respawn_count();
