#pragma once
// Hands the cut-scene player and the cut-scene resource what they ask of the
// areas above the world: the scene animations' lengths, starting, stopping
// and reading them through the world's scene-animation player, the entities
// the scenes park, create and restore, the hero's freezes and his readying,
// the camera's option and focus, the letterbox, the HUD hidden and restored,
// the black screen's fades (the interface's loading screen as a plain
// cover) and the cut-scene sound. What is not answered here keeps the
// player's defaults.

#include <cstdint>

// Filled into the missions' game table, which the mission link installs.
struct mission_game_services;
void cut_scene_player_answers(mission_game_services& s);

// What reached the interface and the sound over the process: the black
// screen's fades to black, the HUD hidden, the soundtracks the sound kit
// took.
struct cut_scene_tally {
  uint32_t fades = 0;
  uint32_t hud_hidden = 0;
  uint32_t sounds = 0;
};
const cut_scene_tally& cut_scene_tally_get();
void cut_scene_tally_reset();
