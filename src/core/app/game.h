#pragma once
// The game: the one object that holds a running game for the whole process
// (the game flow, timing, pause, cameras, storage and the world). The app
// creates it last and deletes it first.
//
// TODO(core): the game flow, the world, cameras, storage and everything the
// frame does. Only what the frame tick and the main loop use is here yet.

#include <cstdint>

class game {
 public:
  game();
  ~game();

  // The game's part of one tick, with the capped frame time.
  void frame_advance(float dt);
  // Opens the frame's scenes and draws the world and the user interface.
  void render();

  bool quit_requested;      // set by the window and the main loop; read by the loop
  float last_tick_seconds;  // seconds of the last tick (of the whole pass while active)
  float present_seconds;    // read just before the frame is presented
  float spare_timing_seconds;  // third timing value: zeroed by every tick that renders
};

// The process-wide game, set by the app constructor, cleared by its destructor.
extern game* g_game;
