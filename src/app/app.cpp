#include "app/app.h"

#include <new>

#include "ai/locomotion/walking/ai_avoidance.h"
#include "app/game/game.h"
#include "app/register_app.h"
#include "audio/game_sound.h"
#include "common/call_log.h"
#include "core/base/process_flags.h"
#include "core/files/nfl.h"
#include "core/memory/heap.h"
#include "core/time/busy_timers.h"
#include "entity/events/event_registry.h"
#include "entity/model/services/game_state.h"
#include "hero/player_interface/controls/player_interface_input.h"
#include "hwospc/input/input_mgr.h"
#include "physics/collision_frame.h"
#include "render/ngl/ngl.h"
#include "render/postprocess/post_process.h"
#include "resources/packs/streaming/pack_streaming.h"
#include "resources/params/param_values.h"
#include "ui/front_end_input.h"
#include "world/missions/cutscenes/cut_scene_player.h"
#include "world/objects/advertising_client.h"

app* g_app = nullptr;
app_frame_stats app_stats = {0, 0, 0.0};

void app_create() {
  platform::call_log_record("engine", "app_create");
  // The app comes from the default heap (its keld_base part says so).
  g_app = new app();
}

void app_delete() {
  delete g_app;
  g_app = nullptr;
}

// The app object alone: the libraries and the game are steps of the
// process's start list, on either side of it.
app::app() : game_object(nullptr), render_skip_frames(0) {
  frame_timer.restart();
  jobs_enabled = true;
  app_render_skip_owner = this;
}

app::~app() {
  app_render_skip_owner = nullptr;
  // The keld_base part releases the entity handle last.
}

void app::tick() {
  jobs_enabled = true;
  float cap = g_game_state.cut_scene_playing ? cut_scene_dt_cap : dt_cap;

  hires_timer tick_timer;
  collision_frame_begin();
  tick_timer.restart();
  event_registry_frame_purge();
  ui_write_input_keys();
  hero_write_input_keys();
  if (g_input_mgr != nullptr) g_input_mgr->poll_devices();

  // No lower bound and no waiting: the frame takes as long as it takes.
  float dt = frame_timer.elapsed_seconds();
  if (dt > cap) dt = cap;
  frame_timer.restart();
  g_busy_timers().advance(dt);

  ai_avoidance_wait_jobs_once(0, 0);
  param_texts_frame_purge();
  nflUpdate();
  post_process_advance(dt);
  pack_streaming_step(dt, streaming_budget);
  memory_heap::refresh_marks(false);
  game_object->frame_advance(dt);

  ++app_stats.ticks;
  app_stats.simulated_seconds += dt;

  if (render_skip_frames != 0) {
    --render_skip_frames;
    if (render_skip_frames < 0) render_skip_frames = 0;
    game_sound_wait_jobs_once(0, 1);
    return;
  }

  game_object->render();
  hires_timer present_timer;
  game_object->present_seconds = present_timer.elapsed_seconds();
  nglPresent();
  advertising_client_update();
  game_sound_wait_jobs_once(0, 1);
  game_object->last_tick_seconds = tick_timer.elapsed_seconds();
  game_object->spare_timing_seconds = 0.0f;
  ++app_stats.renders;
}
