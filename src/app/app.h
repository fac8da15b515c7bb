#pragma once
// The app: the one object that owns the game, and app::tick, the body of
// one frame of the main loop. The process's start list (app/start_list.cpp)
// makes it before the libraries start and the game after them, and takes
// them down in reverse.

#include <cstdint>
#include <span>

#include "core/base/singleton.h"
#include "core/time/hires_timer.h"
#include "entity/model/keld_base.h"

class game;
struct job_type;

class app : public singleton, public keld_base {
 public:
  app();
  ~app() override;

  void tick();

  // Frame-time caps: while a cut scene plays, and otherwise.
  static constexpr float cut_scene_dt_cap = 0.5f;
  static constexpr float dt_cap = 0.05f;
  // Time budget of the pack streaming step of one tick.
  static constexpr float streaming_budget = 0.002f;

  game* game_object;         // also published in g_game
  hires_timer frame_timer;   // restarted by each tick once dt has been taken
  int32_t render_skip_frames;  // coming ticks that skip rendering; never left below 0
  // The presentation switches scripts set: the full-screen blur amount the
  // post-process reads, and the bytes that switch the interface off (the
  // HUD reads it) and keep the player from pausing (the pause gate reads
  // it).
  float blur_amount = 0.0f;
  uint8_t interface_disabled = 0;
  uint8_t pause_disabled = 0;
};

// The process-wide app; set by app_create, null when its allocation failed.
extern app* g_app;

// Allocates and constructs the app and stores it in g_app / deletes it and
// clears g_app (the app object's step).
void app_create();
void app_delete();

// Starts the job queue and registers every job type; once at start-up,
// before the file library starts. The queue has one worker thread a
// processor, at most app_worker_limit.
void app_register_job_types();
// The most worker threads the queue starts with (3 unless set before
// app_register_job_types; the command line takes 0 to 3), so by default one
// worker a processor up to three. With 0 every job runs on the thread that
// waits for it, in the order queued: jobs that draw from the per-thread
// `rand` then draw the same numbers in every run. On the demo city three
// workers are about even with inline (docs/core-jobs.md has the figures).
inline int32_t app_worker_limit = 3;
// Unregisters every job type (in registration order) and stops the queue;
// once at shut-down, after the file library.
void app_unregister_job_types();
// Every module's job type in the order the game relies on: the order of the
// ids a fresh table hands out, and of the unregistration too.
std::span<job_type* const> app_job_types();

// What the ticks have done so far, for the runner's frame summary.
struct app_frame_stats {
  uint32_t ticks;
  uint32_t renders;
  double simulated_seconds;  // sum of the capped frame times
};
extern app_frame_stats app_stats;
