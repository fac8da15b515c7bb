#pragma once
// The game's UTF-8 texts as the 16-bit wide text the platform services take.

#include <cstddef>

// Copies the text into `out` (capacity characters, the terminator included),
// cut to fit and always ended; null gives the empty text. A byte that starts
// no valid sequence stands for itself.
void wide_text_copy(char16_t* out, size_t capacity, const char* text);

template <size_t N>
void copy_text(char16_t (&out)[N], const char* text) {
  wide_text_copy(out, N, text);
}
