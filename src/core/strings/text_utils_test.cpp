/*
 * Checks the text helpers mainly at their bounds: exact fits, cuts, nulls, counts outside the
 * range and unknown platforms. Several tests place known values just beyond what a helper may
 * write, to show that it stops in time.
 */
#include "core/strings/text_utils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "core/strings/named_hash.h"
#include "fixtures/support/debug_capture.h"

namespace {

TEST(TextUtils, CopyTextStaysInsideItsRoom) {
  const struct {
    const char* src;
    size_t capacity;
    const char* want;
    bool reported;
  } cases[] = {
      {"abc", 4, "abc", false},  // exactly the bound: three characters and the zero
      {"abcd", 4, "abc", true},
      {"", 1, "", false},
      {"abc", 1, "", true},
      {nullptr, 4, "", false},
  };
  for (const auto& c : cases) {
    char buffer[8];
    // The fill shows a write past the capacity: with capacity 4, buffer[4] to buffer[7] must still
    // be '#'.
    std::memset(buffer, '#', sizeof(buffer));
    debug_capture capture;
    EXPECT_EQ(copy_text(buffer, c.capacity, c.src), buffer);
    EXPECT_STREQ(buffer, c.want) << c.capacity;
    for (size_t i = c.capacity; i < sizeof(buffer); ++i) EXPECT_EQ(buffer[i], '#') << "past the room: " << i;
    EXPECT_EQ(capture.count() != 0, c.reported) << (c.src ? c.src : "(null)");
  }
  char untouched = '#';
  copy_text(&untouched, 0, "abc");
  EXPECT_EQ(untouched, '#');
}

TEST(TextUtils, ArrayContainsReadsAtMostItsThirtyWords) {
  small_word_array a{};
  // The words run from 100 to 129, so finding 129 with a count of 40 shows that too large a count
  // is limited to 30 rather than refused.
  for (int32_t i = 0; i < small_word_array_capacity; ++i) a.words[i] = 100u + static_cast<uint32_t>(i);
  const struct {
    int32_t count;
    uint32_t value;
    bool found;
  } cases[] = {
      {0, 100, false}, {-5, 100, false}, {1, 100, true},   {1, 101, false},
      {30, 129, true}, {40, 129, true},  {40, 124, true},  {40, 0, false},
  };
  for (const auto& c : cases) {
    a.count = c.count;
    EXPECT_EQ(array_contains(a, c.value), c.found) << c.count << " " << c.value;
  }
  // The word that follows the thirty is the count itself: a count of 40
  // must not find the value 40 there.
  a.count = 40;
  EXPECT_FALSE(array_contains(a, 40u));
}

TEST(TextUtils, LowerCaseCopyFillsHolderFirstWord) {
  // other sits right after the pointer, so a write wider than one pointer would change it.
  struct holder {
    char* text;
    uint32_t other;
  } h{nullptr, 0x1234};
  const char source[] = "MiXeD_\xC9Z";
  lower_case_copy(&h, source);
  ASSERT_NE(h.text, nullptr);
  EXPECT_NE(h.text, source);
  EXPECT_STREQ(h.text, "mixed_\xC9z");  // only A-Z are lowered
  EXPECT_EQ(h.other, 0x1234u);
  // The copy is the holder's own; a named_hash frees it.
  named_hash owner;
  // owner starts with a null text, so the assignment loses nothing, and its destructor frees the
  // block at the end of the test.
  owner.text = h.text;
}

TEST(TextUtils, CStringCaseInPlace) {
  char text[] = "Hello, World 9";
  EXPECT_EQ(c_string_to_lower(text), text);
  EXPECT_STREQ(text, "hello, world 9");
  EXPECT_EQ(c_string_to_upper(text), text);
  EXPECT_STREQ(text, "HELLO, WORLD 9");
}

TEST(TextUtils, ZeroPairReset) {
  // The third word stands guard behind the pair and must keep its 3.
  uint32_t words[3] = {1, 2, 3};
  zero_pair_reset(words);
  EXPECT_EQ(words[0], 0u);
  EXPECT_EQ(words[1], 0u);
  EXPECT_EQ(words[2], 3u);
}

TEST(TextUtils, StoreU16ForPlatform) {
  struct platform_case {
    int platform;
    uint16_t stored;
  };
  // Platforms 3 and -1 show that an index outside the known ones stores the value unswapped.
  const platform_case cases[] = {{0, 0x3412}, {1, 0x1234}, {2, 0x3412}, {3, 0x1234}, {-1, 0x1234}};
  for (const platform_case& c : cases) {
    uint16_t out = 0;
    store_u16_for_platform(&out, 0x1234, c.platform);
    EXPECT_EQ(out, c.stored) << c.platform;
  }
}

}  // namespace
