#include "core/strings/hashed_name.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/strings/string_hash.h"

namespace {

TEST(HashedName, KeepsTwentySevenLowerCaseCharactersAndHashesAll) {
  const std::string forty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";
  hashed_name key(forty.c_str());
  EXPECT_EQ(key.hash, compute_string_hash(forty.c_str()));
  EXPECT_STREQ(key.text, "abcdefghijklmnopqrstuvwxyz0");
  EXPECT_EQ(key.text[27], '\0');
  EXPECT_EQ(hashed_name("ABC"), hashed_name("abc"));
  EXPECT_EQ(hashed_name("").hash, 0u);
  EXPECT_EQ(hashed_name(nullptr).text[0], '\0');
}

}  // namespace
