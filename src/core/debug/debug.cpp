#include "core/debug/debug.h"

#include <cstdarg>
#include <cstdio>

#include "core/debug/debug_text_display.h"
#include "core/debug/platform_hooks.h"

namespace {
constexpr size_t debug_buffer_size = 512;
constexpr size_t debug_text_buffer_size = 256;
}  // namespace

void debug_printf(const char* format, ...) {
  // Any thread may report: the text lives on this call's stack and only the
  // hook is shared. A text that does not fit is cut at 511 characters.
  char buffer[debug_buffer_size];
  va_list args;
  va_start(args, format);
  int written = vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  if (written < 0) buffer[0] = '\0';
  if (platform_hooks.message_output != nullptr) platform_hooks.message_output(buffer);
}

void debug_text_printf(float x, float y, uint32_t colour, const char* format, ...) {
  // Formatted as the screen overlay needs it and kept by the display;
  // nothing draws it in this program.
  char buffer[debug_text_buffer_size];
  va_list args;
  va_start(args, format);
  int written = vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  if (written < 0) buffer[0] = '\0';
  debug_text_display_add(x, y, colour, buffer);
}
