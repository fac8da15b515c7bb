#pragma once
// Initialisers of a few small records that states and interfaces embed.

#include <cstdint>

// The player interface's two-float value: both 0.
void float_pair_clear(float pair[2]);
// A four-float range: (0, 1, 4, 0).
void range_record_init_4(float record[4]);
// A five-float range: (0, 1, 2 pi, 0, 0).
void range_record_init_5(float record[5]);
// The second word of the entry that entries[index] points to; 0 for a
// negative index (-1 is "none").
uint32_t indexed_entry_second_word(const uint32_t* const* entries, int32_t index);

// Element i of an array of 96-byte records (no bound: the caller's index is
// inside its array).
inline void* record96_at(void* records, uint32_t i) { return static_cast<uint8_t*>(records) + 96u * i; }

// A callback slot that has nothing to do.
void noop_twice();
