/*
 * Hashes text byte by byte from a running value, so a name can be hashed in pieces. A string_hash
 * built from text takes its value from here unless a ready value or the keep flag bypasses it.
 */
#include "core/strings/string_hash.h"

#include <cctype>
#include <cstdio>

#include "core/strings/mstring.h"

uint32_t compute_string_hash(const char* text) { return string_hash_append(0, text); }

uint32_t string_hash_append(uint32_t h, const char* text) {
  if (!text) return h;
  for (const char* p = text; *p; ++p) {
    int c = static_cast<signed char>(*p);
    if (c >= 'A' && c <= 'Z') c += 32;
    h = h * 33 + static_cast<uint32_t>(c);
  }
  return h;
}

uint32_t compute_string_hash_ctype(const char* text) {
  uint32_t h = 0;
  if (!text) return 0;
  for (const char* p = text; *p; ++p) {
    unsigned char byte = static_cast<unsigned char>(*p);
    // isalpha and tolower need a value from 0 to 255, so the byte is made signed only after
    // folding.
    if (std::isalpha(byte)) byte = static_cast<unsigned char>(std::tolower(byte));
    h = h * 33 + static_cast<uint32_t>(static_cast<int>(static_cast<signed char>(byte)));
  }
  return h;
}

string_hash::string_hash(const char* text, uint32_t precomputed, int keep) {
  // value is not written on this path, so it holds whatever the storage held before.
  if (keep) return;
  if (precomputed != 0)
    value = precomputed;
  else
    value = compute_string_hash(text);
}

string_hash::string_hash(const mString& text) : string_hash(text.c_str(), 0) {}

void string_hash::set_text(const char* text) {
  value = 0;
  value = compute_string_hash(text);
}

const char* string_hash::to_string() const {
  static char buffer[11];
  std::snprintf(buffer, sizeof buffer, "0x%08x", value);
  return buffer;
}
