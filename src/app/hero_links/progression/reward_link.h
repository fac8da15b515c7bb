#pragma once
// The combo and rpg interfaces' rewards joined to the areas that answer them
// today: the achievement tracker, the global texts (the combo results'
// formats) and the screen-point effects. The HUD, the quest events and the
// orbs keep their defaults until those areas exist.

#include <cstdint>

// Plays the named effect on the world entity at the world point the current
// view shows at the virtual-screen point (x, y) at the given depth, turned
// as the current camera (world axes without one). Nothing outside a world.
void ui_play_screen_effect(uint32_t effect_name_hash, float x, float y, float depth);

void install_reward_services();
void remove_reward_services();
