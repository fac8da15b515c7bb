#pragma once
// Hands the input layer what it asks of the game, the front end, the user
// interface, the hero and the cameras (hwospc/input/input_game_services.h).
// The app calls it once, before it creates the input managers, and resets
// the table once they are gone.

void install_input_game_services();
