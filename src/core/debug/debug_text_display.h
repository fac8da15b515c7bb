#pragma once
// The on-screen debug text display. Nothing draws it in this program, but
// each debug_text_printf lands here with its place and colour, so whoever
// wants the texts (a test, an overlay later) can read them back. It keeps the
// last `capacity` texts; older ones make room for newer ones.

#include <cstddef>
#include <cstdint>

struct debug_text_line {
  float x;
  float y;
  uint32_t colour;
  char text[256];  // at most 255 characters and a terminator
};

constexpr size_t debug_text_display_capacity = 32;

// Keeps a copy of the text (cut at 255 characters).
void debug_text_display_add(float x, float y, uint32_t colour, const char* text);
// Texts kept, at most the capacity.
size_t debug_text_display_count();
// Copies text `index` (0 = the oldest kept) into `line`; false past the count.
bool debug_text_display_get(size_t index, debug_text_line* line);
void debug_text_display_clear();
