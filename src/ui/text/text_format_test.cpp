#include "ui/text/text_format.h"

#include <gtest/gtest.h>

namespace {

TEST(TextFormat, OnlyTheConversionsGivenAreFilledAndTheRestIsPrintedAsItStands) {
  const struct {
    const char* what;
    mString got;
    const char* expected;
  } cases[] = {
      {"count", ui_format_text("%d Hits", {12}), "12 Hits"},
      {"one", ui_format_text("%d Hit", {1}), "1 Hit"},
      {"multiplier", ui_format_text("x%d", {3}), "x3"},
      {"negative", ui_format_text("%d", {-7}), "-7"},
      {"zero padded", ui_format_text("%02d:%02d", {4, 5}), "04:05"},
      {"string", ui_format_text("Hello %s!", {"Ann"}), "Hello Ann!"},
      {"percent", ui_format_text("100%% done", {}), "100% done"},
      {"a string where a number is given", ui_format_text("%s Hits", {12}), "%s Hits"},
      {"a number where a string is given", ui_format_text("%d", {"x"}), "%d"},
      {"more conversions than values", ui_format_text("%d and %d", {1}), "1 and %d"},
      {"no value at all", ui_format_text("%d %s", {}), "%d %s"},
      {"a write-back conversion is text", ui_format_text("a%nb", {5}), "a%nb"},
      {"other kinds are text", ui_format_text("%x %f %p %c", {1}), "%x %f %p %c"},
      {"a width too wide is text", ui_format_text("%999d", {1}), "%999d"},
      {"a lone percent at the end", ui_format_text("50%", {1}), "50%"},
      {"a null string value", ui_format_text("[%s]", {static_cast<const char*>(nullptr)}), "[]"},
  };
  for (const auto& c : cases) EXPECT_STREQ(c.got.c_str(), c.expected) << c.what;
  EXPECT_STREQ(ui_format_text(nullptr, {1}).c_str(), "");
}

}  // namespace
