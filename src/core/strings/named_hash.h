// A name kept as its hash, with an optional owned copy of its text for
// display. The hash is authoritative; the text may be absent.
#pragma once

#include <cstdint>

#include "core/strings/string_hash.h"

struct named_hash {
  char* text;        // owned heap copy, or null
  string_hash hash;

  named_hash() : text(nullptr), hash() {}
  named_hash(string_hash value) : text(nullptr), hash(value) {}
  // Keeps a lower-cased copy of the text beside its hash.
  explicit named_hash(const char* name);
  named_hash(const named_hash& other);
  ~named_hash();

  // Frees the own text, copies the hash and makes an own copy of the
  // other's text (a null text stays null).
  named_hash& operator=(const named_hash& other);

  // The own text; without one, the hash as "0x%08X" in the next of 16
  // rotating static buffers (a pointer stays valid for 15 further calls).
  const char* c_str() const;
};

static_assert(sizeof(named_hash) == 8);
static_assert(__builtin_offsetof(named_hash, hash) == 4);
