/*
 * Prints the tube drawing's tally as one summary line, changing no counter.
 */
#include "app/demo/reports/engine/polytube_report.h"

#include <cstdio>

#include "render/polytube/polytube_draw.h"

int polytube_report_line(char* out, size_t size) {
  const polytube_draw_tally& t = polytube_draw_tally_get();
  // The casts match %llu whatever the counters' own width; a count of 1 prints "device", 0 or 2
  // "devices".
  const int n = snprintf(out, size, "tubes: %llu windows drawn from the device's grid, %llu without it; the grid made on %u %s",
                         static_cast<unsigned long long>(t.windows_on_device),
                         static_cast<unsigned long long>(t.windows_without_buffers), t.device_builds,
                         t.device_builds == 1 ? "device" : "devices");
  return n < 0 ? 0 : n;
}
