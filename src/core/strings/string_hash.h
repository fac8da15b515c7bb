// Names of things (classes, resources, parameters, widgets, flags) are kept as
// 32-bit hashes of their text: h = h * 33 + c from 0, the letters A-Z folded
// to lower case and every byte taken as a signed 8-bit value.
#pragma once

#include <cstdint>

class mString;

// 0 for a null or empty text.
uint32_t compute_string_hash(const char* text);

// Goes on hashing from h over the text: the hash of the name whose hash is h
// with the text appended (h for a null or empty text).
uint32_t string_hash_append(uint32_t h, const char* text);

// The behaviour-script parser's variant: folds case through the C library
// (isalpha/tolower). Gives the same value as compute_string_hash for ASCII.
uint32_t compute_string_hash_ctype(const char* text);

struct string_hash {
  uint32_t value;

  string_hash() : value(0) {}
  string_hash(uint32_t precomputed) : string_hash(nullptr, precomputed) {}
  // So that a literal 0 picks the value form rather than a null text.
  string_hash(int precomputed) : string_hash(nullptr, static_cast<uint32_t>(precomputed)) {}
  string_hash(const char* text) : string_hash(text, 0) {}
  string_hash(const mString& text);

  // The general form. A non-zero keep flag leaves the stored value as it is
  // (statics that were already set keep their value); otherwise a non-zero
  // precomputed value is taken as it is, and only a zero one hashes the text.
  string_hash(const char* text, uint32_t precomputed, int keep = 0);

  void set_text(const char* text);
  // The value differs from the hash of the empty text (0).
  bool is_set() const { return value != 0; }

  // "0x%08x" in one process-wide buffer that the next call overwrites.
  const char* to_string() const;

  friend bool operator==(string_hash a, string_hash b) { return a.value == b.value; }
  friend bool operator!=(string_hash a, string_hash b) { return a.value != b.value; }
  friend bool operator<(string_hash a, string_hash b) { return a.value < b.value; }
};

static_assert(sizeof(string_hash) == 4);
