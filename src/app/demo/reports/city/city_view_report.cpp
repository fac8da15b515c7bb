/*
 * Turns each rendered frame's visibility figures into counts, folds them into totals for the
 * process and prints a line whenever the period is reached. Regions and legos come from the frame
 * render data and stay 0 without it; culled entities come from a running total, so each frame
 * needs the total of the one before.
 */
#include "app/demo/reports/city/city_view_report.h"

#include <algorithm>
#include <cstdio>

#include "render/city/render_data/frame_render_data.h"
#include "render/city/occlusion/occlusion_state.h"
#include "render/city/visibility/entity_visibility.h"

namespace {

uint32_t report_period = 0;
uint32_t rendered_frames = 0;
// The entity passes count since the process started; a frame's share is the
// difference from the total at the end of the frame before.
uint64_t culled_before_frame = 0;
city_view_totals totals;

}  // namespace

city_view_counts city_view_counts_now() {
  city_view_counts c;
  if (frame_render_data* d = g_frame_render_data) {
    c.visible_regions = d->visible_regions.count;
    // The lego step's picks are what the late world pass draws.
    c.legos_drawn = d->sphere_legos.count + d->box_legos.count;
  }
  c.occluder_quads = occluder_quads_this_frame();
  c.entities_culled = static_cast<uint32_t>(entity_visibility_totals().culled - culled_before_frame);
  return c;
}

size_t city_view_report_line(char* out, size_t size, uint32_t frame, const city_view_counts& c) {
  int n = snprintf(out, size, "city view: frame %u, visible regions %u, occluder quads %u, legos drawn %u, entities culled %u",
                   frame, c.visible_regions, c.occluder_quads, c.legos_drawn, c.entities_culled);
  // snprintf answers the length the whole line needs, so a line cut by a 12 byte buffer is
  // answered as 11.
  if (n < 0 || size == 0) return 0;
  return static_cast<size_t>(n) < size ? static_cast<size_t>(n) : size - 1;
}

void city_view_report_set_period(uint32_t frames) {
  report_period = frames;
  // The period counts from here, while the totals carry on.
  rendered_frames = 0;
}

void city_view_report_frame() {
  ++rendered_frames;
  const city_view_counts c = city_view_counts_now();
  ++totals.frames;
  totals.most_visible_regions = std::max(totals.most_visible_regions, c.visible_regions);
  totals.most_occluder_quads = std::max(totals.most_occluder_quads, c.occluder_quads);
  totals.legos_drawn += c.legos_drawn;
  totals.entities_culled += c.entities_culled;
  // The zero test must come first, as it keeps the modulo from dividing by 0.
  if (report_period != 0 && rendered_frames % report_period == 0) {
    char line[160];
    city_view_report_line(line, sizeof line, rendered_frames, c);
    printf("%s\n", line);
  }
  // Moved only after the counts are taken: 100 before and 103 now gives 3, but moved first it
  // would give 0.
  culled_before_frame = entity_visibility_totals().culled;
}

city_view_totals city_view_totals_get() { return totals; }
