#pragma once
// The combo and rpg interfaces' rewards joined to the areas that answer them
// today: the achievement tracker and the global texts (the combo results'
// formats). The HUD, the screen effects, the quest events and the orbs keep
// their defaults until those areas exist.

void install_reward_services();
void remove_reward_services();
