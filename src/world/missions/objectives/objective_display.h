#pragma once
// The heads-up display's objective lines, as the mission progression
// registry hands them to the announcement message box. The box is a widget
// of the user interface, above the world: the lines go through the missions'
// HUD services (world/missions/mission_hud.h).

#include <cstdint>

#include "core/math/records/color32.h"

// The kind of every objective line, so a refresh removes exactly its own.
inline constexpr uint32_t objective_line_kind = 23876;

struct objective_display_line {
  const char* text;  // valid for the call only
  float number;      // 10.0 for objective lines
  uint32_t kind;
  uint32_t sequence;  // the registry's display sequence: rises by one per line, never reset
  float indent;       // 10 per level below the first
  float size;         // 4 required, 3 optional
  color32 colour;
};
