#include "common/utf16.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf16ToUtf8, EncodesEachLengthAndPairsAndKeepsLoneSurrogates) {
  struct row {
    std::u16string in;
    std::string out;
  };
  const row rows[] = {
      {u"", ""},
      {u"A", "A"},
      {u"\u00e9", "\xC3\xA9"},
      {u"\u20ac", "\xE2\x82\xAC"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {std::u16string(1, char16_t(0xD83D)), "\xED\xA0\xBD"},            // high half at the end
      {std::u16string{char16_t(0xDE00), u'x'}, "\xED\xB8\x80x"},        // low half first
      {std::u16string{u'a', char16_t(0), u'b'}, std::string("a\0b", 3)},  // a NUL inside is kept
  };
  for (const row& r : rows) EXPECT_EQ(platform::utf16_to_utf8(r.in), r.out);
}

}  // namespace
