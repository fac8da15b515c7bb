#include "app/city_view_report.h"

#include <cstdio>


namespace {

uint32_t report_period = 0;
uint32_t rendered_frames = 0;

}  // namespace

city_view_counts city_view_counts_now() {
  city_view_counts c;
  // TODO(render): the visible regions and the lego picks from the frame
  // render data, the occluder quads and the culled entities from the
  // occlusion state and the entity pass.
  return c;
}

size_t city_view_report_line(char* out, size_t size, uint32_t frame, const city_view_counts& c) {
  int n = snprintf(out, size, "city view: frame %u, visible regions %u, occluder quads %u, legos drawn %u, entities culled %u",
                   frame, c.visible_regions, c.occluder_quads, c.legos_drawn, c.entities_culled);
  if (n < 0 || size == 0) return 0;
  return static_cast<size_t>(n) < size ? static_cast<size_t>(n) : size - 1;
}

void city_view_report_set_period(uint32_t frames) {
  report_period = frames;
  rendered_frames = 0;
}

void city_view_report_frame() {
  ++rendered_frames;
  if (report_period == 0 || rendered_frames % report_period != 0) return;
  char line[160];
  city_view_report_line(line, sizeof line, rendered_frames, city_view_counts_now());
  printf("%s\n", line);
}
