#pragma once
// The hero's player interface frame reaches the game's camera, its speed
// blur level, the summon manager, the world clock and the hero's meters
// through these; the hero's ground probe reaches the regions' ground
// heights.

void install_player_frame_services();
void remove_player_frame_services();
