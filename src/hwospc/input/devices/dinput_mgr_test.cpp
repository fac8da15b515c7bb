/*
 * Tests the result texts, the failure report and the life of the DirectInput interface. The text
 * and report tests need no game state and run without a fixture; the manager tests run on the
 * input fixture, where they count live DirectInput objects and make creation fail on demand. Those
 * tests set the globals g_dinput_mgr and g_input_mgr themselves.
 */
#include "hwospc/input/devices/dinput_mgr.h"

#include <gtest/gtest.h>

#include <string>

#include "fixtures/support/debug_capture.h"
#include "hwospc/input/input_test_support.h"

namespace {

using DinputMgr = input_test;

TEST(DinputErrorText, ListedCodes) {
  const struct {
    uint32_t code;
    const char* text;
  } rows[] = {
      {0x00000000u, "The operation completed successfully. This value is equal to the S_OK standard COM return value."},
      {0x00000002u,
       "The device is a polled device. As a result, device buffering does not collect any data and event "
       "notifications is not signaled until the IDirectInputDevice8::Poll method is called."},
      {0x00000004u, "The effect was stopped, the parameters were updated, and the effect was restarted."},
      {0x0000000Cu, "Equal to DI_EFFECTRESTARTED | DI_TRUNCATED."},
      {0x800700AAu, "Acquired"},
      {0x800704DFu, "Already initialized."},
      {0x80040200u, "Insufficient priveleges"},
      {0x8007001Eu, "Input lost"},
      {0x80070005u, "Handle exists"},
      {0x8000000Au, "Pending"},
      {0x80040209u, "The operation could not be completed because the device is not plugged in."},
      {0x80004001u, "DIERR_UNSUPPORTED"},
  };
  for (const auto& r : rows) {
    const char* text = dinput_error_text(static_cast<HRESULT>(r.code));
    // Stops at a null text, since the table can hold one; std::hex prints the code in the base the
    // table uses.
    ASSERT_NE(text, nullptr) << std::hex << r.code;
    EXPECT_STREQ(text, r.text) << std::hex << r.code;
  }
  // Code 1 is listed without a text, so it gives null and not the unknown-code line.
  EXPECT_EQ(dinput_error_text(1), nullptr);
}

TEST(DinputErrorText, UnlistedCodesShareOneBuffer) {
  const char* five = dinput_error_text(5);
  EXPECT_STREQ(five, "Unknown DI error code: 5");
  // Printed as a signed number: 0x80001234 is 2147488308, and taking away 4294967296 gives
  // -2147478988.
  const char* other = dinput_error_text(static_cast<HRESULT>(0x80001234u));
  EXPECT_EQ(other, five);  // the same static buffer, overwritten
  EXPECT_STREQ(five, "Unknown DI error code: -2147478988");
}

TEST(DinputReportFailure, ComposesTheTextWithFileAndLine) {
  debug_capture capture;
  mString report = dinput_report_failure(42, DIERR_INPUTLOST);
  EXPECT_STREQ(report.c_str(), "DirectInput failure: Input lost, src/hwospc/di_input line 42");
  EXPECT_TRUE(capture.contains("DirectInput failure: Input lost, src/hwospc/di_input line 42"));
  EXPECT_STREQ(dinput_report_failure(7, 5).c_str(), "DirectInput failure: Unknown DI error code: 5, src/hwospc/di_input line 7");
  // A second capture starts empty, so it shows that the report for code 1 printed nothing.
  debug_capture quiet;
  EXPECT_STREQ(dinput_report_failure(9, 1).c_str(), "");  // code 1 has no text: nothing
  EXPECT_EQ(quiet.text(), "");
}

TEST_F(DinputMgr, OwnsOneInterface) {
  // Compared with a starting count, so objects alive before the test do not matter.
  size_t before = dinput8_control_live_objects();
  g_dinput_mgr = new dinput_mgr();
  ASSERT_NE(g_dinput_mgr->direct_input, nullptr);
  EXPECT_EQ(dinput8_control_live_objects(), before + 1);
  // Set by hand, so that the check at the end sees the destructor clear it.
  input_devices_created = true;
  delete g_dinput_mgr;
  g_dinput_mgr = nullptr;
  EXPECT_EQ(dinput8_control_live_objects(), before);
  EXPECT_FALSE(input_devices_created);
}

TEST_F(DinputMgr, AFailedCreationIsReportedAndLeavesNoInterface) {
  debug_capture capture;
  // Has to come before the constructor, which makes its one creation attempt there.
  dinput8_control_fail_create(DIERR_OUTOFMEMORY);
  g_dinput_mgr = new dinput_mgr();
  EXPECT_EQ(g_dinput_mgr->direct_input, nullptr);
  EXPECT_TRUE(capture.contains("DirectInput failure: Out of memory, src/hwospc/di_input line 1137"));
  g_input_mgr = new input_mgr();  // the keyboard device has neither keyboard nor mouse
  ASSERT_NE(g_input_mgr->get_device(0), nullptr);
  g_input_mgr->poll_devices();
  for (uint32_t c = 0; c < 25; ++c) EXPECT_EQ(g_input_mgr->get_device(0)->get_value(0, c), 0.0f);
}

}  // namespace
