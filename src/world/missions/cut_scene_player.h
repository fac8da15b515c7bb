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
  // A cut scene in progress whose clock can be read.
  bool is_clock_usable() const { return playing && clock_usable; }
  float clock_time() const { return clock_seconds; }
  void frame_advance(float dt);

  bool playing;         // set while a cut scene plays
  bool clock_usable;    // its clock is running
  float clock_seconds;  // the cut scene's clock
};

extern cut_scene_player* g_cut_scene_player;
