#pragma once
// Class-name hashes known at compile time. Same value as compute_string_hash
// (core/strings/string_hash.h): h = h * 33 + c from 0, A-Z folded, bytes signed.

#include <cstdint>

constexpr uint32_t mash_name_hash(const char* text) {
  uint32_t h = 0;
  if (text == nullptr) return 0;
  for (; *text; ++text) {
    int c = static_cast<signed char>(*text);
    if (c >= 'A' && c <= 'Z') c += 32;
    h = h * 33u + static_cast<uint32_t>(c);
  }
  return h;
}
