#pragma once
// Binary search over a sorted table of 4-byte elements (handles, hashes,
// pointers) with a comparator, as the resource tables use it, and the
// comparator of plain 32-bit keys.

#include <cstdint>

// comparator(key, address of an element): < 0 when the key sorts before the
// element, > 0 after it, 0 when it matches.
using sorted_table_compare = int32_t (*)(const void* key, const void* element);

// Searches [low, high) of the table. Found: the element's index goes to
// *index (when given) and the answer is true. Not found (an empty range
// too): the insertion point goes to *index and the answer is false.
bool sorted_table_search(const void* key, const uint32_t* table, uint32_t low, uint32_t high, uint32_t* index,
                         sorted_table_compare compare);

// Compares the 32-bit values the two point at, unsigned: 1, -1 or 0.
int32_t u32_key_compare(const void* key, const void* element);
