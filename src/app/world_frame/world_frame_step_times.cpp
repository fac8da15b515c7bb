/*
 * Splits a frame's time among its steps with one running stamp: a restart sets the stamp, and each
 * step's end adds the span since it to that step's total and moves it on. The state is file-wide
 * and unlocked, so calls must not overlap.
 */
#include "app/world_frame/world_frame_step_times.h"

#include <chrono>

namespace {

using clock_type = std::chrono::steady_clock;

bool g_on = false;
// Enabling does not set this, so a restart must come before the first step's end.
clock_type::time_point g_last;
double g_seconds[world_frame_step_count] = {};

// Indexed by step number; a missing entry would still compile and leave a null name at the end.
constexpr const char* step_names[world_frame_step_count] = {
    "frame scratch",       "world clock",        "delayed destroys",   "sphere regions",     "moved entity list",
    "scripts",             "peds",               "zombies",            "animation",          "animation done",
    "mocomp",              "time interfaces",    "scene anims, beams", "camera data",        "mutation, path checks",
    "traffic",             "pending variants",   "player interface",   "AI",                 "ISE interfaces",
    "rotators, physical",  "pin hero",           "rigid bodies",       "ISE manager",        "ikcrawl finish",
    "moved-entity pass",   "timed entries",      "physics",            "world interface",    "particles",
    "fakir, polytubes",    "damage, orbiters",   "grenades, web walls", "camera switch",     "player late, HUD",
    "tentacles",           "mutation bones",     "dynamic, sounds",    "combo",              "sound requests",
    "render update",       "particle wait",      "quest givers",       "triggers",           "region table",
    "ped spawn search",    "spawn, stored",      "avoidance",          "pin hero again",
};

}  // namespace

void world_frame_step_times_enable(bool on) {
  g_on = on;
  // Runs when switching off too, so read the figures first.
  world_frame_step_times_clear();
}

bool world_frame_step_times_enabled() { return g_on; }

void world_frame_step_times_restart() {
  if (g_on) g_last = clock_type::now();
}

void world_frame_step_time_end(uint32_t step) {
  // An ignored step leaves the stamp alone, so its time falls to the next valid step.
  if (!g_on || step >= world_frame_step_count) return;
  const clock_type::time_point now = clock_type::now();
  // Adds up: spans of 2 ms and 3 ms without a clear between give 0.005.
  g_seconds[step] += std::chrono::duration<double>(now - g_last).count();
  g_last = now;
}

// Points at the live totals; copy them to keep them past a clear.
const double* world_frame_step_seconds() { return g_seconds; }

void world_frame_step_times_clear() {
  for (double& s : g_seconds) s = 0.0;
}

const char* world_frame_step_name(uint32_t step) { return step < world_frame_step_count ? step_names[step] : ""; }
