/*
 * Turns UTF-8 into 16-bit units in one pass, each sequence or stray byte giving one unit.
 */
#include "app/wide_text.h"

#include <cstdint>

void wide_text_copy(char16_t* out, size_t capacity, const char* text) {
  if (capacity == 0) return;
  size_t n = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text != nullptr ? text : "");
  while (*p != 0 && n + 1 < capacity) {
    uint32_t c = *p;
    int more = c >= 0xE0 && c < 0xF0 ? 2 : (c >= 0xC0 && c < 0xE0 ? 1 : 0);
    bool valid = more > 0;
    // The terminator fails this test, so a sequence cut short never reads past the text's end.
    for (int i = 1; i <= more && valid; ++i) valid = (p[i] & 0xC0) == 0x80;
    if (valid) {
      c = more == 1 ? (c & 0x1F) : (c & 0x0F);
      // Bytes E2 82 AC give 0x2, 0x82, then 0x20AC.
      for (int i = 1; i <= more; ++i) c = (c << 6) | (p[i] & 0x3F);
      p += more + 1;
    } else {
      ++p;
    }
    out[n++] = static_cast<char16_t>(c);
  }
  out[n] = 0;
}
