/*
 * Checks the default control bindings against an input manager filled with fake devices, reading
 * the slots back after each call. The binding calls append, so the expected sizes count what a
 * slot already held plus one entry for each device present. The later tests follow the order used
 * in play, where front-end controls are bound, cleared and replaced by the pad table, for both
 * devices or for one alone.
 */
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
    // Slot 1 already holds the binding made above at index 0, so its defaults sit at 1 and 2 and
    // its size is 3; the other slots start at index 0 and have size 2.
    uint32_t first = d.slot == 1 ? 1 : 0;
    ASSERT_EQ(s.size(), first + 2) << d.slot;
    EXPECT_EQ(s[first].device, 0u) << d.slot;
    EXPECT_EQ(s[first].control_id, d.control_id) << d.slot;
    EXPECT_EQ(s[first + 1].device, 1u) << d.slot;
    EXPECT_EQ(s[first + 1].control_id, d.control_id) << d.slot;
  }
  // Slots 0, 13, 24 and 35 lie just outside the bound ranges 1-12 and 25-34, so a table that ran
  // one slot too far would show here.
  for (int slot : {0, 13, 24, 35, 127}) EXPECT_EQ(m.control_slots[slot].size(), 0u) << slot;
}

TEST_F(DefaultControls, AnalogOnTheSticksAndTriggersOnly) {
  input_mgr& m = empty_manager();
  // Starting from true makes a false in slots 0-12 the work of the call, and lets slot 13 show
  // that slots outside both ranges are not written.
  for (control_slot& s : m.control_slots) s.analog = true;
  set_default_control_analog();
  for (int slot = 0; slot <= 12; ++slot) EXPECT_FALSE(m.control_slots[slot].analog) << slot;
  for (int slot = 25; slot <= 34; ++slot) EXPECT_TRUE(m.control_slots[slot].analog) << slot;
  EXPECT_TRUE(m.control_slots[13].analog);  // others are left as they were
}

// Uses no fixture, so there is no manager and both calls have to return without touching one.
TEST(DefaultControlsWithoutManager, DoNothing) {
  ASSERT_EQ(g_input_mgr, nullptr);
  set_default_control_bindings();
  set_default_control_analog();
}

TEST_F(DefaultControls, WithOnlyTheKeyboardPresentThePadTableBindsDeviceZeroAlone) {
  input_mgr& m = empty_manager();
  m.add_device(new fake_device(0));
  set_default_control_bindings();
  for (int slot : {1, 11, 25, 34}) {
    ASSERT_EQ(m.control_slots[slot].size(), 1u) << slot;
    EXPECT_EQ(m.control_slots[slot][0].device, 0u) << slot;
  }
}

TEST_F(DefaultControls, FrontEndControlsAreBoundThenClearedBeforeThePadTable) {
  input_mgr& m = empty_manager();
  m.add_device(new fake_device(0));  // device 1 absent
  // Set first, so the false checked below can only come from the bind call.
  m.control_slots[0].analog = true;
  input_bind_front_end_controls();
  EXPECT_FALSE(m.control_slots[0].analog);
  const struct {
    int slot;
    uint32_t control_id;
  } front_end[] = {{11, 22}, {1, 12}, {3, 13}};
  for (const auto& f : front_end) {
    ASSERT_EQ(m.control_slots[f.slot].size(), 1u) << f.slot;
    EXPECT_EQ(m.control_slots[f.slot][0].device, 0u) << f.slot;
    EXPECT_EQ(m.control_slots[f.slot][0].control_id, f.control_id) << f.slot;
  }
  EXPECT_EQ(m.control_slots[25].size(), 0u);
  // After the opening screen: cleared, then the pad table binds each once.
  input_clear_front_end_controls();
  for (const auto& f : front_end) EXPECT_EQ(m.control_slots[f.slot].size(), 0u) << f.slot;
  set_default_control_bindings();
  // Without the clear the table would append to the front-end binding and each of these slots
  // would hold 2.
  for (const auto& f : front_end) EXPECT_EQ(m.control_slots[f.slot].size(), 1u) << f.slot;
}

TEST_F(DefaultControls, ReplugRebindsTheStickOnceAndKeepsOtherDevicesBindings) {
  input_mgr& m = empty_manager();
  m.add_device(new fake_device(0));
  fake_device* pad = new fake_device(1);
  m.add_device(pad);
  set_default_control_analog();
  set_default_control_bindings();
  m.bind_control(25, 2, 5);  // a binding on another device slot, absent: not made
  m.add_device(new fake_device(2));
  m.bind_control(25, 2, 5);
  // The pad comes and goes twice; each time the table is bound again.
  input_rebind_default_pad_controls();
  input_rebind_default_pad_controls();
  const control_slot& s = m.control_slots[25];
  // Slot 25 held devices 0, 1, 2; a rebind removes 0 and 1, leaving 2, then appends 0 and 1 again.
  // Two rebinds therefore still give 3 entries, where plain appending would give 7.
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].device, 2u);  // kept, and ahead of the fresh table
  EXPECT_EQ(s[1].device, 0u);
  EXPECT_EQ(s[2].device, 1u);
  // The pad's stick alone (control 5) reads its own value, not twice it.
  pad->value[5] = 0.3f;
  EXPECT_FLOAT_EQ(m.get_control_value(25, 1, false, false), 0.3f);
  for (int slot : {1, 3, 11, 12}) EXPECT_EQ(m.control_slots[slot].size(), 2u) << slot;
}

}  // namespace

namespace {

TEST_F(DefaultControls, ThePlayersControlsGoToTheDeviceThatPressedStartAlone) {
  for (int device : {0, 1}) {
    // A new manager for each round keeps the bindings made for device 0 out of the round for
    // device 1.
    delete g_input_mgr;
    input_mgr& m = empty_manager();
    m.add_device(new fake_device(0));
    m.add_device(new fake_device(1));
    input_bind_front_end_controls();
    input_bind_player_controls(device);
    for (int slot : {1, 2, 3, 11, 12, 25, 34}) {
      const control_slot& s = m.control_slots[slot];
      // Slots 1, 3 and 11 held a front-end binding on both devices, so a size of 1 shows that both
      // went and that only the chosen device was bound again.
      ASSERT_EQ(s.size(), 1u) << "slot " << slot << ", device " << device;
      EXPECT_EQ(s[0].device, static_cast<uint32_t>(device)) << slot;
    }
    EXPECT_EQ(m.control_slots[1][0].control_id, 12u);
    EXPECT_EQ(m.control_slots[11][0].control_id, 22u);
  }
}

}  // namespace
