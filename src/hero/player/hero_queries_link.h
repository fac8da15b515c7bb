#pragma once
// The hero's answers to what the AI asks of it (player_interface_setup,
// interfaces/player/player_interface.h): the alignment from the meter
// manager, the poles from the anchor searches.

struct player_interface_setup_services;

// Sets the two members in s; the player interface set-up installs them with
// its own answers (hero/player_interface/player_interface_setup.h).
void hero_query_answers(player_interface_setup_services& s);
