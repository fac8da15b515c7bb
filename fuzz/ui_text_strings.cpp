// Texts of the game's tables through the UI's text object: the input's
// first byte chooses word wrap, the alignments and the reveal, the next two
// the box width, and the rest is the string. It is laid out, revealed,
// measured and filled as a format; its tokens are also parsed straight from
// the input's bytes, which hold no terminating zero.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "ui/text/button_tokens.h"
#include "ui/text/text.h"
#include "ui/text/text_font_test_support.h"
#include "ui/text/text_format.h"
#include "ui/text/ui_fonts.h"

using ui_text_test::memory_font;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  static memory_font letters(6, 32, 96, 4, 0), buttons(11, 33, 96, 4, 0);
  for (int i = 0; i < ui_font_count; ++i) ui_font_override(i, i == 2 || i >= 5 ? &buttons.font : &letters.font);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint8_t mode = data[0];
  const float box = static_cast<float>(data[1] | data[2] << 8) * 0.25f;
  const char* bytes = reinterpret_cast<const char*>(data + 3);
  const int length = static_cast<int>(size - 3);
  for (int i = 0; i < length; ++i) {
    uint8_t glyph = 0;
    (void)parse_button_token(bytes + i, &glyph, length - i);
  }
  (void)count_button_text_glyphs(bytes, length);

  const std::string s(bytes, static_cast<size_t>(length));
  IGO3DText t(0);
  t.SetBoxSize(box, 100.0f);
  t.SetWordWrap((mode & 1) != 0);
  t.SetHorizontalAlignment((mode >> 1) & 3);
  t.SetVerticalAlignment((mode >> 3) & 3);
  t.SetText(mString(s.c_str()));
  t.typewriter = (mode & 0x20) != 0;
  t.line_reveal = (mode & 0x40) != 0;
  for (int step = 0; step < 8; ++step) t.UpdateReveal(0.05f);
  if ((mode & 0x80) != 0) {
    t.SetWordWrap((mode & 1) == 0);  // a relayout in the middle of the reveal
    t.UpdateReveal(0.3f);
  }
  (void)t.IsRevealComplete();
  (void)t.MeasureWidestLine();
  (void)t.GetMaxLineWidth();
  for (int i = 0; i <= t.GetLineCount(); ++i) (void)t.GetLineText(i);
  (void)ui_format_text(s.c_str(), {7, "x"});
  return 0;
}
