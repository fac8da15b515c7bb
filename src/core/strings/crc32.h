// CRC-32 over 32-bit words with the reflected table of 0x04C11DB7, without
// pre- or post-inversion; the starting value is folded back into the result.
#pragma once

#include <cstdint>

// Builds the table; crc32_add_word runs it on first use.
void crc32_build_table();

uint32_t crc32_add_word(uint32_t word, uint32_t crc);

struct crc32_accumulator {
  uint32_t value;

  uint32_t add(uint32_t word) {
    value = crc32_add_word(word, value);
    return value;
  }
};

static_assert(sizeof(crc32_accumulator) == 4);
