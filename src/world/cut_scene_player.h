#pragma once
// The cut scene player, created by the app and reached through a
// process-wide pointer. The tick lets frames run longer while it plays.
//
// TODO(world): scenes, their clock and sound, and frame_advance.

class cut_scene_player {
 public:
  cut_scene_player();
  ~cut_scene_player();

  bool is_playing() const { return playing; }

  bool playing;  // set while a cut scene plays
};

extern cut_scene_player* g_cut_scene_player;
