#pragma once
// The seed of an instance drawn without an actor's own seed word: the value
// tempered as the Mersenne twister tempers (without its last step), then one
// linear congruential step.

#include <cstdint>

inline uint32_t temper_seed(uint32_t y) {
  y ^= y >> 11;
  y ^= (y & 0xFF3A58ADu) << 7;
  y ^= (y & 0xFFFFDF8Cu) << 15;
  return y * 1103515245u + 12345u;
}
