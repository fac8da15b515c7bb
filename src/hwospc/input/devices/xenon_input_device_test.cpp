/*
 * Checks the pad device at two levels. The axis and decode tests pass raw values or hand-made
 * states straight in, without polling; the others set up a simulated XInput pad, call poll() and
 * look at values, deltas, the disconnected flag, the last active device and the vibration messages
 * sent. A change to the simulated pad reaches the device through the next poll, so the number and
 * order of polls is part of what these tests verify.
 */
#include "hwospc/input/devices/xenon_input_device.h"

#include <gtest/gtest.h>

#include "hwospc/input/input_test_support.h"

namespace {

using PadDevice = input_test;

// What a stick at 19883 (about half way past the dead zone) reads.
const float half = 12883.0f / 25767.0f;

// Builds a raw pad state with everything not given at rest. The arguments are buttons, left stick
// x and y, right stick x and y, then the left and right triggers.
XINPUT_STATE state_of(WORD buttons, SHORT lx = 0, SHORT ly = 0, SHORT rx = 0, SHORT ry = 0, BYTE lt = 0,
                      BYTE rt = 0) {
  XINPUT_STATE s{};
  s.Gamepad.wButtons = buttons;
  s.Gamepad.sThumbLX = lx;
  s.Gamepad.sThumbLY = ly;
  s.Gamepad.sThumbRX = rx;
  s.Gamepad.sThumbRY = ry;
  s.Gamepad.bLeftTrigger = lt;
  s.Gamepad.bRightTrigger = rt;
  return s;
}

// Plugs the simulated pad in as well, so a test can use it to bring back a pad it removed.
void set_pad(DWORD pad, const XINPUT_STATE& s) {
  xinput_control_set_connected(pad, true);
  xinput_control_set_gamepad(pad, s.Gamepad);
}

TEST(PadStickAxis, DeadZoneAndScale) {
  // The rows sit on both sides of the dead zone's edge and at the ends of the range. The ends are
  // uneven: -32768 goes slightly past -1 here, because clamping is left to the decoder.
  const struct {
    int16_t raw;
    float axis;
  } rows[] = {{0, 0.0f},         {7000, 0.0f},   {-7000, 0.0f},          {7001, 1.0f / 25767.0f},
              {-7001, -1.0f / 25767.0f}, {32767, 1.0f}, {-32767, -1.0f}, {-32768, -25768.0f / 25767.0f},
              {19883, half}};
  for (const auto& r : rows) EXPECT_FLOAT_EQ(pad_stick_axis(r.raw), r.axis) << r.raw;
  // Checked exactly, because the decoder compares a fully pushed stick with 1.0 by equality when
  // it cancels against the D-pad.
  EXPECT_EQ(pad_stick_axis(32767), 1.0f);
}

// Decoding depends on the state passed in, so no game or simulated pad is needed. The rows for
// unused numbers hold all buttons down to show that nothing leaks into them.
TEST(PadControls, DecodeTable) {
  xenon_input_device pad(0);
  const struct {
    const char* what;
    XINPUT_STATE state;
    uint32_t control;
    float value;
  } rows[] = {
      {"dpad left", state_of(XINPUT_GAMEPAD_DPAD_LEFT), 0, -1.0f},
      {"dpad left wins over right", state_of(XINPUT_GAMEPAD_DPAD_LEFT | XINPUT_GAMEPAD_DPAD_RIGHT), 0, -1.0f},
      {"dpad right", state_of(XINPUT_GAMEPAD_DPAD_RIGHT), 0, 1.0f},
      {"dpad up", state_of(XINPUT_GAMEPAD_DPAD_UP), 1, -1.0f},
      {"dpad down", state_of(XINPUT_GAMEPAD_DPAD_DOWN), 1, 1.0f},
      {"stick x with dpad: stick", state_of(0, 19883), 2, half},
      {"stick x with dpad: right wins", state_of(XINPUT_GAMEPAD_DPAD_RIGHT, -19883), 2, 1.0f},
      {"right held, stick fully left", state_of(XINPUT_GAMEPAD_DPAD_RIGHT, -32768), 2, 0.0f},
      {"right held, stick at -32767", state_of(XINPUT_GAMEPAD_DPAD_RIGHT, -32767), 2, 0.0f},
      {"left held, stick fully right", state_of(XINPUT_GAMEPAD_DPAD_LEFT, 32767), 2, 0.0f},
      {"left held", state_of(XINPUT_GAMEPAD_DPAD_LEFT, 100), 2, -1.0f},
      {"stick x fully left clamps", state_of(0, -32768), 2, -1.0f},
      {"stick y with dpad: up", state_of(XINPUT_GAMEPAD_DPAD_UP), 3, -1.0f},
      {"stick y with dpad: down", state_of(XINPUT_GAMEPAD_DPAD_DOWN), 3, 1.0f},
      {"stick pushed fully up", state_of(0, 0, 32767), 3, -1.0f},
      {"up held, stick fully down", state_of(XINPUT_GAMEPAD_DPAD_UP, 0, -32768), 3, 0.0f},
      {"down held, stick fully up", state_of(XINPUT_GAMEPAD_DPAD_DOWN, 0, 32767), 3, 0.0f},
      {"left x ignores the dpad", state_of(XINPUT_GAMEPAD_DPAD_RIGHT, -19883), 4, -half},
      {"left y up negative", state_of(0, 0, 19883), 5, -half},
      {"left y fully down clamps", state_of(0, 0, -32768), 5, 1.0f},
      {"left click", state_of(XINPUT_GAMEPAD_LEFT_THUMB), 6, 1.0f},
      {"right x", state_of(0, 0, 0, 32767), 7, 1.0f},
      {"right x in the dead zone", state_of(0, 0, 0, 6999), 7, 0.0f},
      {"right y up negative", state_of(0, 0, 0, 0, 32767), 8, -1.0f},
      {"right click", state_of(XINPUT_GAMEPAD_RIGHT_THUMB), 9, 1.0f},
      {"nothing at 10", state_of(0xFFFF, 32767, 32767, 32767, 32767, 255, 255), 10, 0.0f},
      {"nothing at 11", state_of(0xFFFF), 11, 0.0f},
      {"A", state_of(XINPUT_GAMEPAD_A), 12, 1.0f},
      {"B", state_of(XINPUT_GAMEPAD_B), 13, 1.0f},
      {"nothing at 14", state_of(0xFFFF), 14, 0.0f},
      {"X", state_of(XINPUT_GAMEPAD_X), 15, 1.0f},
      {"Y", state_of(XINPUT_GAMEPAD_Y), 16, 1.0f},
      {"Y not held", state_of(XINPUT_GAMEPAD_X), 16, 0.0f},
      {"nothing at 17", state_of(0xFFFF), 17, 0.0f},
      {"left trigger", state_of(0, 0, 0, 0, 0, 255), 18, 1.0f},
      {"right trigger", state_of(0, 0, 0, 0, 0, 0, 51), 19, 0.2f},
      {"right shoulder", state_of(XINPUT_GAMEPAD_RIGHT_SHOULDER), 20, 1.0f},
      {"left shoulder", state_of(XINPUT_GAMEPAD_LEFT_SHOULDER), 21, 1.0f},
      {"start", state_of(XINPUT_GAMEPAD_START), 22, 1.0f},
      {"back", state_of(XINPUT_GAMEPAD_BACK), 23, 1.0f},
      {"nothing past 24", state_of(0xFFFF, 32767), 25, 0.0f},
      {"nothing far past 24", state_of(0xFFFF, 32767), 0xFFFFFFFFu, 0.0f},
  };
  for (const auto& r : rows) EXPECT_FLOAT_EQ(pad.decode_control(r.control, r.state), r.value) << r.what;
}

TEST_F(PadDevice, PollsOnlyWhileTheGameExists) {
  set_pad(0, state_of(XINPUT_GAMEPAD_A));
  xenon_input_device pad(0);
  game().game_exists = false;
  pad.poll();
  // The device must leave before it queries XInput, not merely ignore the result.
  EXPECT_EQ(xinput_control_get_state_calls(0), 0u);
  EXPECT_EQ(pad.get_value(0, 12), 0.0f);
  game().game_exists = true;
  pad.poll();
  EXPECT_EQ(pad.get_value(0, 12), 1.0f);
  EXPECT_EQ(pad.get_previous_value(0, 12), 0.0f);
  EXPECT_EQ(pad.get_delta(0, 12), 1.0f);
  // With an unchanged pad, the second poll copies the press into the previous state, so the delta
  // falls from 1 to 0 while the button is still held.
  pad.poll();
  EXPECT_EQ(pad.get_delta(0, 12), 0.0f);
}

TEST_F(PadDevice, AnUnpluggedPadReadsDisconnectedOnControl24) {
  set_pad(1, state_of(XINPUT_GAMEPAD_B, 32767));
  xenon_input_device pad(1);
  pad.poll();
  EXPECT_TRUE(pad.is_connected());
  EXPECT_EQ(pad.get_value(0, 24), 0.0f);

  // The pad goes away with B held and the stick pushed right, so there is something that could
  // wrongly stay held.
  xinput_control_set_connected(1, false);
  pad.poll();
  EXPECT_FALSE(pad.is_connected());
  EXPECT_EQ(pad.get_value(0, 24), 1.0f);
  EXPECT_EQ(pad.get_delta(0, 24), 1.0f);
  // The poll that finds it gone keeps the state the last query left.
  EXPECT_EQ(pad.get_value(0, 13), 1.0f);
  EXPECT_EQ(pad.get_value(0, 4), 1.0f);

  // This poll starts with the disconnected flag set, so it clears both states before querying
  // again. The flag is now 1 in both frames and its delta is 0.
  pad.poll();  // still gone: nothing held before reads as held any more
  EXPECT_EQ(pad.get_value(0, 24), 1.0f);
  EXPECT_EQ(pad.get_previous_value(0, 24), 1.0f);
  EXPECT_EQ(pad.get_delta(0, 24), 0.0f);
  EXPECT_EQ(pad.get_value(0, 13), 0.0f);
  EXPECT_EQ(pad.get_value(0, 4), 0.0f);

  // B is still down as it was before the pad went away. Its delta is 1 - 0 = 1 because the
  // previous state was cleared; control 24 goes from 1 to 0, a delta of -1.
  set_pad(1, state_of(XINPUT_GAMEPAD_B));
  pad.poll();  // back: the held button is a fresh press
  EXPECT_TRUE(pad.is_connected());
  EXPECT_EQ(pad.get_value(0, 24), 0.0f);
  EXPECT_EQ(pad.get_delta(0, 24), -1.0f);
  EXPECT_EQ(pad.get_delta(0, 13), 1.0f);
}

TEST_F(PadDevice, ThePadTouchedLastBecomesTheLastActiveDevice) {
  input_mgr& m = empty_manager();
  xenon_input_device pad(3);
  set_pad(3, state_of(0));
  // 7 is no pad number, so it shows whether a poll wrote the field.
  m.last_active_device = 7;
  pad.poll();  // nothing moved, nothing held
  EXPECT_EQ(m.last_active_device, 7);
  // The raw data is compared, so 100 counts as movement although the decoded axis still reads 0.
  set_pad(3, state_of(0, 100));  // a stick moves, even inside the dead zone
  pad.poll();
  EXPECT_EQ(m.last_active_device, 3);
  m.last_active_device = 7;
  pad.poll();  // still: the state did not change
  EXPECT_EQ(m.last_active_device, 7);
  set_pad(3, state_of(XINPUT_GAMEPAD_BACK, 100));
  for (int frame = 0; frame < 3; ++frame) {  // a held button counts every frame
    // Set back before each poll, so that each frame has to claim the device again by itself.
    m.last_active_device = 7;
    pad.poll();
    EXPECT_EQ(m.last_active_device, 3) << frame;
  }
}

TEST_F(PadDevice, RumbleNeedsAMotorAndAConnectedPad) {
  set_pad(0, state_of(0));
  xenon_input_device pad(0);
  pad.set_rumble(0.5f);  // no capabilities yet: no motor
  EXPECT_TRUE(xinput_control_vibrations(0).empty());
  EXPECT_FALSE(pad.has_rumble());

  // One motor is enough for has_rumble(), even the left one, which is then sent a speed of 0.
  pad.capabilities.Vibration.wLeftMotorSpeed = 1;
  EXPECT_TRUE(pad.has_rumble());
  pad.poll();
  pad.set_rumble(0.5f);
  pad.set_rumble(1.0f);
  pad.stop_rumble();
  pad.set_rumble(3.0f);   // beyond full strength: full
  pad.set_rumble(-1.0f);  // below none: none
  // Five messages are expected: the two strengths, the stop and the two out-of-range requests. The
  // first call, made without capabilities, must not be among them.
  std::vector<XINPUT_VIBRATION> sent = xinput_control_vibrations(0);
  ASSERT_EQ(sent.size(), 5u);
  const WORD right[] = {32767, 65535, 0, 65535, 0};
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].wLeftMotorSpeed, 0) << i;
    EXPECT_EQ(sent[i].wRightMotorSpeed, right[i]) << i;
  }

  xinput_control_set_connected(0, false);
  // The device learns of the loss from this poll; until then it would still send.
  pad.poll();
  pad.set_rumble(0.25f);  // kept, not sent
  EXPECT_EQ(xinput_control_vibrations(0).size(), 5u);
  // 0.25 × 65535 = 16383.75, cut to 16383.
  EXPECT_EQ(pad.vibration.wRightMotorSpeed, 16383);
}

TEST(PadDeviceNames, NamesIndexAndControls) {
  xenon_input_device pad(2);
  EXPECT_EQ(pad.get_index(), 2u);
  // Changes just the index the device reports. pad_number stays 2, so polling and rumble still
  // reach the same physical pad.
  pad.set_index(1);
  EXPECT_EQ(pad.get_index(), 1u);
  EXPECT_EQ(pad.pad_number, 2u);
  mString name;
  pad.get_device_name(name);
  EXPECT_STREQ(name.c_str(), "xenon input device");
  pad.get_control_name(name, 5);
  EXPECT_STREQ(name.c_str(), "xenon input device");
  EXPECT_EQ(pad.get_control_count(), 25);
  EXPECT_EQ(pad.map_control(17), 17u);
  // The pad class does not override these last three calls, so they check the defaults of the base
  // class. An unmatched prompt gives 0 here, where the keyboard device gives -1.
  EXPECT_FALSE(pad.is_keyboard());
  EXPECT_EQ(pad.find_prompt_binding(mString("~jump")), 0);
  EXPECT_TRUE(pad.set_acquired(true));
}

}  // namespace
