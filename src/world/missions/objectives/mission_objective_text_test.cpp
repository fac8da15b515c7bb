/*
 * Runs tables of formats through the objective formatters and compares whole strings, then checks
 * how script numbers become integers at the edges of the int32 range.
 */
#include "world/missions/objectives/mission_objective_text.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fixtures/support/debug_capture.h"
#include "script/script_number.h"

namespace {

// The value is used again for every form: "%d%f%%" with 2 gives "2", "2.000" and "%", joined as
// "22.000%".
TEST(ObjectiveText, PercentForms) {
  struct {
    const char* text;
    float value;
    const char* expected;
  } cases[] = {
      {"%d of %d", 7.9f, "7 of 7"},
      {"score %f", 7.9f, "score 7.900"},
      {"100%% done", 1.0f, "100% done"},
      {"half %", 1.0f, "half "},
      {"%s stays", 1.0f, "%s stays"},
      {"%t and %T are the timers' only", 61.5f, "%t and %T are the timers' only"},
      {"%", 3.0f, ""},
      {"no forms", 3.0f, "no forms"},
      {"", 3.0f, ""},
      {"%d", -2.5f, "-2"},
      {"%d%f%%", 2.0f, "22.000%"},
  };
  // Streams the input text so that a failure names its row.
  for (const auto& c : cases) EXPECT_STREQ(format_objective_text(c.text, c.value).c_str(), c.expected) << c.text;
  EXPECT_STREQ(format_objective_text(nullptr, 1.0f).c_str(), "");
}

TEST(ObjectiveText, NoTextIdAndNoTable) {
  EXPECT_STREQ(objective_text_of_id(-1, 1.0f, "INVALID TEXT ID").c_str(), "INVALID TEXT ID");
  EXPECT_STREQ(objective_text_of_id(-1, 1.0f, "N/A").c_str(), "N/A");
  EXPECT_STREQ(objective_text_of_id(3, 1.0f, "N/A").c_str(), "");  // no table loaded
}

// Follows the fixed order of arguments. In "%d/%d %s" both "%d" come before the string and stay as
// text, and only "%s" is replaced.
TEST(ObjectiveLine, OnlyTheExpectedConversionsAreFormatted) {
  struct {
    const char* format;
    const char* expected;
  } cases[] = {
      {"%s %d/%d", "Beat 2/5"},
      {"%s: %i of %i", "Beat: 2 of 5"},
      {"%d/%d %s", "%d/%d Beat"},  // out of order: the numbers come after the string
      {"%s %s", "Beat %s"},
      {"%s %d %d %d", "Beat 2 5 %d"},  // a fourth conversion has no argument
      {"%s %f %u %ld %5d %-d %n", "Beat %f %u %ld %5d %-d %n"},
      {"100%% %s", "100% Beat"},
      {"%s %", "Beat %"},
      {"no conversions", "no conversions"},
      {"", ""},
  };
  // Stays in scope while the refused formats in the table are reported.
  debug_capture report;
  for (const auto& c : cases)
    EXPECT_STREQ(format_objective_line(c.format, "Beat", 2, 5).c_str(), c.expected) << c.format;
  EXPECT_STREQ(format_objective_line(nullptr, "Beat", 2, 5).c_str(), "");
  // A null description counts as an empty one.
  EXPECT_STREQ(format_objective_line("[%s]", nullptr, 2, 5).c_str(), "[]");
  // A description with percent signs is shown, not read as a format.
  EXPECT_STREQ(format_objective_line("%s %d", "50%s %n", 2, 5).c_str(), "50%s %n 2");
}

TEST(ScriptNumber, TruncatesTowardsZero) {
  EXPECT_EQ(script_number_to_int(3.99f), 3);
  EXPECT_EQ(script_number_to_int(-3.99f), -3);
  EXPECT_EQ(script_number_to_int(-1.0f), -1);
  // The largest float below 2^31, as floats in this range are 128 apart.
  EXPECT_EQ(script_number_to_int(2147483520.0f), 2147483520);
  // 2^31 itself does not fit an int32 and gives INT32_MIN, as do -3e9 and NaN; for -2^31 that is
  // the exact value.
  EXPECT_EQ(script_number_to_int(2147483648.0f), INT32_MIN);
  EXPECT_EQ(script_number_to_int(-2147483648.0f), INT32_MIN);
  EXPECT_EQ(script_number_to_int(-3e9f), INT32_MIN);
  EXPECT_EQ(script_number_to_int(NAN), INT32_MIN);
}

}  // namespace
