#include "interfaces/default_controls.h"

#include <gtest/gtest.h>

#include "hwospc/input/input_test_support.h"

namespace {

using DefaultControls = input_test;

TEST_F(DefaultControls, BindEachSlotOnTheKeyboardThenOnThePad) {
  input_mgr& m = empty_manager();
  m.add_device(new fake_device(0));
  m.add_device(new fake_device(1));
  m.bind_control(1, 1, 3);  // what a slot holds stays; the defaults are appended
  set_default_control_bindings();
  const struct {
    int slot;
    uint32_t control_id;
  } defaults[] = {{1, 12},  {3, 13},  {2, 15},  {4, 16},  {5, 20},  {6, 19},  {7, 9},   {8, 21},
                  {9, 18},  {10, 6},  {25, 5},  {26, 4},  {27, 8},  {28, 7},  {29, 1},  {30, 0},
                  {31, 5},  {32, 4},  {33, 3},  {34, 2},  {11, 22}, {12, 23}};
  for (const auto& d : defaults) {
    const control_slot& s = m.control_slots[d.slot];
    uint32_t first = d.slot == 1 ? 1 : 0;
    ASSERT_EQ(s.size(), first + 2) << d.slot;
    EXPECT_EQ(s[first].device, 0u) << d.slot;
    EXPECT_EQ(s[first].control_id, d.control_id) << d.slot;
    EXPECT_EQ(s[first + 1].device, 1u) << d.slot;
    EXPECT_EQ(s[first + 1].control_id, d.control_id) << d.slot;
  }
  for (int slot : {0, 13, 24, 35, 127}) EXPECT_EQ(m.control_slots[slot].size(), 0u) << slot;
}

TEST_F(DefaultControls, AnalogOnTheSticksAndTriggersOnly) {
  input_mgr& m = empty_manager();
  for (control_slot& s : m.control_slots) s.analog = true;
  set_default_control_analog();
  for (int slot = 0; slot <= 12; ++slot) EXPECT_FALSE(m.control_slots[slot].analog) << slot;
  for (int slot = 25; slot <= 34; ++slot) EXPECT_TRUE(m.control_slots[slot].analog) << slot;
  EXPECT_TRUE(m.control_slots[13].analog);  // others are left as they were
}

TEST(DefaultControlsWithoutManager, DoNothing) {
  ASSERT_EQ(g_input_mgr, nullptr);
  set_default_control_bindings();
  set_default_control_analog();
}

}  // namespace
