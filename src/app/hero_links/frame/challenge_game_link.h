#pragma once
// The hero's challenges reach the game's animated camera and the world's
// region table through these.

void install_challenge_game_services();
void remove_challenge_game_services();
