/*
 * Pins down the two-word layout, the printed form of a hash without text, the reuse of the print
 * buffers, and the ownership of texts through construction, copying and assignment. Pointer
 * comparisons tell a separate copy from a shared one, which equal strings alone would not.
 */
#include "core/strings/named_hash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

TEST(NamedHash, Layout) {
  named_hash n(string_hash(0x11223344u));
  uint32_t words[2];
  std::memcpy(words, &n, sizeof words);
  EXPECT_EQ(words[0], 0u);
  EXPECT_EQ(words[1], 0x11223344u);
}

TEST(NamedHash, CStrWithoutTextPrintsUpperCaseHex) {
  named_hash n(string_hash(0xABCDEF01u));
  EXPECT_STREQ(n.c_str(), "0xABCDEF01");
  named_hash zero;
  EXPECT_STREQ(zero.c_str(), "0x00000000");
}

// Earlier prints may have left the rotation at any slot, so the test compares pointers with its
// own first result and assumes no starting index. The texts outlive each n because they sit in
// static buffers.
TEST(NamedHash, SixteenRotatingBuffers) {
  std::set<const char*> seen;
  const char* first = nullptr;
  for (uint32_t i = 0; i < 16; ++i) {
    named_hash n(string_hash(i + 1));
    const char* text = n.c_str();
    if (i == 0) first = text;
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 16u);
  // The first result is still intact after 15 further calls.
  EXPECT_STREQ(first, "0x00000001");
  // The 17th call reuses the first buffer.
  named_hash n(string_hash(99u));
  EXPECT_EQ(n.c_str(), first);
}

TEST(NamedHash, TextConstructorKeepsLowerCaseCopy) {
  char name[] = "Frame_Buffer";
  named_hash n(name);
  EXPECT_EQ(n.hash.value, compute_string_hash("frame_buffer"));
  ASSERT_NE(n.text, nullptr);
  EXPECT_NE(n.text, name);
  EXPECT_STREQ(n.c_str(), "frame_buffer");
}

TEST(NamedHash, AssignmentCopiesHashAndText) {
  named_hash source("created");
  named_hash target("old");
  target = source;
  EXPECT_EQ(target.hash, source.hash);
  ASSERT_NE(target.text, nullptr);
  EXPECT_NE(target.text, source.text);
  EXPECT_STREQ(target.text, "created");

  named_hash hash_only(string_hash(5u));
  target = hash_only;  // a null text stays null
  EXPECT_EQ(target.text, nullptr);
  EXPECT_EQ(target.hash.value, 5u);

  named_hash copy(source);
  EXPECT_STREQ(copy.text, "created");
  EXPECT_NE(copy.text, source.text);
  // Without the early return for self-assignment the text would be freed and set to null before it
  // was copied.
  copy = copy;
  EXPECT_STREQ(copy.text, "created");
}

}  // namespace
