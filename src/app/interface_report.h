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
// the interface. The frames counted are those in which a followed actor had
// any of the four.

#include <cstddef>
#include <cstdint>

class entity_base;

struct interface_report_totals {
  uint32_t damage = 0;
  uint32_t time = 0;
  uint32_t script_data = 0;
  uint32_t physical = 0;
  uint32_t frames = 0;
  float hit_points = 0.0f;
  float max_hit_points = 0.0f;
  float time_factor = 0.0f;
  bool script_value_read = false;
  float script_value = 0.0f;
};

// The script data name whose value the line gives.
inline constexpr const char* interface_report_script_name = "demo_greeting";

// Samples the given actors (nulls are those not loaded); the world frame
// passes the demo's through interface_report_sample.
void interface_report_sample_actors(entity_base* const* actors, size_t count);
void interface_report_sample();
interface_report_totals interface_report_totals_get();
void interface_report_reset();
// The summary line (no newline) into out; the characters written.
int interface_report_line(char* out, size_t size);
