#pragma once
// Pointer vector of mString: the slot array, then per element its 12-byte
// string record (aligned 4) and the string's text.

#include <cstdint>

#include "core/strings/mstring.h"
#include "resources/mash/mash_info.h"

struct mash_string_array {
  uint32_t in_place_extent;
  uint32_t count;
  mString** data;
  uint32_t capacity;
  uint8_t owns_elements;
  uint8_t pad[3];

  mash_string_array() = default;
  mash_string_array(const mash_string_array&) = delete;
  mash_string_array& operator=(const mash_string_array&) = delete;
  ~mash_string_array() { clear(); }

  void unmash_count(mash_info& info, void* owner, uint32_t section);
  void unmash(mash_info& info, void* owner, uint32_t section);

  bool lies_in_place(const void* p) const;
  // With owns_elements, last to first: an in-place string is destroyed where
  // it lies (a text in the pack's bytes is not freed); any other string is
  // destroyed and its 12 bytes freed. Then the array unless in place; the four
  // words become 0.
  void clear();

  uint32_t size() const { return count; }
  mString* operator[](uint32_t i) const { return data[i]; }
};
static_assert(sizeof(mash_string_array) == 20);

// Both names are in use for the same vector.
using mash_string_list = mash_string_array;
