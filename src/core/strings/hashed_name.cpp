/*
 * Hashes the whole name but keeps only a cut, lower-cased copy.
 */
#include "core/strings/hashed_name.h"

#include "core/strings/string_hash.h"

hashed_name::hashed_name(const char* name) : hash(0), text{} {
  if (name == nullptr || name[0] == '\0') return;
  hash = compute_string_hash(name);
  // The last byte is never written and stays zero.
  for (size_t i = 0; i + 1 < sizeof(text) && name[i] != '\0'; ++i) {
    char c = name[i];
    text[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
}
