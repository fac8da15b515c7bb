#include "hwospc/input/input_mgr.h"

#include <gtest/gtest.h>

#include "fixtures/support/debug_capture.h"
#include "hwospc/input/input_frame.h"
#include "hwospc/input/input_test_support.h"
#include "hwospc/input/devices/keyjoy_device.h"
#include "hwospc/input/rumble_request_table.h"
#include "hwospc/input/devices/xenon_input_device.h"

namespace {

using InputMgr = input_test;

// Two fake devices filed as the keyboard (0) and the pad (1).
struct two_devices {
  fake_device* keys;
  fake_device* pad;
};

two_devices add_two(input_mgr& m) {
  two_devices d{new fake_device(0), new fake_device(1)};
  m.add_device(d.keys);
  m.add_device(d.pad);
  return d;
}

// Devices in all ten slots whose control 5 reads (i + 1) / 64 on device i
// (previous value 0), which tells the devices apart in a sum.
void add_ten(input_mgr& m, fake_device* (&devices)[10]) {
  for (uint32_t i = 0; i < 10; ++i) {
    devices[i] = new fake_device(i);
    devices[i]->value[5] = static_cast<float>(i + 1) / 64.0f;
    m.add_device(devices[i]);
  }
}

// Slot 40 holds one binding of control 5 for the device; the current device set.
void bind_slot_40(input_mgr& m, uint32_t binding_device, int current) {
  m.clear_control(40);
  m.control_slots[40].append(control_binding{binding_device, 5, 5});
  m.current_device = current;
}

TEST_F(InputMgr, EmptySlotReadsNothing) {
  input_mgr& m = empty_manager();
  add_two(m);
  EXPECT_EQ(m.get_control_value(5, 11, false, false), 0.0f);
  EXPECT_EQ(m.get_control_delta(5, 11, true, false), 0.0f);
}

TEST_F(InputMgr, DigitalReadsThresholdAtThreeQuartersAnalogClamps) {
  input_mgr& m = empty_manager();
  two_devices d = add_two(m);
  m.bind_control(3, 1, 7);
  const struct {
    float raw;
    float digital;
    float analog;
  } rows[] = {{0.7f, 0.0f, 0.7f},     {0.8f, 1.0f, 0.8f},   {0.75f, 0.0f, 0.75f}, {0.7501f, 1.0f, 0.7501f},
              {-0.76f, -1.0f, -0.76f}, {-0.75f, 0.0f, -0.75f}, {1.6f, 1.0f, 1.0f},  {-3.0f, -1.0f, -1.0f}};
  for (const auto& r : rows) {
    d.pad->value[7] = r.raw;
    EXPECT_EQ(m.get_control_value(3, 11, false, false), r.digital) << r.raw;
    EXPECT_EQ(m.get_control_value(3, 11, true, false), r.analog) << r.raw;
    m.set_control_analog(3, true);
    EXPECT_EQ(m.get_control_value(3, 11, false, false), r.analog) << r.raw;
    EXPECT_EQ(m.get_control_value(3, 11, false, true), r.digital) << r.raw;  // forced digital
    EXPECT_EQ(m.get_control_value(3, 11, true, true), r.analog) << r.raw;   // analog wins
    m.set_control_analog(3, false);
  }
}

TEST_F(InputMgr, BindingsOnTwoDevicesSumClampedButTheirDeltasDoNot) {
  input_mgr& m = empty_manager();
  two_devices d = add_two(m);
  m.bind_control(1, 0, 12);
  m.bind_control(1, 1, 12);
  d.keys->value[12] = d.pad->value[12] = 1.0f;
  EXPECT_EQ(m.get_control_value(1, 11, false, false), 1.0f);
  EXPECT_EQ(m.get_control_delta(1, 11, false, false), 2.0f);
  EXPECT_EQ(m.get_control_delta(1, 11, true, false), 2.0f);
  // Asking one device reads only its bindings.
  d.pad->value[12] = -1.0f;
  EXPECT_EQ(m.get_control_value(1, 0, false, false), 1.0f);
  EXPECT_EQ(m.get_control_value(1, 1, false, false), -1.0f);
  EXPECT_EQ(m.get_control_value(1, 11, false, false), 0.0f);
}

TEST_F(InputMgr, DigitalDeltaIsTheSignOfTheThresholdedChange) {
  input_mgr& m = empty_manager();
  two_devices d = add_two(m);
  m.bind_control(2, 1, 4);
  const struct {
    float previous, current, delta;
  } rows[] = {{-1.0f, 1.0f, 1.0f}, {1.0f, 0.0f, -1.0f}, {0.5f, 0.7f, 0.0f}, {0.8f, 0.9f, 0.0f}, {0.0f, 0.76f, 1.0f}};
  for (const auto& r : rows) {
    d.pad->previous[4] = r.previous;
    d.pad->value[4] = r.current;
    EXPECT_EQ(m.get_control_delta(2, 11, false, false), r.delta) << r.previous << " -> " << r.current;
  }
  d.pad->previous[4] = 0.1f;
  d.pad->value[4] = 0.4f;
  EXPECT_FLOAT_EQ(m.get_control_delta(2, 11, true, false), 0.3f);  // analog: the device's own delta
  EXPECT_FLOAT_EQ(m.get_device_control_previous_value(1, m.control_slots[2][0], true), 0.1f);
}

TEST_F(InputMgr, DeviceSelectionOfEachBinding) {
  input_mgr& m = empty_manager();
  fake_device* devices[10];
  add_ten(m, devices);
  auto read = [&](uint32_t binding_device, int requested, int current) {
    bind_slot_40(m, binding_device, current);
    return m.get_control_value(40, requested, true, false);
  };
  const struct {
    uint32_t binding_device;
    int requested, current;
    float expected;
  } rows[] = {
      {0, 11, 0, 1 / 64.0f},   // a device's binding reads that device
      {1, 11, 0, 2 / 64.0f},
      {1, 0, 0, 0.0f},         // another device was asked for
      {1, 1, 0, 2 / 64.0f},
      {11, 11, 3, 4 / 64.0f},  // any device: the current device
      {11, 3, 3, 0.0f},        // a binding for any device counts only on a request for any device
      {8, 11, 0, 9 / 64.0f},   // devices 8 and 9 read themselves, for any device or their own
      {9, 9, 0, 10 / 64.0f},
      {9, 2, 0, 0.0f},
      {5, 11, 12, 6 / 64.0f},  // every device: slots 0, 1 and 2, whatever the binding says
      {0, 11, 12, 6 / 64.0f},
      {9, 11, 12, 10 / 64.0f},  // except for devices 8 and 9
      {10, 11, 0, 0.0f},        // 10 and 12 or more name no device slot
      {12, 11, 0, 0.0f},
      {12, 12, 0, 0.0f},
      {40, 11, 0, 0.0f},
      {11, 11, 10, 0.0f},  // a current device outside the table reads nothing
      {11, 11, 15, 0.0f},
      {0xFFFFFFFFu, 11, 0, 0.0f},
  };
  for (const auto& r : rows)
    EXPECT_EQ(read(r.binding_device, r.requested, r.current), r.expected)
        << r.binding_device << " asked " << r.requested << " current " << r.current;
}

TEST_F(InputMgr, ChangeReadsPickDevicesByFilterAndCountOnlyConnectedOnes) {
  input_mgr& m = empty_manager();
  fake_device* devices[10];
  add_ten(m, devices);
  auto change = [&](uint32_t binding_device, int filter, int current) {
    bind_slot_40(m, binding_device, current);
    return m.get_control_change(40, filter, true, false);
  };
  const struct {
    uint32_t binding_device;
    int filter, current;
    float expected;
  } rows[] = {
      {1, 11, 0, 2 / 64.0f},                               // any device: the binding's own device
      {11, 11, 3, 4 / 64.0f},                              // a binding for any device: the current one
      {5, 11, 12, (1 + 2 + 3 + 4) / 64.0f},                // none chosen: devices 0 to 3 each add
      {8, 11, 12, 9 / 64.0f},                              // 8-10 read only themselves
      {9, 9, 0, 10 / 64.0f},
      {1, 3, 0, 0.0f},                                     // another filter: only that device's bindings
      {3, 3, 12, 4 / 64.0f},
      {11, 3, 3, 0.0f},
      {12, 11, 0, 0.0f},                                   // no device slot 12
  };
  for (const auto& r : rows)
    EXPECT_EQ(change(r.binding_device, r.filter, r.current), r.expected)
        << r.binding_device << " filter " << r.filter << " current " << r.current;

  // A disconnected device adds nothing, also among the every-device reads.
  devices[2]->connected = false;
  EXPECT_EQ(change(5, 11, 12), (1 + 2 + 4) / 64.0f);
  EXPECT_EQ(change(2, 11, 0), 0.0f);
  // The swap exchanges devices 0 and 1 before anything else.
  user_controls_swapped = true;
  EXPECT_EQ(change(0, 1, 0), 2 / 64.0f);
  EXPECT_EQ(change(0, 0, 0), 0.0f);
  user_controls_swapped = false;
  // No bindings: 0.
  m.clear_control(40);
  EXPECT_EQ(m.get_control_change(40, 11, true, false), 0.0f);
}

TEST_F(InputMgr, ChangeReadsTheSlotsAnalogFlagUnlessRawAndTheOverrideWins) {
  input_mgr& m = empty_manager();
  two_devices d = add_two(m);
  m.bind_control(7, 1, 4);
  m.bind_control(7, 0, 4);
  d.pad->previous[4] = 0.1f;
  d.pad->value[4] = 0.9f;  // digital change +1, analog 0.8
  d.keys->previous[4] = 0.0f;
  d.keys->value[4] = 0.5f;  // digital change 0, analog 0.5
  EXPECT_EQ(m.get_control_change(7, 11, false, false), 1.0f);
  EXPECT_FLOAT_EQ(m.get_control_change(7, 11, true, true), 1.3f);  // forced analog
  m.set_control_analog(7, true);
  EXPECT_FLOAT_EQ(m.get_control_change(7, 11, false, false), 1.3f);  // sums unclamped
  EXPECT_EQ(m.get_control_change(7, 11, false, true), 1.0f);         // raw: the slot's flag is ignored
  m.control_override = [](int slot) { return slot == 7 ? -0.25f : 0.5f; };
  EXPECT_EQ(m.get_control_change(7, 11, false, false), -0.25f);
  EXPECT_EQ(m.get_control_change(200, 11, false, false), 0.5f);  // the override answers for any index
  m.control_override = nullptr;
  EXPECT_EQ(m.get_control_change(200, 11, false, false), 0.0f);
}

TEST_F(InputMgr, EveryDeviceReadsTheKeyboardBindingOnThePadToo) {
  input_mgr& m = empty_manager();
  two_devices d = add_two(m);
  m.bind_control(9, 0, 18);
  d.pad->value[18] = 1.0f;
  EXPECT_EQ(m.get_control_value(9, 11, false, false), 0.0f);
  m.current_device = input_mgr::every_device;
  EXPECT_EQ(m.get_control_value(9, 11, false, false), 1.0f);
}

TEST_F(InputMgr, SwappedUserControlsReadDevicesZeroAndOneTheOtherWayRound) {
  input_mgr& m = empty_manager();
  two_devices d = add_two(m);
  m.bind_control(4, 0, 2);
  d.pad->value[2] = 1.0f;
  EXPECT_EQ(m.get_control_value(4, 11, false, false), 0.0f);
  user_controls_swapped = true;
  EXPECT_EQ(m.get_control_value(4, 11, false, false), 1.0f);
  EXPECT_EQ(m.get_control_value(4, 1, false, false), 1.0f);  // the binding now names device 1
  EXPECT_EQ(m.get_control_value(4, 0, false, false), 0.0f);
}

TEST_F(InputMgr, DisconnectedOrMissingDevicesAddNothing) {
  input_mgr& m = empty_manager();
  two_devices d = add_two(m);
  m.bind_control(6, 1, 3);
  m.bind_control(6, 0, 3);
  d.pad->value[3] = 1.0f;
  d.keys->value[3] = -0.5f;
  d.pad->connected = false;
  EXPECT_EQ(m.get_control_value(6, 11, true, false), -0.5f);
  m.remove_device(d.keys);
  EXPECT_EQ(m.get_control_value(6, 11, true, false), 0.0f);
  EXPECT_EQ(m.get_device_control_value(0, m.control_slots[6][1], true), 0.0f);
}

// Every slot of the record, on the keyboard and the pad, with the slot's own
// flag and as analog, against what the manager answers asked directly.
void expect_record_reads_as_the_manager(input_mgr& m, const char* when) {
  for (int slot = 0; slot < input_mgr::slot_count; ++slot)
    for (int device : {input_mgr::keyboard_device, input_mgr::pad_device, input_mgr::any_device})
      for (bool analog : {false, true})
        ASSERT_EQ(input_frame_slot_value(slot, device, analog), m.get_control_value(slot, device, analog, false))
            << when << ": slot " << slot << " device " << device << (analog ? " analog" : "");
}

// The record is written wherever what a slot reads changes, so a read at
// any point of the frame answers what the manager would answer there.
TEST_F(InputMgr, TheFrameRecordReadsAsTheManagerAfterEveryChange) {
  input_mgr& m = empty_manager();
  two_devices d = add_two(m);
  fake_device* eight = new fake_device(8);
  m.add_device(eight);
  fake_device* two = new fake_device(2);  // read for any device while every device is current
  m.add_device(two);
  const float levels[] = {0.0f, 0.3f, -0.3f, 0.76f, -0.76f, 1.0f, -1.0f, 2.5f};
  for (uint32_t c = 0; c < 32; ++c) {
    d.keys->value[c] = levels[c % 8];
    d.pad->value[c] = levels[(c + 3) % 8];
    eight->value[c] = levels[(c + 5) % 8];
    two->value[c] = levels[(c + 6) % 8];
  }
  const struct {
    int slot, device;
    uint32_t control;
  } bindings[] = {
      {1, 0, 3}, {2, 1, 3}, {3, 0, 4}, {3, 1, 5},   // one or both devices, summed
      {4, 11, 6}, {5, 8, 7}, {6, 0, 7}, {6, 0, 1},  // any device, device 8, two keyboard bindings
      {7, 1, 2},  {127, 0, 5},
  };
  for (const auto& b : bindings) m.bind_control(b.slot, b.device, b.control);
  for (int slot : {3, 6, 127}) m.set_control_analog(slot, true);
  expect_record_reads_as_the_manager(m, "bound");

  m.poll_devices();
  expect_record_reads_as_the_manager(m, "polled");

  m.bind_control(7, 0, 6);
  m.set_control_analog(2, true);
  m.clear_control(1);
  expect_record_reads_as_the_manager(m, "bindings changed");

  set_user_controls_swapped(true);
  expect_record_reads_as_the_manager(m, "swapped");
  set_user_controls_swapped(false);

  m.set_current_device(input_mgr::every_device);
  expect_record_reads_as_the_manager(m, "every device current");
  m.set_current_device(input_mgr::pad_device);
  expect_record_reads_as_the_manager(m, "the pad current");
  d.pad->connected = false;
  m.poll_devices();
  expect_record_reads_as_the_manager(m, "pad disconnected");

  m.remove_device(d.keys);
  expect_record_reads_as_the_manager(m, "keyboard removed");

  delete g_input_mgr;
  g_input_mgr = nullptr;
  for (int slot = 0; slot < input_mgr::slot_count; ++slot)
    for (int device : {0, 1, 11}) ASSERT_EQ(input_frame_slot_value(slot, device, true), 0.0f) << "no manager: " << slot;
}

// Read between polls, the record keeps what the devices read at the poll: a
// device's value changing behind the manager shows only after the next one.
// Slots and devices the record does not keep read nothing.
TEST_F(InputMgr, TheFrameRecordHoldsThePolledValuesUntilTheNextPoll) {
  input_mgr& m = empty_manager();
  two_devices d = add_two(m);
  m.bind_control(9, 1, 4);
  m.set_control_analog(9, true);
  d.pad->value[4] = 0.5f;
  m.poll_devices();
  d.pad->value[4] = -0.25f;
  EXPECT_EQ(input_frame_slot_value(9, input_mgr::pad_device, false), 0.5f);
  m.poll_devices();
  EXPECT_EQ(input_frame_slot_value(9, input_mgr::pad_device, false), -0.25f);
  for (const auto& [slot, device] : {std::pair{-1, 1}, {128, 1}, {9, 2}, {9, -1}, {9, 12}})
    EXPECT_EQ(input_frame_slot_value(slot, device, true), 0.0f) << slot << " on " << device;
}

// The keyboard's start reads nothing while the game is paused: the record
// keeps both readings, and the read takes the one of the moment, so a pause
// between two reads of a frame hides a press the first read saw.
TEST_F(InputMgr, TheKeyboardsStartInTheRecordFollowsAPauseBetweenTwoReads) {
  g_dinput_mgr = new dinput_mgr();
  g_input_mgr = new input_mgr();
  input_mgr& m = *g_input_mgr;
  m.bind_control(20, input_mgr::keyboard_device, pad_controls::start);
  ui_keys().ui_exists = true;
  game().frame_seconds = 1.0f;  // past the escape repeat
  dinput8_control_set_key(DIK_ESCAPE, true);
  m.poll_devices();
  ASSERT_EQ(m.get_control_value(20, input_mgr::keyboard_device, false, false), 1.0f);
  EXPECT_EQ(input_frame_slot_value(20, input_mgr::keyboard_device, false), 1.0f);
  g_game_state.paused = true;
  EXPECT_EQ(m.get_control_value(20, input_mgr::keyboard_device, false, false), 0.0f);
  EXPECT_EQ(input_frame_slot_value(20, input_mgr::keyboard_device, false), 0.0f);
  g_game_state.paused = false;
  EXPECT_EQ(input_frame_slot_value(20, input_mgr::keyboard_device, true), 1.0f);
}

// The device the player plays on, as the stick challenges ask it: the
// current device, else the first filed one.
TEST_F(InputMgr, TheRecordSaysWhetherThePlayerPlaysOnTheKeyboard) {
  g_dinput_mgr = new dinput_mgr();
  plug(0);
  g_input_mgr = new input_mgr();  // the pad and the keyboard
  input_mgr& m = *g_input_mgr;
  EXPECT_TRUE(g_input_frame.plays_on_keyboard) << "current device 0";
  m.set_current_device(input_mgr::pad_device);
  EXPECT_FALSE(g_input_frame.plays_on_keyboard);
  m.set_current_device(input_mgr::every_device);
  EXPECT_TRUE(g_input_frame.plays_on_keyboard) << "no device 12: the first filed";
  m.remove_device(m.get_device(input_mgr::keyboard_device));
  EXPECT_FALSE(g_input_frame.plays_on_keyboard) << "the pad is first";
  delete g_input_mgr;
  g_input_mgr = nullptr;
  EXPECT_FALSE(g_input_frame.plays_on_keyboard);
}

TEST_F(InputMgr, BindControlAppendsWhatTheDeviceMaps) {
  input_mgr& m = empty_manager();
  add_two(m);
  m.bind_control(7, 2, 1);   // no device in slot 2
  m.bind_control(7, 1, 99);  // cannot be bound
  EXPECT_EQ(m.control_slots[7].size(), 0u);
  m.bind_control(7, 1, 3);
  m.bind_control(7, 1, 3);   // duplicates stay
  m.bind_control(7, 11, 4);  // mapped through the device in slot 0
  ASSERT_EQ(m.control_slots[7].size(), 3u);
  EXPECT_EQ(m.control_slots[7][0].device, 1u);
  EXPECT_EQ(m.control_slots[7][0].handle, 103u);
  EXPECT_EQ(m.control_slots[7][0].control_id, 3u);
  EXPECT_EQ(m.control_slots[7][2].device, 11u);
  EXPECT_EQ(m.control_slots[7][2].handle, 104u);
  for (int i = 0; i < 40; ++i) m.bind_control(7, 0, 5);  // the list grows
  EXPECT_EQ(m.control_slots[7].size(), 43u);
  EXPECT_EQ(m.control_slots[7][42].control_id, 5u);
  m.clear_control(7);
  EXPECT_EQ(m.control_slots[7].size(), 0u);
}

TEST_F(InputMgr, SlotAndDeviceIndexesOutsideTheirTablesAreRefused) {
  input_mgr& m = empty_manager();
  two_devices d = add_two(m);
  d.pad->value[1] = 1.0f;
  for (int slot : {-1, 128, 1000}) {
    m.bind_control(slot, 1, 1);
    m.set_control_analog(slot, true);
    m.clear_control(slot);
    EXPECT_EQ(m.get_control_value(slot, 11, false, false), 0.0f);
    EXPECT_EQ(m.get_control_delta(slot, 11, false, false), 0.0f);
  }
  for (int device : {10, 12, 13, -1}) m.bind_control(0, device, 1);
  EXPECT_EQ(m.control_slots[0].size(), 0u);
  for (int device : {10, 12, -1}) EXPECT_EQ(m.get_device(device), nullptr);
  EXPECT_EQ(m.get_device_control_value(12, control_binding{12, 1, 1}, true), 0.0f);
  EXPECT_EQ(m.get_device_control_change(10, control_binding{10, 1, 1}, false), 0.0f);

  debug_capture capture;
  int deletions = 0;
  fake_device* stray = new fake_device(12, &deletions);
  EXPECT_FALSE(m.add_device(stray));
  EXPECT_TRUE(capture.contains("device index 12"));
  m.remove_device(stray);  // nothing filed under 12
  EXPECT_EQ(deletions, 0);
  delete stray;
}

TEST_F(InputMgr, AddingReplacesAndDeletesTheDeviceThereRemovingDeletesWhatIsFiled) {
  input_mgr& m = empty_manager();
  int deletions = 0;
  fake_device* first = new fake_device(4, &deletions);
  fake_device* second = new fake_device(4, &deletions);
  EXPECT_TRUE(m.add_device(first));
  EXPECT_TRUE(m.add_device(first));  // the same device again stays
  EXPECT_EQ(deletions, 0);
  EXPECT_TRUE(m.add_device(second));
  EXPECT_EQ(deletions, 1);
  EXPECT_EQ(m.get_device(4), second);
  fake_device other(5, &deletions);
  m.remove_device(&other);  // empty slot: nothing
  EXPECT_EQ(deletions, 1);
  fake_device same_index(4);  // deletes whatever is filed under its index
  m.remove_device(&same_index);
  EXPECT_EQ(deletions, 2);
  EXPECT_EQ(m.get_device(4), nullptr);
}

TEST_F(InputMgr, PollReachesEveryDeviceInSlotOrder) {
  input_mgr& m = empty_manager();
  fake_device* seven = new fake_device(7);
  fake_device* zero = new fake_device(0);
  fake_device* three = new fake_device(3);
  m.add_device(seven);
  m.add_device(zero);
  m.add_device(three);
  m.poll_devices();
  EXPECT_LT(zero->polls_seen, three->polls_seen);
  EXPECT_LT(three->polls_seen, seven->polls_seen);
}

TEST_F(InputMgr, FirstUpkeepMakesThePadOfTheFirstPluggedNumberAndTheKeyboard) {
  plug(2);
  plug(3);
  XINPUT_CAPABILITIES caps{};
  caps.Vibration.wRightMotorSpeed = 0x1234;
  xinput_control_set_capabilities(2, caps);
  g_input_mgr = new input_mgr();
  input_mgr& m = *g_input_mgr;
  EXPECT_TRUE(input_devices_created);
  auto* pad = dynamic_cast<xenon_input_device*>(m.get_device(1));
  ASSERT_NE(pad, nullptr);
  EXPECT_EQ(pad->pad_number, 2u);
  EXPECT_EQ(pad->get_index(), 1u);
  EXPECT_EQ(pad->capabilities.Vibration.wRightMotorSpeed, 0x1234);
  ASSERT_NE(dynamic_cast<keyjoy_device*>(m.get_device(0)), nullptr);
  for (int i = 2; i < 10; ++i) EXPECT_EQ(m.get_device(i), nullptr);
  EXPECT_EQ(m.current_device, 0);
  EXPECT_EQ(m.last_active_device, 0);
  EXPECT_NE(m.rumble, nullptr);
  for (const control_slot& s : m.control_slots) {
    EXPECT_EQ(s.size(), 0u);
    EXPECT_FALSE(s.analog);
  }
}

// The frame's record outlives a manager; a new one must not map its keyboard
// by the screens an earlier game's interface wrote last (there, the return
// key would not be start before any interface exists).
TEST_F(InputMgr, ANewManagersKeyboardIgnoresScreensAnEarlierInterfaceWrote) {
  g_dinput_mgr = new dinput_mgr();
  ui_keys().ui_exists = true;
  ui_keys().conversation_menu_active = true;
  g_input_mgr = new input_mgr();
  dinput8_control_set_key(DIK_RETURN, true);
  g_input_mgr->poll_devices();
  input_device* keyboard = g_input_mgr->get_device(input_mgr::keyboard_device);
  ASSERT_NE(keyboard, nullptr);
  EXPECT_EQ(keyboard->get_value(0, pad_controls::start), 1.0f);
  EXPECT_FALSE(ui_keys().ui_exists || ui_keys().conversation_menu_active);
}

TEST_F(InputMgr, WithoutPadsOnlyTheKeyboardIsMade) {
  g_input_mgr = new input_mgr();
  EXPECT_EQ(g_input_mgr->get_device(1), nullptr);
  EXPECT_NE(g_input_mgr->get_device(0), nullptr);
}

// One upkeep of a hot-plug sequence and what it leaves.
struct hot_plug_step {
  unsigned plugged;  // bit n: pad n answers
  bool front_end;
  int slot_one_pad;  // pad number of the pad device in slot 1, -1 for none
  bool new_device;   // slot 1 holds a device other than before
  int last_active;
  int refreshes;     // refreshes (and rebinds) so far
};

void run_hot_plug(test_game& game, const char* name, std::initializer_list<hot_plug_step> steps) {
  xinput_control_reset();
  input_devices_created = false;
  game.front_end_running = false;
  game.refreshes = game.rebinds = 0;
  g_input_mgr = new input_mgr();  // first upkeep: no pads
  input_mgr& m = *g_input_mgr;
  int n = 0;
  for (const hot_plug_step& s : steps) {
    for (DWORD pad = 0; pad < 4; ++pad) xinput_control_set_connected(pad, (s.plugged >> pad) & 1);
    game.front_end_running = s.front_end;
    // The old device is marked, as a new one may take its address.
    input_device* before = m.get_device(1);
    if (auto* old = dynamic_cast<xenon_input_device*>(before)) old->vibration.wLeftMotorSpeed = 0xBEEF;
    m.update_devices();
    auto* pad = dynamic_cast<xenon_input_device*>(m.get_device(1));
    SCOPED_TRACE(std::string(name) + " step " + std::to_string(n++));
    EXPECT_EQ(pad != nullptr ? static_cast<int>(pad->pad_number) : -1, s.slot_one_pad);
    bool replaced = m.get_device(1) != before || (pad != nullptr && pad->vibration.wLeftMotorSpeed != 0xBEEF);
    EXPECT_EQ(replaced, s.new_device);
    EXPECT_EQ(m.last_active_device, s.last_active);
    EXPECT_EQ(game.refreshes, s.refreshes);
    EXPECT_EQ(game.rebinds, s.refreshes);
  }
  delete g_input_mgr;
  g_input_mgr = nullptr;
}

TEST_F(InputMgr, HotPlugSequences) {
  // Plugged in during play: nothing until the front end runs.
  run_hot_plug(game(), "play",
               {{0b0001, false, -1, false, 0, 0}, {0b0001, false, -1, false, 0, 0}, {0b0001, true, 0, true, 1, 1}});
  // Pad 0 in and out while the front end runs.
  run_hot_plug(game(), "pad 0",
               {{0b0001, true, 0, true, 1, 1},
                {0b0001, true, 0, false, 1, 1},
                {0b0000, true, -1, true, 0, 2},
                {0b0000, true, -1, false, 0, 2},
                {0b0001, true, 0, true, 1, 3}});
  // A pad recorded on number 1 stays when pulled out while pad 0 answers;
  // pad 0's "not connected" removes it.
  run_hot_plug(game(), "pad 1 stays",
               {{0b0010, true, 1, true, 1, 1},
                {0b0011, true, 1, false, 1, 1},
                {0b0001, true, 1, false, 1, 1},
                {0b0000, true, -1, true, 0, 2}});
  // A pad recorded on number 1 while pad 0 is absent is removed and made
  // again by every upkeep.
  run_hot_plug(game(), "pad 1 alone", {{0b0010, true, 1, true, 1, 1}, {0b0010, true, 1, true, 1, 3}});
  // Pulled out during play: the pad stays until the front end runs again.
  run_hot_plug(game(), "pulled in play",
               {{0b0001, true, 0, true, 1, 1}, {0b0000, false, 0, false, 1, 1}, {0b0000, true, -1, true, 0, 2}});
}

TEST_F(InputMgr, ThePadOfTheFirstUpkeepIsReplacedByHotPlugButNeverRemoved) {
  plug(0);
  g_input_mgr = new input_mgr();
  input_mgr& m = *g_input_mgr;
  input_device* first = m.get_device(1);
  ASSERT_NE(first, nullptr);
  xinput_control_set_connected(0, false);
  game().front_end_running = true;
  m.update_devices();
  EXPECT_EQ(m.get_device(1), first);  // not the recorded pad: pulling it out removes nothing
  plug(0);
  m.update_devices();
  EXPECT_NE(m.get_device(1), first);  // the first answer replaces it
  EXPECT_EQ(game().refreshes, 1);
}

TEST_F(InputMgr, DevicesAreMadeAgainOnlyAfterTheDirectInputManagerWent) {
  g_dinput_mgr = new dinput_mgr();
  g_input_mgr = new input_mgr();
  delete g_input_mgr;
  g_input_mgr = new input_mgr();  // the flag is still set: no devices
  EXPECT_EQ(g_input_mgr->get_device(0), nullptr);
  delete g_input_mgr;
  g_input_mgr = nullptr;
  delete g_dinput_mgr;
  g_dinput_mgr = nullptr;
  EXPECT_FALSE(input_devices_created);
  g_dinput_mgr = new dinput_mgr();
  g_input_mgr = new input_mgr();
  EXPECT_NE(g_input_mgr->get_device(0), nullptr);
}

TEST_F(InputMgr, AManagerDestroyedWithARecordedPadLeavesNoRecordBehind) {
  game().front_end_running = true;
  g_input_mgr = new input_mgr();
  plug(1);
  g_input_mgr->update_devices();  // records the pad of number 1
  ASSERT_NE(g_input_mgr->get_device(1), nullptr);
  delete g_input_mgr;
  // A later manager's upkeep hears pad 0 answer "not connected" with no pad
  // recorded.
  xinput_control_set_connected(1, false);
  g_input_mgr = new input_mgr();
  g_input_mgr->update_devices();
  EXPECT_EQ(game().refreshes, 1);
  EXPECT_EQ(g_input_mgr->get_device(1), nullptr);
}

TEST_F(InputMgr, FeedbackStepSendsToTheCurrentDeviceOnly) {
  input_mgr& m = empty_manager();
  two_devices d = add_two(m);
  m.current_device = 1;
  m.update_feedback(0.016f);
  ASSERT_EQ(d.pad->rumbles.size(), 1u);
  EXPECT_EQ(d.pad->rumbles[0], 0.0f);
  EXPECT_TRUE(d.keys->rumbles.empty());
  for (int current : {12, 10, -1}) {  // no device slot: nothing is sent
    m.current_device = current;
    m.update_feedback(0.016f);
  }
  EXPECT_EQ(d.pad->rumbles.size() + d.keys->rumbles.size(), 1u);
  m.disable_rumble();
  EXPECT_TRUE(m.rumble_muted);
  m.enable_rumble();
  EXPECT_FALSE(m.rumble_muted);
  m.rumble->suspend();
  m.rumble->suspend();
  m.rumble->resume();
  EXPECT_EQ(m.rumble->suspend_count, 1);
}

TEST(ControlSlot, LayoutOfFourWords) {
  control_slot slot;
  slot.append(control_binding{1, 2, 3});
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&slot);
  slot.analog = true;
  EXPECT_EQ(bytes[8], 1);
  EXPECT_EQ(slot.size(), 1u);
}

}  // namespace
