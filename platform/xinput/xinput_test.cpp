#include "xinput/xinput.h"

#include <gtest/gtest.h>

#include <cstring>

#include "xinput/xinput_control.h"

namespace {

class XInput : public ::testing::Test {
 protected:
  void SetUp() override { xinput_control_reset(); }
  void TearDown() override { xinput_control_reset(); }
};

TEST_F(XInput, AbsentPadAnswersNotConnectedAndKeepsTheRecords) {
  XINPUT_STATE state;
  // A non-zero fill makes a write by the failing call visible; a zeroed record would hide one that
  // stored zeros.
  memset(&state, 0xAB, sizeof state);
  EXPECT_EQ(XInputGetState(0, &state), ERROR_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(state.dwPacketNumber, 0xABABABABu);  // untouched
  XINPUT_CAPABILITIES caps{};
  EXPECT_EQ(XInputGetCapabilities(0, XINPUT_FLAG_GAMEPAD, &caps), ERROR_DEVICE_NOT_CONNECTED);
  XINPUT_VIBRATION off{0, 0};
  EXPECT_EQ(XInputSetState(0, &off), ERROR_DEVICE_NOT_CONNECTED);
  EXPECT_TRUE(xinput_control_vibrations(0).empty());
  EXPECT_EQ(XInputGetState(4, &state), ERROR_BAD_ARGUMENTS);
  // The query of the absent pad counts as a call, while the one refused for index 4 is not charged
  // to pad 0.
  EXPECT_EQ(xinput_control_get_state_calls(0), 1u);
}

TEST_F(XInput, ConnectedPadReadsTheStateTestsSet) {
  xinput_control_set_connected(1, true);
  XINPUT_GAMEPAD pad{};
  pad.wButtons = XINPUT_GAMEPAD_A | XINPUT_GAMEPAD_DPAD_LEFT;
  pad.bLeftTrigger = 200;
  pad.sThumbLX = -32768;
  pad.sThumbRY = 7000;
  xinput_control_set_gamepad(1, pad);
  xinput_control_set_gamepad(1, pad);  // unchanged: same packet
  XINPUT_STATE state{};
  ASSERT_EQ(XInputGetState(1, &state), ERROR_SUCCESS);
  EXPECT_EQ(state.dwPacketNumber, 1u);
  // Comparing bytes is sound because the record has no padding: 2 + 1 + 1 + 4 * 2 = 12.
  EXPECT_EQ(memcmp(&state.Gamepad, &pad, sizeof pad), 0);
  pad.wButtons = 0;
  xinput_control_set_gamepad(1, pad);
  XInputGetState(1, &state);
  EXPECT_EQ(state.dwPacketNumber, 2u);

  XINPUT_CAPABILITIES caps{};
  ASSERT_EQ(XInputGetCapabilities(1, XINPUT_FLAG_GAMEPAD, &caps), ERROR_SUCCESS);
  EXPECT_EQ(caps.Type, XINPUT_DEVTYPE_GAMEPAD);
  EXPECT_GT(caps.Vibration.wRightMotorSpeed, 0);

  XINPUT_VIBRATION rumble{0, 32767};
  EXPECT_EQ(XInputSetState(1, &rumble), ERROR_SUCCESS);
  auto sent = xinput_control_vibrations(1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].wRightMotorSpeed, 32767);

  xinput_control_set_connected(1, false);
  EXPECT_EQ(XInputGetState(1, &state), ERROR_DEVICE_NOT_CONNECTED);
}

TEST_F(XInput, ScriptedPadTakesOneStepPerStateQuery) {
  XINPUT_GAMEPAD held{};
  held.wButtons = XINPUT_GAMEPAD_START;
  xinput_control_script(2, {{false, {}}, {true, held}, {true, held}, {false, {}}});
  XINPUT_STATE state{};
  EXPECT_EQ(XInputGetState(2, &state), ERROR_DEVICE_NOT_CONNECTED);
  ASSERT_EQ(XInputGetState(2, &state), ERROR_SUCCESS);
  EXPECT_EQ(state.Gamepad.wButtons, XINPUT_GAMEPAD_START);
  EXPECT_EQ(state.dwPacketNumber, 1u);
  ASSERT_EQ(XInputGetState(2, &state), ERROR_SUCCESS);
  EXPECT_EQ(state.dwPacketNumber, 1u);  // the same gamepad part: the same packet
  XINPUT_CAPABILITIES caps{};
  EXPECT_EQ(XInputGetCapabilities(2, XINPUT_FLAG_GAMEPAD, &caps), ERROR_SUCCESS);
  // Three state queries used three of the four steps; the capabilities query between them took
  // none.
  EXPECT_EQ(xinput_control_script_steps_left(2), 1u);
  EXPECT_EQ(XInputGetState(2, &state), ERROR_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(XInputGetState(2, &state), ERROR_DEVICE_NOT_CONNECTED);  // stays as the last step left it
  EXPECT_EQ(xinput_control_script_steps_left(2), 0u);
}

// The game sets the motors every frame: the record keeps the newest sends,
// in order, and drops the oldest, so a long run does not grow it.
TEST_F(XInput, TheVibrationRecordKeepsOnlyTheNewest) {
  xinput_control_set_connected(3, true);
  // 1024 + 5 = 1029 sends carry the values 0 to 1028, which fit a WORD. The first five (0 to 4)
  // drop out, so kept[0] is 5 and kept[1023] is 1028.
  const size_t sent = xinput_control_vibrations_kept + 5;
  for (size_t i = 0; i < sent; ++i) {
    XINPUT_VIBRATION v{0, static_cast<WORD>(i)};
    ASSERT_EQ(XInputSetState(3, &v), ERROR_SUCCESS);
  }
  const auto kept = xinput_control_vibrations(3);
  ASSERT_EQ(kept.size(), xinput_control_vibrations_kept);
  for (size_t i = 0; i < kept.size(); ++i) ASSERT_EQ(kept[i].wRightMotorSpeed, i + 5) << i;
}

}  // namespace
