#pragma once
// Entities keep their render colour as one 32-bit word in the byte order of
// color32; the natives that tint read and write it through these.

#include <cstdint>
#include <cstring>

#include "core/math/records/color32.h"

inline color32 render_colour_of_word(uint32_t word) {
  color32 c;
  std::memcpy(&c, &word, sizeof c);
  return c;
}
inline uint32_t render_colour_word(color32 c) {
  uint32_t word;
  std::memcpy(&word, &c, sizeof word);
  return word;
}
