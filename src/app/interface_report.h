#pragma once
// What the demo's actors' entity interfaces were over a run, for the headless
// run's summary:
//
//   entity interfaces: 1 actors with damage (hit points 300/400), 1 with time
//   (frame factor 1.00), 1 with script data (demo_greeting 7 through the
//   entity), 21 physical, over N world frames
//
// (one line). The actors followed are the demo's, by name: "demo_guard",
// "demo_walker" and the crates. Sampled once a world frame: the counts are
// the most seen loaded at once; the hit points, the time factor and the
// script value are read through the entity's named values and its time
// factor, as the game's own steps read them, from the first actor that has
// the interface; the hit points are those first read (as the image loaded
// them: the damage path's line follows what the hits did to them). The
// frames counted are those in which a followed actor had any of the four.
//
// A second line follows the damage path through the same actors:
//
//   damage path: 3 hits received by 1 actors (hit points 0/400), at most 1
//   interfaces in the per-frame update, 1 died, 1 hidden
//
// The hits are read from each damage interface's hit counter, which the
// damage path raises by one a hit and the per-frame update may clear a
// second after the last: every rise between two samples counts, and a
// counter below the last sample was cleared, so what it holds is new hits. The hit points are the latest of the first
// actor hit; the per-frame update's count is the most interfaces its pending
// list held at a sample; "died" are the followed actors hit whose hit points
// are below 1, "hidden" those of them no longer visible.

#include <cstddef>
#include <cstdint>

class entity_base;

struct interface_report_totals {
  uint32_t damage = 0;
  uint32_t time = 0;
  uint32_t script_data = 0;
  uint32_t physical = 0;
  uint32_t frames = 0;
  bool hit_points_read = false;
  float hit_points = 0.0f;
  float max_hit_points = 0.0f;
  float time_factor = 0.0f;
  bool script_value_read = false;
  float script_value = 0.0f;
};

struct damage_path_totals {
  uint32_t hits = 0;
  uint32_t actors_hit = 0;
  float hit_points = 0.0f;
  float max_hit_points = 0.0f;
  uint32_t most_pending = 0;
  uint32_t died = 0;
  uint32_t hidden = 0;
};

// The script data name whose value the line gives.
inline constexpr const char* interface_report_script_name = "demo_greeting";

// Samples the given actors (nulls are those not loaded); the world frame
// passes the demo's through interface_report_sample.
void interface_report_sample_actors(entity_base* const* actors, size_t count);
void interface_report_sample();
interface_report_totals interface_report_totals_get();
damage_path_totals interface_report_damage_path_get();
void interface_report_reset();
// The summary lines (no newline) into out; the characters written.
int interface_report_line(char* out, size_t size);
int interface_report_damage_path_line(char* out, size_t size);
