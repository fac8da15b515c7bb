// A text key that owns its text: a lower-case copy from the default heap,
// followed by the string_hash of the text as given.
#pragma once

#include <cstddef>
#include <cstdint>

struct hashed_string {
  char* text;     // owned; null for a null text
  uint32_t hash;  // compute_string_hash of the text (0 for null or empty)

  hashed_string() : text(nullptr), hash(0) {}
  explicit hashed_string(const char* source);
  ~hashed_string();
  hashed_string(const hashed_string& other);
  hashed_string& operator=(const hashed_string& other);

  const char* c_str() const { return text != nullptr ? text : ""; }
  friend bool operator==(const hashed_string& a, const hashed_string& b) { return a.hash == b.hash; }
};
static_assert(sizeof(hashed_string) == 8);
static_assert(offsetof(hashed_string, hash) == 4);
