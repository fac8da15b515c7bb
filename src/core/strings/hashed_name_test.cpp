/*
 * Tests the two hashed keys side by side: the fixed-size one that cuts its text, and the one that
 * owns a full copy. Both compare by hash alone, so the equality checks also show that the hash
 * ignores letter case.
 */
#include "core/strings/hashed_name.h"
#include "core/strings/hashed_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/strings/string_hash.h"

namespace {

TEST(HashedName, KeepsTwentySevenLowerCaseCharactersAndHashesAll) {
  // Forty characters: 26 letters, ten digits and four letters. The 27th is the digit 0, where the
  // kept text must end while the hash goes on.
  const std::string forty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";
  hashed_name key(forty.c_str());
  EXPECT_EQ(key.hash, compute_string_hash(forty.c_str()));
  EXPECT_STREQ(key.text, "abcdefghijklmnopqrstuvwxyz0");
  EXPECT_EQ(key.text[27], '\0');
  EXPECT_EQ(hashed_name("ABC"), hashed_name("abc"));
  EXPECT_EQ(hashed_name("").hash, 0u);
  EXPECT_EQ(hashed_name(nullptr).text[0], '\0');
}

// The owned key: a lower-case copy of its own, the hash of the text as
// given (which lower-cases letters itself); copies own their text too.
TEST(HashedString, OwnsALowerCaseCopyAndHashesTheText) {
  const char* source = "Combat_JAB";
  hashed_string key(source);
  EXPECT_STREQ(key.c_str(), "combat_jab");
  EXPECT_NE(static_cast<const void*>(key.text), static_cast<const void*>(source));
  EXPECT_EQ(key.hash, compute_string_hash("combat_jab"));
  EXPECT_EQ(key, hashed_string("COMBAT_jab"));
  hashed_string copy(key);
  EXPECT_NE(copy.text, key.text);
  EXPECT_STREQ(copy.c_str(), "combat_jab");
  hashed_string assigned("other");
  assigned = key;
  EXPECT_EQ(assigned.hash, key.hash);
  EXPECT_STREQ(assigned.c_str(), "combat_jab");
  // Assigning to itself must not free the text it is about to copy.
  assigned = assigned;
  EXPECT_STREQ(assigned.c_str(), "combat_jab");
  hashed_string none(nullptr);
  EXPECT_EQ(none.text, nullptr);
  EXPECT_EQ(none.hash, 0u);
  EXPECT_STREQ(none.c_str(), "");
  // An empty text hashes to 0, which counts as not set.
  EXPECT_FALSE(string_hash("").is_set());
  EXPECT_TRUE(string_hash("a").is_set());
}

}  // namespace
