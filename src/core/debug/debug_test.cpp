#include "core/debug/debug.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/debug/platform_hooks.h"
#include "crt/crt.h"

namespace {

std::vector<std::string> messages;
void capture(const char* text) { messages.push_back(text); }

class DebugOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = platform_hooks;
    messages.clear();
    platform_hooks = {};
  }
  void TearDown() override { platform_hooks = saved; }
  platform_hook_table saved;
};

TEST_F(DebugOutputTest, FormattedTextGoesToTheMessageHook) {
  platform_hooks.message_output = capture;
  debug_printf("Memory allocation failed. %d bytes, %d align", 100, 16);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Memory allocation failed. 100 bytes, 16 align");
}

TEST_F(DebugOutputTest, WithoutAHookTextGoesNowhere) {
  debug_printf("dropped %s", "text");
  EXPECT_TRUE(messages.empty());
}

TEST_F(DebugOutputTest, TheDefaultTableDropsText) {
  set_platform_hooks(&platform_default_hooks);
  debug_printf("dropped");  // must simply return
  EXPECT_NE(platform_hooks.message_output, nullptr);
  EXPECT_TRUE(messages.empty());
}

// The buffer is 512 bytes: a longer text is cut to 511 characters instead of
// running past it (the sanitizer build would catch an overrun).
TEST_F(DebugOutputTest, LongTextsAreCutAtTheBuffer) {
  platform_hooks.message_output = capture;
  std::string long_text(2000, 'x');
  debug_printf("%s|%s", long_text.c_str(), "tail");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], std::string(511, 'x'));

  std::string exact(511, 'y');
  debug_printf("%s", exact.c_str());
  EXPECT_EQ(messages[1], exact);
}

TEST_F(DebugOutputTest, DebugTextIsBoundedToo) {
  std::string long_text(1000, 'z');
  debug_text_printf(10.0f, 20.0f, 0xFFFFFFFFu, "%s %s", long_text.c_str(), long_text.c_str());
  SUCCEED();
}

}  // namespace
