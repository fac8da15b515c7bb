#pragma once
// The cut scene player, created by the app and reached through a
// process-wide pointer. The tick lets frames run longer while it plays.
//
// TODO(world): scenes, their clock and sound, and frame_advance.

#include <cstdint>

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

  // The scene being played. TODO(world): the cut scene record; for now the
  // two values the frame render reads from it.
  static constexpr uint32_t scene_flag_keep_near = 0x8000;  // bit 15: keep the near draw range
  bool has_current_scene = false;
  uint32_t scene_flags = 0;
  float scene_near_plane = 0.25f;
};

extern cut_scene_player* g_cut_scene_player;
