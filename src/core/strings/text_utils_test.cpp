#include "core/strings/text_utils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "core/strings/named_hash.h"

namespace {

TEST(TextUtils, LowerCaseCopyFillsHolderFirstWord) {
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
  const platform_case cases[] = {{0, 0x3412}, {1, 0x1234}, {2, 0x3412}, {3, 0x1234}, {-1, 0x1234}};
  for (const platform_case& c : cases) {
    uint16_t out = 0;
    store_u16_for_platform(&out, 0x1234, c.platform);
    EXPECT_EQ(out, c.stored) << c.platform;
  }
}

}  // namespace
