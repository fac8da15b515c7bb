#include "app/demo/reports/actors/respawn_report.h"

#include <cstdio>

#include "app/story_links/ui_game_link.h"

int respawn_report_line(char* out, size_t size) {
  const int n = snprintf(out, size, "respawns: %u", ui_game_respawn_count());
  return n < 0 ? 0 : n;
}
