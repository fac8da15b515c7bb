#pragma once
// Process-wide debug reporter. Any thread may call these; each call formats
// into its own stack buffer and hands the text to the message-output hook
// (see core/debug/platform_hooks.h). With the default hook the text is dropped.

#include <cstdint>

// Formats into a 512-byte buffer; longer texts are cut, never overrun.
void debug_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// On-screen debug text: formats into a 256-byte buffer (at most 255
// characters) and hands it to the debug text display
// (core/debug/debug_text_display.h), which keeps it; nothing draws it.
void debug_text_printf(float x, float y, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
