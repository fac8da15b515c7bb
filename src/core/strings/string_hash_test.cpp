/*
 * Fixes the hash values that names are compared by, including bytes above 0x7F, case folding and
 * wrap-around at 32 bits. Known names are checked against literal numbers, so a change of the
 * formula fails here even if the hash functions change together. The rest covers which constructor
 * argument wins, the shared print buffer, and hashing a name in two parts.
 */
#include "core/strings/string_hash.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

#include "core/strings/mstring.h"

namespace {

struct hash_case {
  const char* text;
  uint32_t expected;
};

// Worked through for "abc": 97, then 97 * 33 + 98 = 3299, then 3299 * 33 + 99 = 108966.
TEST(StringHash, KnownValues) {
  const hash_case cases[] = {
      {nullptr, 0},
      {"", 0},
      {"a", 97},
      {"A", 97},
      {"ab", 3299},
      {"abc", 108966},
      {"ABC", 108966},
      {"aBc", 108966},
      {"\xE9", 0xFFFFFFE9u},        // signed byte: 0xE9 adds -23
      {"\xC9", 0xFFFFFFC9u},        // accented capitals are not folded
      {"CamShake", 0x8EE458DDu},
      {"Meta", 0x003D8247u},
      {"[", 91},                     // just past 'Z' stays as it is
      {"@", 64},                     // just before 'A' stays as it is
  };
  for (const hash_case& c : cases) {
    EXPECT_EQ(compute_string_hash(c.text), c.expected) << (c.text ? c.text : "(null)");
    EXPECT_EQ(string_hash(c.text).value, c.expected) << (c.text ? c.text : "(null)");
  }
}

TEST(StringHash, HighByteAfterLetterIsNegative) {
  // "a" then 0x80: 97 * 33 - 128.
  EXPECT_EQ(compute_string_hash("a\x80"), 97u * 33u - 128u);
}

TEST(StringHash, LongTextWrapsAt32Bits) {
  std::string text(1000, 'z');
  uint32_t h = 0;
  // 'z' is 122, lower case and below 0x80, so the bare formula matches without folding or sign
  // handling.
  for (char c : text) h = h * 33 + static_cast<uint32_t>(c);
  EXPECT_EQ(compute_string_hash(text.c_str()), h);
}

TEST(StringHash, CtypeVariantMatchesForAscii) {
  const char* texts[] = {"", "abc", "ABC", "Hello_World 42", "PLR_JUMP_%s_HEIGHT"};
  for (const char* t : texts) EXPECT_EQ(compute_string_hash_ctype(t), compute_string_hash(t)) << t;
  EXPECT_EQ(compute_string_hash_ctype(nullptr), 0u);
  // In the C locale 0xE9 is not a letter, so it passes unfolded and is added as -23.
  EXPECT_EQ(compute_string_hash_ctype("\xE9"), 0xFFFFFFE9u);
}

TEST(StringHash, Constructors) {
  EXPECT_EQ(string_hash().value, 0u);
  EXPECT_EQ(string_hash(0x1234u).value, 0x1234u);
  EXPECT_EQ(string_hash(0).value, 0u);
  EXPECT_EQ(string_hash(mString("abc")).value, 108966u);
  EXPECT_EQ(string_hash(mString()).value, 0u);
  // A precomputed value wins over the text.
  EXPECT_EQ(string_hash("abc", 7u).value, 7u);
  EXPECT_EQ(string_hash("abc", 0u).value, 108966u);
  EXPECT_EQ(string_hash(nullptr, 0u).value, 0u);
}

TEST(StringHash, KeepFlagLeavesPreviousValue) {
  string_hash h(0xCAFEu);
  // Placement new runs the constructor over a live object; the keep flag must win over the text
  // here and over the precomputed 5 below.
  new (&h) string_hash("abc", 0u, 1);
  EXPECT_EQ(h.value, 0xCAFEu);
  new (&h) string_hash("abc", 5u, 1);
  EXPECT_EQ(h.value, 0xCAFEu);
}

TEST(StringHash, SetText) {
  string_hash h(99u);
  h.set_text("ab");
  EXPECT_EQ(h.value, 3299u);
  h.set_text(nullptr);
  EXPECT_EQ(h.value, 0u);
}

TEST(StringHash, ToStringSharesOneBuffer) {
  const char* first = string_hash(0xABCDEFu).to_string();
  EXPECT_STREQ(first, "0x00abcdef");
  // This call overwrites the buffer, so the text behind first has to be checked before it.
  const char* second = string_hash(1u).to_string();
  EXPECT_EQ(first, second);
  EXPECT_STREQ(second, "0x00000001");
}

}  // namespace

TEST(StringHash, AppendContinuesTheHashOfTheFirstName) {
  struct row {
    const char* head;
    const char* tail;
  } rows[] = {{"building_a", "000"}, {"", "Mesh"}, {"Mesh", ""}, {"ABC", "dEf\xC3"}};
  // Where the name is split must not matter: an empty head starts from 0, an empty tail adds
  // nothing, and the last row folds case and adds a negative byte after the join.
  for (const row& r : rows) {
    const std::string whole = std::string(r.head) + r.tail;
    EXPECT_EQ(string_hash_append(compute_string_hash(r.head), r.tail), compute_string_hash(whole.c_str()))
        << r.head << "+" << r.tail;
  }
  EXPECT_EQ(string_hash_append(0x1234u, nullptr), 0x1234u);
}
