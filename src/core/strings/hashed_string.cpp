/*
 * Gives each key its own lower-case text, which the destructor frees, and carries the hash along
 * with it. Copies take the stored hash over instead of computing it again.
 */
#include "core/strings/hashed_string.h"

#include "core/strings/string_hash.h"
#include "core/strings/text_heap.h"
#include "core/strings/text_utils.h"

hashed_string::hashed_string(const char* source) : text(nullptr), hash(0) {
  hash = source != nullptr ? compute_string_hash(source) : 0;
  lower_case_copy(&text, source);
}

hashed_string::~hashed_string() { strings_detail::text_free(text); }

hashed_string::hashed_string(const hashed_string& other) : text(nullptr), hash(other.hash) {
  lower_case_copy(&text, other.text);
}

hashed_string& hashed_string::operator=(const hashed_string& other) {
  if (this == &other) return *this;
  // The new copy is made before the old text is freed.
  char* copy = nullptr;
  lower_case_copy(&copy, other.text);
  strings_detail::text_free(text);
  text = copy;
  hash = other.hash;
  return *this;
}
