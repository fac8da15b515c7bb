#pragma once
// The particle runtime's randomness: each particle keeps one index r (0 to
// 478) and each random property reads a fixed entry r + k after it, k up to
// 38. Beside the float, an entry's low 16 bits are a fraction 0 to 65535.

#include <cstdint>

constexpr int efx_random_table_values = 479;
constexpr int efx_random_table_repeat = 39;
constexpr int efx_random_table_size = efx_random_table_values + efx_random_table_repeat;

extern const float efx_random_table[efx_random_table_size];

// The low 16 bits of entry i.
uint32_t efx_random_fraction(uint32_t index);
