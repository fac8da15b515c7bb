// Seeded random and extreme input through the keyboard-and-mouse device, the
// pad device and the input manager: configuration numbers the user may have
// edited to anything, random keys, mouse movement and buttons, random pad
// states and plugging, random game states, over a few hundred frames. No
// value may leave its range or stop being a number.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "fixtures/support/seeded_noise.h"
#include "hwospc/input/input_test_support.h"
#include "hwospc/input/devices/keyjoy_device.h"
#include "hwospc/input/rumble_request_table.h"
#include "hwospc/input/devices/xenon_input_device.h"
#include "win32/user/user_test_window.h"

namespace {

constexpr float nan_value = std::numeric_limits<float>::quiet_NaN();
constexpr float inf_value = std::numeric_limits<float>::infinity();

// Configuration numbers as a user could leave them in the file.
float config_number(seeded_word_noise& rng) {
  // Around the int32 range, 2147483520 is the largest float that fits, 2147483648 the first too
  // large and -2147483904 the first below the minimum. 1e-40 is subnormal, and a NaN fails every
  // ordered comparison, so a clamp written as two comparisons can let it through.
  const float extremes[] = {nan_value, inf_value,   -inf_value,     3.4e38f,       -3.4e38f,
                            1e-40f,    0.0f,        -0.0f,          -1.0f,         2147483648.0f,
                            -2147483904.0f, 2147483520.0f, 4294967296.0f, 0x1FF,  0x2FF,
                            0x7FF,     0xFFFF,      -256.0f,        0.5f,          1e9f};
  switch (rng.below(5)) {
    case 0: return rng.pick(extremes);
    case 1: return static_cast<float>(keyjoy_code::key | rng.below(256));
    case 2: return static_cast<float>(keyjoy_code::mouse | rng.below(256));
    case 3: return static_cast<float>(keyjoy_code::action | rng.below(256));
    // Large words round when made a float: 2147483647 becomes 2147483648, which no longer fits an
    // int32.
    default: return static_cast<float>(static_cast<int32_t>(rng.next()));
  }
}

float sensitivity_number(seeded_word_noise& rng) {
  // Zero, negative and huge sensitivities stand beside ordinary ones. The three mouse settings are
  // drawn independently, so the minimum can end up above the maximum.
  const float extremes[] = {nan_value, inf_value, -inf_value, 3.4e38f, -3.4e38f, 1e-40f,
                            0.0f,      -50.0f,    50.0f,      100.0f,  1e6f,     0.005f};
  return rng.pick(extremes);
}

float frame_time(seeded_word_noise& rng) {
  // Covers a stopped clock, a clock running backwards and steps so small that dividing by them
  // overflows: 1000 / 1e-38 is past the largest float, about 3.4e38.
  const float times[] = {0.0f, 1e-38f, 1e-6f, 1.0f / 60, 1.0f / 30, 0.3f, 1e30f, -1.0f / 60, nan_value, inf_value};
  return rng.pick(times);
}

LONG mouse_movement(seeded_word_noise& rng) {
  const LONG extremes[] = {0, 1, -1, 3, -5, 6, 1000, -1000, LONG_MAX, LONG_MIN, LONG_MAX / 2, LONG_MIN / 2};
  // The random shift spreads the sizes: by 0 it leaves a full 32-bit movement, by 31 only 0 or -1.
  // LONG_MIN matters in the list because its negation does not fit a LONG.
  return rng.chance(2) ? rng.pick(extremes) : static_cast<LONG>(static_cast<int32_t>(rng.next()) >> rng.below(32));
}

void randomize_game(test_game& g, seeded_word_noise& rng) {
  g.frame_seconds = rng.chance(4) ? frame_time(rng) : 1.0f / 60;
  g.tick_seconds = frame_time(rng);
  g_game_state.paused = rng.chance(3);
  g_input_frame.ui_keys.front_end_running = g.front_end_running = rng.chance(3);
  g_input_frame.hero_keys.holds_entity = rng.chance(3);
  input_ui_keys& k = g_input_frame.ui_keys;
  k.ui_exists = !rng.chance(4);
  k.scrapbook_open = rng.chance(4);
  k.conversation_menu_active = rng.chance(4);
  k.objective_text_idle = rng.chance(2);
  k.pauseless_dialog_active = rng.chance(4);
  k.return_acts_as_jump = rng.chance(2);
  g.game_exists = !rng.chance(10);
}

// Random keys and mouse for the next read.
void randomize_keys_and_mouse(seeded_word_noise& rng) {
  dinput8_control_reset_input();
  uint32_t keys = rng.below(12);
  for (uint32_t k = 0; k < keys; ++k) dinput8_control_set_key(rng.below(256), true);
  // Drawn separately, since at most 11 picks out of 256 keys would seldom hit these two.
  if (rng.chance(3)) dinput8_control_set_key(DIK_ESCAPE, true);
  if (rng.chance(3)) dinput8_control_set_key(DIK_RETURN, true);
  dinput8_control_mouse_move(mouse_movement(rng), mouse_movement(rng), mouse_movement(rng));
  for (unsigned b = 0; b < 8; ++b) dinput8_control_mouse_button(b, rng.chance(3));
  if (rng.chance(20)) dinput8_control_lose_input(rng.chance(2));
}

XINPUT_GAMEPAD random_gamepad(seeded_word_noise& rng) {
  // -32768 has no positive twin: divided by 32767 it gives about -1.00003, just outside the range
  // the tests allow.
  const SHORT extremes[] = {0, 7000, -7000, 7001, -7001, 32767, -32768, -32767, 19883};
  auto axis = [&] { return rng.chance(2) ? rng.pick(extremes) : static_cast<SHORT>(rng.next()); };
  XINPUT_GAMEPAD g{};
  g.wButtons = static_cast<WORD>(rng.next());
  g.bLeftTrigger = static_cast<BYTE>(rng.next());
  g.bRightTrigger = static_cast<BYTE>(rng.next());
  g.sThumbLX = axis();
  g.sThumbLY = axis();
  g.sThumbRX = axis();
  g.sThumbRY = axis();
  return g;
}

// Every control of the device: a number, within `limit`; the sticks, the
// triggers and the disconnected control within their own ranges.
// Returns how many controls read other than 0, so a test can tell that the
// random input reached the mappings.
int expect_controls_in_range(input_device& d, float limit, const std::string& what) {
  int moved = 0;
  // Goes three ids past the last control, to 27, so that unknown ids are read too.
  for (uint32_t c = 0; c < pad_controls::count + 3; ++c) {
    float v = d.get_value(0, c), p = d.get_previous_value(0, c), delta = d.get_delta(0, c);
    moved += v != 0.0f;
    // ASSERT macros need a function returning void, so a bad number is added as a failure and the
    // control skipped.
    if (!(std::isfinite(v) && std::isfinite(p) && std::isfinite(delta))) {
      ADD_FAILURE() << what << " control " << c << ": " << v << " " << p << " " << delta;
      continue;
    }
    EXPECT_LE(std::fabs(v), limit) << what << " control " << c;
    EXPECT_LE(std::fabs(p), limit) << what << " control " << c;
    // A delta is the difference of two values, so with a limit of 2 it can reach 2 - (-2) = 4.
    EXPECT_LE(std::fabs(delta), 2 * limit) << what << " control " << c;
    // These stay within 1 even when the caller allows 2 for the other controls.
    if (c == pad_controls::right_x || c == pad_controls::right_y || c == pad_controls::left_trigger ||
        c == pad_controls::right_trigger) {
      EXPECT_LE(std::fabs(v), 1.0f) << what << " control " << c;
    }
    if (c == pad_controls::disconnected || c >= pad_controls::count) {
      EXPECT_TRUE(v == 0.0f || v == 1.0f) << what << " control " << c;
    }
  }
  return moved;
}

class InputFuzz : public input_test {
 protected:
  // The base set-up runs first; the DirectInput manager must exist before a test builds a keyboard
  // and mouse device or an input manager.
  void SetUp() override {
    input_test::SetUp();
    window = platform::create_test_render_window(100, "fuzz");
    SetForegroundWindow(window);
    game().window = window;
    g_dinput_mgr = new dinput_mgr();
  }

  static void set_config(const std::u16string& wide, float value) {
    // Narrows each UTF-16 unit to a char, which keeps a name intact only while it is ASCII.
    twl_control_set_number(std::string(wide.begin(), wide.end()), value);
  }
  static void randomize_config(seeded_word_noise& rng) {
    for (int a = 0; a < keyjoy_action_count; ++a) set_config(keyjoy_action_config_name(a), config_number(rng));
    // A setting that is skipped keeps what an earlier round gave it, so old and new numbers mix.
    if (!rng.chance(4)) set_config(u"MouseSens", sensitivity_number(rng));
    if (!rng.chance(4)) set_config(u"MouseMinSens", sensitivity_number(rng));
    if (!rng.chance(4)) set_config(u"MouseMaxSens", sensitivity_number(rng));
  }

  HWND window = nullptr;
};

TEST_F(InputFuzz, KeyboardAndMouseStayInRangeWhateverTheConfigurationHolds) {
  seeded_word_noise rng(0x5eed0001);
  int moved = 0, stick_moved = 0;
  for (int round = 0; round < 40; ++round) {
    randomize_config(rng);
    // Built anew after the configuration changes, so each round starts a device from that round's
    // numbers.
    keyjoy_device device(0);
    for (int a = 0; a < keyjoy_action_count; ++a) {
      mString name;
      device.get_control_name(name, a);
      EXPECT_LT(name.length(), 64u);
    }
    // One below, one past and the int extremes: an index outside the actions leaves the name
    // empty.
    for (int outside : {-1, static_cast<int>(keyjoy_action_count), INT_MIN, INT_MAX}) {
      mString name;
      device.get_control_name(name, outside);
      EXPECT_STREQ(name.c_str(), "");
    }
    for (int frame = 0; frame < 10; ++frame) {
      randomize_game(game(), rng);
      // Overrides randomize_game, which may have taken the game away.
      game().game_exists = true;
      randomize_keys_and_mouse(rng);
      device.poll();
      std::string what = "round " + std::to_string(round) + " frame " + std::to_string(frame);
      moved += expect_controls_in_range(device, 2.0f, what);
      stick_moved += device.get_value(0, pad_controls::right_x) != 0.0f;
      if (g_game_state.paused) {
        EXPECT_EQ(device.get_value(0, pad_controls::start), 0.0f) << what;
      }
      // Codes here are any 32-bit word, negative ones included, and a code still reads as plain up
      // or down.
      for (int k = 0; k < 8; ++k) {
        float v = device.code_value(static_cast<int32_t>(rng.next()));
        EXPECT_TRUE(v == 0.0f || v == 1.0f) << what;
      }
      const float strengths[] = {nan_value, inf_value, -inf_value, 2.0f, -1.0f, 0.5f, 3.4e38f};
      // No check follows; the call only has to get through strengths outside 0 to 1.
      device.set_rumble(rng.pick(strengths));
    }
  }
  // Guards against an empty pass: of 40 * 10 * 28 = 11200 reads, over 100 must be nonzero, and the
  // stick must move in over 10 of 400 frames.
  EXPECT_GT(moved, 100);
  EXPECT_GT(stick_moved, 10);
}

// Sensitivities that make no number of the mouse speed leave the right stick
// still; an infinite one moves it fully, or not at all without movement.
TEST_F(InputFuzz, MouseSensitivityThatIsNoNumberLeavesTheStickStill) {
  ui_keys().ui_exists = true;
  game().tick_seconds = 1.0f / 60;
  // Infinity times 0 is NaN, so the third row expects 0, while infinity times 40 stays infinite
  // and ends at full deflection.
  const struct {
    float sensitivity;
    LONG dx;
    float right_x;
  } rows[] = {{nan_value, 40, 0.0f}, {inf_value, 40, 1.0f}, {inf_value, 0, 0.0f},
              {-inf_value, 40, -1.0f}, {50.0f, 0, 0.0f}};
  for (const auto& r : rows) {
    set_config(u"MouseSens", r.sensitivity);
    keyjoy_device device(0);
    dinput8_control_reset_input();
    dinput8_control_mouse_move(r.dx, 0);
    device.poll();
    EXPECT_EQ(device.get_value(0, pad_controls::right_x), r.right_x) << r.sensitivity << " " << r.dx;
  }
}

TEST_F(InputFuzz, PadStaysInRangeThroughRandomStatesAndPlugging) {
  seeded_word_noise rng(0x5eed0002);
  xinput_control_set_connected(0, true);
  xenon_input_device pad(0);
  // The pad is made here without an input manager, so the test fills in its capabilities itself.
  XInputGetCapabilities(0, XINPUT_FLAG_GAMEPAD, &pad.capabilities);
  int moved = 0;
  for (int frame = 0; frame < 300; ++frame) {
    randomize_game(game(), rng);
    bool connected = !rng.chance(6);
    xinput_control_set_connected(0, connected);
    if (connected) xinput_control_set_gamepad(0, random_gamepad(rng));
    pad.poll();
    std::string what = "frame " + std::to_string(frame);
    moved += expect_controls_in_range(pad, 1.0f, what);
    const float strengths[] = {nan_value, inf_value, -inf_value, 2.0f, -1.0f, 0.5f, 3.4e38f, 1e-40f};
    pad.set_rumble(rng.pick(strengths));
    EXPECT_LE(pad.vibration.wRightMotorSpeed, 65535u) << what;
    EXPECT_EQ(pad.vibration.wLeftMotorSpeed, 0u) << what;
  }
  EXPECT_GT(moved, 300);
}

// The whole manager: random bindings (slots, devices and controls in and out
// of range), pads plugged and pulled while the menus run, random current
// devices and swaps, each frame polled and read as the game does.
TEST_F(InputFuzz, ManagerReadsStayInRangeOverManyFrames) {
  seeded_word_noise rng(0x5eed0003);
  randomize_config(rng);
  plug(0);
  g_input_mgr = new input_mgr();
  input_mgr& m = *g_input_mgr;
  const int devices[] = {-5, -1, 0, 1, 2, 8, 9, 10, 11, 12, 13, 100, INT_MIN, INT_MAX};
  const int slots[] = {-1, 0, 1, 5, 64, 127, 128, 1000, INT_MIN, INT_MAX};
  // Drawn more often than the other indexes, so that many bindings and reads meet on the same
  // device; 11 stands for any device.
  const int common_devices[] = {0, 1, 11};
  for (int binding = 0; binding < 120; ++binding) {
    // Slots 0 to 15 are favoured both here and in the reads below, so random reads find bound
    // slots.
    int slot = rng.chance(3) ? rng.pick(slots) : static_cast<int>(rng.below(16));
    uint32_t control = rng.chance(5) ? rng.next() : rng.below(30);
    m.bind_control(slot, rng.chance(2) ? rng.pick(common_devices) : rng.pick(devices), control);
    if (rng.chance(4)) m.set_control_analog(rng.pick(slots), rng.chance(2));
  }
  int nonzero = 0;
  for (int frame = 0; frame < 300; ++frame) {
    randomize_game(game(), rng);
    for (DWORD p = 0; p < XUSER_MAX_COUNT; ++p) {
      if (rng.chance(8)) xinput_control_set_connected(p, rng.chance(2));
      xinput_control_set_gamepad(p, random_gamepad(rng));
    }
    randomize_keys_and_mouse(rng);
    if (rng.chance(10)) m.current_device = rng.chance(2) ? rng.pick(common_devices) : rng.pick(devices);
    user_controls_swapped = rng.chance(5);
    m.rumble_muted = rng.chance(4);
    if (rng.chance(30)) m.clear_control(rng.pick(slots));

    // Polling comes first, as the later updates and reads work on this frame's device values.
    m.poll_devices();
    m.update_devices();
    m.update_feedback(frame_time(rng));
    if (m.rumble && rng.chance(10)) {
      m.rumble->suspend();
      m.rumble->resume();
    }

    std::string what = "frame " + std::to_string(frame);
    for (int d = 0; d < input_mgr::device_slot_count; ++d) {
      input_device* device = m.get_device(d);
      if (device != nullptr) expect_controls_in_range(*device, 2.0f, what + " device " + std::to_string(d));
    }
    for (int read = 0; read < 16; ++read) {
      int slot = rng.chance(4) ? rng.pick(slots) : static_cast<int>(rng.below(16));
      int device = rng.chance(2) ? rng.pick(common_devices) : rng.pick(devices);
      bool force_analog = rng.chance(2), force_digital = rng.chance(2);
      float v = m.get_control_value(slot, device, force_analog, force_digital);
      ASSERT_TRUE(std::isfinite(v)) << what;
      EXPECT_LE(std::fabs(v), 1.0f) << what;
      nonzero += v != 0.0f;
      // force_analog outranks force_digital, so only reads without it are held to -1, 0 or 1. The
      // range test comes before the index, which an out-of-range slot would carry outside the
      // array.
      if (!force_analog && (force_digital || (slot >= 0 && slot < input_mgr::slot_count &&
                                              !m.control_slots[slot].analog))) {
        EXPECT_TRUE(v == -1.0f || v == 0.0f || v == 1.0f) << what << " digital " << v;
      }
      float delta = m.get_control_delta(slot, device, force_analog, force_digital);
      ASSERT_TRUE(std::isfinite(delta)) << what;
      // Taken fresh for each read, since clear_control can empty a slot. A slot outside the array
      // counts as 0 bindings, so its delta must be exactly 0; two bindings allow 24.
      uint32_t bound = slot >= 0 && slot < input_mgr::slot_count ? m.control_slots[slot].size() : 0;
      // Every device slot a binding can be read on (up to 3 for every device), each delta at most 4.
      EXPECT_LE(std::fabs(delta), 12.0f * bound) << what;
    }
  }
  // Out of 300 * 16 = 4800 reads, enough must be nonzero to show that bindings and input really
  // met.
  EXPECT_GT(nonzero, 50);
}

}  // namespace
