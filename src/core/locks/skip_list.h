#pragma once
// The keyed skip list of the renderer's and the effects runtime's named-
// resource dictionaries. A node is an array of words: word 0 points to the
// item, word 1 + L is the successor at level L (the head's item word is
// unused). Each item holds its 32-bit key in its fourth word; every level is
// ordered by increasing key, compared unsigned. Lookup lives here; inserting
// and removing belong to the lists' owners (TODO(effects): insert, remove,
// clear and the level generator over `seed`).

#include <cstddef>
#include <cstdint>

struct skip_list {
  uint32_t seed;       // drawn with rand() when the list is constructed
  uint32_t max_level;  // 7 for every list of the program
  void** head;         // null while the list is empty
  uint32_t top_level;  // index of the top level in use

  // The item whose key equals the key holder's second word, or null.
  void* find(const void* key_holder) const;
};
static_assert(sizeof(skip_list) == 16, "skip_list is four words");
static_assert(offsetof(skip_list, head) == 8, "head at 8");
