#pragma once
// Seeds of drawn instances. mt_temper is the Mersenne twister's output
// tempering without its last step: it spreads neighbouring values (section
// addresses, instance numbers) over unrelated seeds. temper_seed adds one
// linear congruential step for the instances drawn without an actor's own
// seed word.

#include <cstdint>

// The Mersenne twister's tempering without its final y ^= y >> 18. Keeps 0
// at 0.
inline uint32_t mt_temper(uint32_t y) {
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  return y;
}

// One step of the animation's linear congruential generator.
inline uint32_t anim_lcg_step(uint32_t state) { return state * 1103515245u + 12345u; }

inline uint32_t temper_seed(uint32_t y) { return anim_lcg_step(mt_temper(y)); }
