// The command line's -f, -i and -s tokens reach the development options.
#include <gtest/gtest.h>

#include <cstring>

#include "core/base/process_flags.h"
#include "core/options/development_option.h"
#include "fixtures/support/debug_capture.h"
#include "shell/command_line.h"

namespace {

// These objects live for the whole test run, so a value set by one test stays until something
// writes over it.
development_option<bool> cl_flag("CommandLineTest", "", "CL_FLAG", "", false);
development_option<int32_t> cl_number("CommandLineTest", "", "CL_NUMBER", "", 1);
development_option<mString> cl_text("CommandLineTest", "", "CL_TEXT", "", "start");

TEST(CommandLineOptions, TokensSetTheOptionsOfTheirKeys) {
  // Null selects the development-option setters, so the tokens reach the real options and not a
  // recorder.
  set_command_line_option_setters(nullptr);
  struct {
    const char* command_line;
    bool flag;
    int32_t number;
    const char* text;
  } cases[] = {
      {"-fCL_FLAG=1", true, 1, "start"},
      {"-fcl_flag=1 -fCL_FLAG=0", false, 1, "start"},
      {"-fCL_FLAG=yes", false, 1, "start"},
      {"-iCL_NUMBER=42", false, 42, "start"},
      {"-icl_number=-7x", false, -7, "start"},
      {"-sCL_TEXT=big#city", false, 1, "big city"},
      {"-fCL_FLAG=1 -iCL_NUMBER=3 -sCL_TEXT=x pack", true, 3, "x"},
      {"-fNO_SUCH_OPTION=1 -iNO_SUCH_OPTION=2 -sNO_SUCH_OPTION=3", false, 1, "start"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command_line);
    // Each row expects the options it does not name to hold these values, so nothing may carry
    // over from the row before.
    cl_flag.value = false;
    cl_number.value = 1;
    cl_text.value = "start";
    parse_command_line(c.command_line);
    EXPECT_EQ(cl_flag.value, c.flag);
    // For "-7x", atoi stops at the "x"; the -7 travels as the uint32_t 4294967289 and reads back
    // as -7 in the signed option.
    EXPECT_EQ(cl_number.value, c.number);
    EXPECT_STREQ(cl_text.value.c_str(), c.text);
  }
  // The row with "pack" turns this process-wide flag on and parsing never clears it.
  pack_mode = false;
}

TEST(CommandLineOptions, ATokenOfTheWrongKindLeavesTheOptionAlone) {
  set_command_line_option_setters(nullptr);
  cl_text.value = "start";
  cl_flag.value = false;
  debug_capture capture;
  // All three tokens are well formed, so the parser passes them on; it is the setters that must
  // refuse a key of another kind.
  parse_command_line("-iCL_TEXT=5 -fCL_NUMBER=1 -sCL_FLAG=1");
  EXPECT_STREQ(cl_text.value.c_str(), "start");
  EXPECT_EQ(cl_number.value, 1);
  EXPECT_FALSE(cl_flag.value);
  EXPECT_TRUE(capture.contains("option CL_TEXT is a text option"));
}

}  // namespace
