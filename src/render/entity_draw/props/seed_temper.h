#pragma once
// The seed of an instance drawn without an actor's own seed word: the value
// tempered as the Mersenne twister tempers (without its last step), then one
// linear congruential step.

#include <cstdint>

// The Mersenne twister's tempering without its final y ^= y >> 18 (the
// masked shifts equal the generator's masks after the shift). Keeps 0 at 0.
inline uint32_t mt_temper(uint32_t y) {
  y ^= y >> 11;
  y ^= (y & 0xFF3A58ADu) << 7;
  y ^= (y & 0xFFFFDF8Cu) << 15;
  return y;
}

// One step of the animation's linear congruential generator.
inline uint32_t anim_lcg_step(uint32_t state) { return state * 1103515245u + 12345u; }

inline uint32_t temper_seed(uint32_t y) { return anim_lcg_step(mt_temper(y)); }
