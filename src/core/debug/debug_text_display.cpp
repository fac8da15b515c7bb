/*
 * Keeps the latest debug texts in a fixed ring shared by all threads. Adding overwrites the oldest
 * line once the ring is full, and reading counts from the oldest kept; each function holds the one
 * mutex throughout.
 */
#include "core/debug/debug_text_display.h"

#include <cstring>
#include <mutex>

namespace {

// Any thread may print debug text; the display is shared.
std::mutex display_mutex;
debug_text_line lines[debug_text_display_capacity];
size_t first = 0;  // the oldest kept
size_t count = 0;

}  // namespace

void debug_text_display_add(float x, float y, uint32_t colour, const char* text) {
  std::lock_guard<std::mutex> lock(display_mutex);
  // When the ring is full this is the oldest line's slot, so first must move on as it is
  // overwritten.
  size_t at = (first + count) % debug_text_display_capacity;
  if (count == debug_text_display_capacity) {
    first = (first + 1) % debug_text_display_capacity;
  } else {
    ++count;
  }
  debug_text_line& line = lines[at];
  line.x = x;
  line.y = y;
  line.colour = colour;
  // One byte is left for the terminator; a null text is stored as an empty line.
  size_t length = text != nullptr ? strnlen(text, sizeof(line.text) - 1) : 0;
  if (length != 0) memcpy(line.text, text, length);
  line.text[length] = '\0';
}

size_t debug_text_display_count() {
  std::lock_guard<std::mutex> lock(display_mutex);
  return count;
}

// Copies the line out under the lock, so a later add cannot change what the caller holds.
bool debug_text_display_get(size_t index, debug_text_line* line) {
  std::lock_guard<std::mutex> lock(display_mutex);
  if (index >= count || line == nullptr) return false;
  *line = lines[(first + index) % debug_text_display_capacity];
  return true;
}

void debug_text_display_clear() {
  std::lock_guard<std::mutex> lock(display_mutex);
  first = 0;
  count = 0;
}
