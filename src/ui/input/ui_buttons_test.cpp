#include "ui/input/ui_buttons.h"

#include <gtest/gtest.h>

#include "hwospc/input/input_test_support.h"
#include "ui/text/button_tokens.h"

namespace {

using UiButtons = input_test;

// Keyboard (0) and pad (1) as fake devices; slot 11 (accept) bound to pad
// control 3, slot 29 (the first stick's x axis) to keyboard control 4.
TEST_F(UiButtons, ReadsControlsAndAxisDirectionsOnTheMenuDevices) {
  input_mgr& m = empty_manager();
  fake_device* keys = new fake_device(0);
  fake_device* pad = new fake_device(1);
  m.add_device(keys);
  m.add_device(pad);
  m.bind_control(11, 1, 3);
  m.bind_control(29, 0, 4);
  EXPECT_EQ(ui_buttons_down(), 0u);

  pad->value[3] = 1.0f;
  g_input_mgr->poll_devices();
  EXPECT_EQ(ui_buttons_down(), ui_button_bit(ui_button_accept));

  struct axis_case {
    float value;
    uint32_t down;
  };
  const axis_case cases[] = {
      {-0.6f, ui_button_bit(ui_button_left)},
      {0.6f, ui_button_bit(ui_button_right)},
      {0.5f, 0u},  // past 0.5 only
      {-0.5f, 0u},
      {0.0f, 0u},
  };
  pad->value[3] = 0.0f;
  g_input_mgr->poll_devices();
  for (const axis_case& c : cases) {
    keys->value[4] = c.value;
    g_input_mgr->poll_devices();
    EXPECT_EQ(ui_buttons_down(), c.down) << c.value;
  }

  // A disconnected device holds nothing down.
  keys->value[4] = -1.0f;
  keys->connected = false;
  g_input_mgr->poll_devices();
  EXPECT_EQ(ui_buttons_down(), 0u);
}

// The device a button is down on: the pad's index for the pad, the
// keyboard's first when both hold it, -1 for none or a bad index.
TEST_F(UiButtons, TheDeviceAButtonIsDownOn) {
  input_mgr& m = empty_manager();
  fake_device* keys = new fake_device(0);
  fake_device* pad = new fake_device(1);
  m.add_device(keys);
  m.add_device(pad);
  m.bind_control(11, 0, 3);
  m.bind_control(11, 1, 3);
  EXPECT_EQ(ui_button_device(ui_button_accept), -1);
  pad->value[3] = 1.0f;
  g_input_mgr->poll_devices();
  EXPECT_EQ(ui_button_device(ui_button_accept), 1);
  keys->value[3] = 1.0f;
  g_input_mgr->poll_devices();
  EXPECT_EQ(ui_button_device(ui_button_accept), 0);
  EXPECT_EQ(ui_button_device(ui_button_count), -1);
  EXPECT_EQ(ui_button_device(-1), -1);
}

TEST_F(UiButtons, NoInputManagerAndOutOfRangeIndicesReadUp) {
  EXPECT_EQ(ui_buttons_down(), 0u);
  EXPECT_FALSE(ui_button_is_down(-1));
  EXPECT_FALSE(ui_button_is_down(ui_button_count));
}

// Every button through the input manager: slot n bound to pad control n,
// each slot pushed alone (fully, or fully one way for an axis).
TEST_F(UiButtons, EachButtonReadsItsOwnControlOrAxisDirection) {
  struct button_case {
    int slot;
    float push;
  };
  const button_case cases[ui_button_count] = {
      {12, 1}, {11, 1}, {29, -1}, {29, 1}, {30, -1}, {30, 1}, {1, 1},   {4, 1},   {2, 1},   {3, 1},   {8, 1},
      {5, 1},  {9, 1},  {6, 1},   {25, -1}, {25, 1}, {26, -1}, {26, 1}, {27, -1}, {27, 1}, {28, -1}, {28, 1},
  };
  input_mgr& m = empty_manager();
  fake_device* pad = new fake_device(1);
  m.add_device(pad);
  for (const button_case& c : cases) m.bind_control(c.slot, 1, static_cast<uint32_t>(c.slot));
  for (int i = 0; i < ui_button_count; ++i) {
    pad->value[cases[i].slot] = cases[i].push;
    g_input_mgr->poll_devices();
    EXPECT_EQ(ui_buttons_down(), ui_button_bit(i)) << "button " << i;
    pad->value[cases[i].slot] = 0.0f;
    g_input_mgr->poll_devices();
  }
}

// A code names one button by its single bit; anything else is never down,
// whatever is held.
TEST_F(UiButtons, AButtonCodeIsDownOnlyForItsOneBit) {
  ui_set_button_reader([](int index) { return index == 2 || index == 14; });
  const struct {
    uint32_t code;
    bool down;
  } cases[] = {{4, true},       {0x4000, true},  {8, false}, {0x8000, false}, {0, false},
               {4 | 0x4000, false}, {1u << 22, false}, {0x80000000u, false}};
  for (const auto& c : cases) EXPECT_EQ(ui_is_button_down(c.code), c.down) << std::hex << c.code;
  ui_set_button_reader(nullptr);
}

// The confirm swap exchanges what confirm and cancel read, and nothing else.
TEST_F(UiButtons, TheConfirmSwapExchangesTheConfirmAndCancelControls) {
  input_mgr& m = empty_manager();
  fake_device* pad = new fake_device(1);
  m.add_device(pad);
  for (uint32_t slot : {1u, 3u, 4u}) m.bind_control(slot, 1, slot);
  const struct {
    bool swap;
    uint32_t slot;
    uint32_t down;
  } cases[] = {{false, 1, ui_button_bit(ui_button_confirm)}, {false, 3, ui_button_bit(ui_button_cancel)},
               {true, 1, ui_button_bit(ui_button_cancel)},   {true, 3, ui_button_bit(ui_button_confirm)},
               {true, 4, ui_button_bit(7)}};
  for (const auto& c : cases) {
    ui_set_confirm_swap(c.swap);
    pad->value[c.slot] = 1.0f;
    g_input_mgr->poll_devices();
    EXPECT_EQ(ui_buttons_down(), c.down) << c.swap << " " << c.slot;
    pad->value[c.slot] = 0.0f;
    g_input_mgr->poll_devices();
  }
  ui_set_confirm_swap(false);
}

// The menu controls: pressed only at exactly 1.0 on an analog slot, the
// keyboard (device 0) before the pad, and the axis past +-0.5.
TEST_F(UiButtons, MenuControlsCountAFullPressAndAnAxisPastHalfOnTheFirstDevice) {
  input_mgr& m = empty_manager();
  fake_device* keys = new fake_device(0);
  fake_device* pad = new fake_device(1);
  m.add_device(keys);
  m.add_device(pad);
  m.bind_control(1, 0, 1);
  m.bind_control(1, 1, 1);
  m.set_control_analog(1, true);
  m.bind_control(29, 0, 4);
  m.bind_control(29, 1, 4);
  int device = 7;
  pad->value[1] = 0.999f;
  g_input_mgr->poll_devices();
  EXPECT_FALSE(menu_control_pressed(1, &device));
  EXPECT_EQ(device, 7);  // untouched
  pad->value[1] = 1.0f;
  g_input_mgr->poll_devices();
  EXPECT_TRUE(menu_control_pressed(1, &device));
  EXPECT_EQ(device, 1);
  keys->value[1] = 1.0f;
  g_input_mgr->poll_devices();
  EXPECT_TRUE(menu_control_pressed(1, &device));
  EXPECT_EQ(device, 0);  // both pressed: device 0 is reported
  EXPECT_TRUE(menu_control_pressed(1, nullptr));

  const struct {
    float value;
    int direction;
  } axes[] = {{0.5f, 0}, {0.51f, 1}, {-0.51f, -1}, {-0.5f, 0}, {0.0f, 0}};
  for (const auto& a : axes) {
    device = 7;
    pad->value[4] = a.value;
    g_input_mgr->poll_devices();
    EXPECT_EQ(menu_axis_direction(29, &device), a.direction) << a.value;
    EXPECT_EQ(device, a.direction != 0 ? 1 : 7) << a.value;
  }
}

// The flag follows the pad's control 24: a change is answered on the frame
// it leaves 0.0 and on the frame it comes back, not while it stays; the
// keyboard as the player's device changes nothing.
TEST_F(UiButtons, ThePadsControl24DrivesTheInputFlagAndAnswersItsChanges) {
  EXPECT_FALSE(ui_pad_button_changed());  // no input manager
  input_mgr& m = empty_manager();
  fake_device* pad = new fake_device(1);
  m.add_device(pad);
  ui_input_flag = true;
  const struct {
    float value;
    bool changed, flag;
  } frames[] = {{0.0f, false, true}, {1.0f, true, false}, {0.5f, false, false}, {0.0f, true, true}, {0.0f, false, true}};
  for (const auto& f : frames) {
    pad->value[24] = f.value;
    g_input_mgr->poll_devices();
    EXPECT_EQ(ui_pad_button_changed(), f.changed) << f.value;
    EXPECT_EQ(ui_input_flag, f.flag) << f.value;
  }
  m.remove_device(pad);
  struct keyboard : fake_device {
    keyboard() : fake_device(0) {}
    bool is_keyboard() override { return true; }
  };
  m.add_device(new keyboard);
  ui_input_flag = false;
  EXPECT_FALSE(ui_pad_button_changed());
  EXPECT_FALSE(ui_input_flag);
  ui_input_flag = true;
}

}  // namespace
