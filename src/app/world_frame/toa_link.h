#pragma once
// Hands the TOA runner the hero's events and the pad: the chain's outcome is
// raised on the hero entity, and a prompt's button is down when the input
// manager reads it pressed on the keyboard or the pad. The HUD's prompt
// widget is the interface's own (ui/toa_prompt_link.h).

// Filled into the missions' game table that the mission link installs.
struct mission_game_services;
void toa_game_answers(mission_game_services& s);
