#pragma once
// The orientations keep an owner's current up while its player interface
// holds it: each of the two holds is one of the interface's timed flags (on,
// and its delay run out).

void install_orientation_player_services();
void remove_orientation_player_services();
