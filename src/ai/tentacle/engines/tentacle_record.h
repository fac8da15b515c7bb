#pragma once
// A record of the tentacle engines: a word, twelve floats and two bytes, in
// that order. Copied and exchanged field by field, so that the two padding
// bytes after the flags are never read.

#include <cstddef>
#include <cstdint>

struct tentacle_record {
  uint32_t word;
  float values[12];
  uint8_t flags[2];
};
static_assert(offsetof(tentacle_record, values) == 4);
static_assert(offsetof(tentacle_record, flags) == 52);
static_assert(sizeof(tentacle_record) == 56);

// Every field of the source into the destination.
void tentacle_record_copy(tentacle_record& destination, const tentacle_record& source);
// The two records exchanged through a temporary copy.
void tentacle_record_swap(tentacle_record& a, tentacle_record& b);
