#pragma once
// The combo and rpg interfaces' rewards joined to the areas that answer them
// today: the achievement tracker, the global texts (the combo results'
// formats) and the user interface's screen-point effects and conversion
// (which answers only while the game has a camera). The HUD, the quest
// events and the orbs keep their defaults until those areas exist.

// Set into the interfaces' game table (entity_links/interfaces_game_link.h).
struct interfaces_game_services;
void reward_answers(interfaces_game_services& s);
