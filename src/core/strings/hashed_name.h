// A fixed-size name key (32 bytes): the hash of the whole text and its first
// 27 characters, lower-cased. Meta-animations chosen by file name, puppet
// animations and interface widgets look things up by it.
#pragma once

#include <cstddef>
#include <cstdint>

struct hashed_name {
  uint32_t hash;   // compute_string_hash of the whole text
  char text[28];   // the first 27 characters, lower-cased, then zeros

  // The empty key: hash 0, empty text.
  hashed_name() : hash(0), text{} {}
  // A null or empty text gives the empty key.
  explicit hashed_name(const char* name);

  friend bool operator==(const hashed_name& a, const hashed_name& b) { return a.hash == b.hash; }
};
static_assert(sizeof(hashed_name) == 32);
static_assert(offsetof(hashed_name, text) == 4);
