/*
 * Sends formatted text down both debug paths, the message hook and the on-screen text display, and
 * checks what arrives, where it is cut and which lines are kept. The hook table and the display
 * are process-wide: the fixture saves and restores the first, and the tests that use the second
 * clear it before printing.
 */
#include "core/debug/debug.h"
#include "core/debug/debug_text_display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/debug/platform_hooks.h"
#include "crt/crt.h"

namespace {

// The hook receives only the text, so what it captures goes into a variable at file level.
std::vector<std::string> messages;
void capture(const char* text) { messages.push_back(text); }

// Gives each test an empty message list and a table without hooks, and puts the earlier table back
// afterwards so that no test leaves its capture function installed.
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
  // The default table has a hook that discards text, unlike the null hook of the test above, so
  // this covers the other way of dropping it.
  EXPECT_NE(platform_hooks.message_output, nullptr);
  EXPECT_TRUE(messages.empty());
}

// The buffer is 512 bytes: a longer text is cut to 511 characters instead of
// running past it (the sanitizer build would catch an overrun).
TEST_F(DebugOutputTest, LongTextsAreCutAtTheBuffer) {
  platform_hooks.message_output = capture;
  std::string long_text(2000, 'x');
  // The first argument alone overfills the buffer, so neither the bar nor "tail" can appear in the
  // result.
  debug_printf("%s|%s", long_text.c_str(), "tail");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], std::string(511, 'x'));

  // 511 characters and the terminator fill the 512 bytes exactly, so nothing is cut.
  std::string exact(511, 'y');
  debug_printf("%s", exact.c_str());
  EXPECT_EQ(messages[1], exact);
}

// The overlay text is cut at 255 characters, and it reaches the display
// with its place and colour.
TEST_F(DebugOutputTest, DebugTextIsCutAtItsBufferAndKeptByTheDisplay) {
  debug_text_display_clear();
  std::string long_text(1000, 'z');
  // The cut falls inside the first argument, so the kept text is all z, without the space that
  // follows it.
  debug_text_printf(10.0f, 20.0f, 0xFF00FF00u, "%s %s", long_text.c_str(), long_text.c_str());
  std::string exact(255, 'e');
  debug_text_printf(1.0f, 2.0f, 7u, "%s", exact.c_str());
  ASSERT_EQ(debug_text_display_count(), 2u);
  debug_text_line line;
  ASSERT_TRUE(debug_text_display_get(0, &line));
  EXPECT_EQ(std::string(line.text), std::string(255, 'z'));
  EXPECT_EQ(line.x, 10.0f);
  EXPECT_EQ(line.y, 20.0f);
  EXPECT_EQ(line.colour, 0xFF00FF00u);
  ASSERT_TRUE(debug_text_display_get(1, &line));
  EXPECT_EQ(std::string(line.text), exact);
  // Two lines are kept, so index 2 is the first one past the end.
  EXPECT_FALSE(debug_text_display_get(2, &line));
}

TEST_F(DebugOutputTest, TheDisplayKeepsTheNewestTexts) {
  debug_text_display_clear();
  const size_t total = debug_text_display_capacity + 5;
  for (size_t i = 0; i < total; ++i) debug_text_printf(0.0f, static_cast<float>(i), 0u, "line %zu", i);
  ASSERT_EQ(debug_text_display_count(), debug_text_display_capacity);
  debug_text_line line;
  ASSERT_TRUE(debug_text_display_get(0, &line));
  EXPECT_STREQ(line.text, "line 5");
  ASSERT_TRUE(debug_text_display_get(debug_text_display_capacity - 1, &line));
  EXPECT_EQ(std::string(line.text), "line " + std::to_string(total - 1));
  debug_text_display_clear();
  EXPECT_EQ(debug_text_display_count(), 0u);
}

}  // namespace
