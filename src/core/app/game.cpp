#include "core/app/game.h"

#include "common/call_log.h"

game* g_game = nullptr;

game::game()
    : quit_requested(false),
      last_tick_seconds(0),
      present_seconds(0),
      spare_timing_seconds(0),
      last_frame_dt(0),
      paused(false) {
  platform::call_log_record("engine", "game::game");
}

game::~game() { platform::call_log_record("engine", "game::~game"); }

// TODO(core): smoothing, the spawn manager, frame_step and the game flow.
void game::frame_advance(float dt) { last_frame_dt = dt; }

// TODO(core): scenes, the world, effects and the user interface.
void game::render() {}
