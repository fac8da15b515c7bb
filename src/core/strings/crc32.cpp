/*
 * Runs a word's four bytes, lowest first, through a lookup table built on demand.
 */
#include "core/strings/crc32.h"

namespace {

uint32_t table[256];
bool table_built = false;

}  // namespace

void crc32_build_table() {
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    // For n = 128 seven shifts leave 1, and the eighth gives 0xEDB88320.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  table_built = true;
}

uint32_t crc32_add_word(uint32_t word, uint32_t crc) {
  if (!table_built) crc32_build_table();
  uint32_t x = crc;
  for (int k = 0; k < 4; ++k) x = (x >> 8) ^ table[(x ^ (word >> (8 * k))) & 0xFF];
  return x ^ crc;
}
