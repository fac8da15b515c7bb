#pragma once
// What the city's visibility did, for a person watching a headless run:
// every few rendered world frames one line on stdout with the regions seen,
// the occluder quads the occlusion state was built from, the legos drawn and
// the entities the entity pass culled in that frame.
//
//   city view: frame 120, visible regions 4, occluder quads 37, legos drawn 12, entities culled 3

#include <cstddef>
#include <cstdint>

struct city_view_counts {
  uint32_t visible_regions = 0;
  uint32_t occluder_quads = 0;
  uint32_t legos_drawn = 0;
  uint32_t entities_culled = 0;
};

// The counts of the frame last rendered.
city_view_counts city_view_counts_now();
// The line for a frame (no newline); answers the characters written.
size_t city_view_report_line(char* out, size_t size, uint32_t frame, const city_view_counts& counts);

// A line every `frames` rendered world frames (0, the default: none).
void city_view_report_set_period(uint32_t frames);
// Run once per rendered world frame, after the frame's world passes.
void city_view_report_frame();

// What the frames reported since the process started: how many, the most
// regions in view and occluder quads in one frame, and the legos drawn and
// entities culled in all.
struct city_view_totals {
  uint32_t frames = 0;
  uint32_t most_visible_regions = 0;
  uint32_t most_occluder_quads = 0;
  uint64_t legos_drawn = 0;
  uint64_t entities_culled = 0;
};
city_view_totals city_view_totals_get();
