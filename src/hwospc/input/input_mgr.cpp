/*
 * Turns device readings into values for logical control slots and keeps the frame's input record
 * in step with them. bind_control has a device translate a control into a handle and stores both
 * in a slot; reads walk the slot's bindings through sum_bindings, which picks the devices and adds
 * up values or changes. The methods that alter what a slot reads finish by rewriting its part of
 * the record or the whole of it. update_devices creates and replaces devices, and hot_plugged_pad
 * has to be cleared wherever the device it points to is deleted.
 */
#include "hwospc/input/input_mgr.h"

#include <algorithm>
#include <cstring>

#include "common/call_log.h"
#include "core/debug/debug.h"
#include "hwospc/input/devices/input_device.h"
#include "hwospc/input/input_frame.h"
#include "hwospc/input/input_game_services.h"
#include "hwospc/input/devices/keyjoy_device.h"
#include "hwospc/input/rumble_request_table.h"
#include "hwospc/input/devices/xenon_input_device.h"
#include "xinput/xinput.h"

input_mgr* g_input_mgr = nullptr;
bool input_devices_created = false;
// Change it through set_user_controls_swapped: a direct write leaves the record with the old
// mapping until the next write_frame_record.
bool user_controls_swapped = false;

namespace {

// The pad that hot-plug created and may remove again. The pad found by the
// first upkeep is never recorded here.
xenon_input_device* hot_plugged_pad = nullptr;

bool slot_in_range(int slot) { return slot >= 0 && slot < input_mgr::slot_count; }

float clamp_unit(float v) { return std::clamp(v, -1.0f, 1.0f); }

// Both limits are exclusive: 0.75 gives 0, 0.7501 gives 1.
float threshold(float v) {
  if (v < -0.75f) return -1.0f;
  if (v > 0.75f) return 1.0f;
  return 0.0f;
}

float sign_of(float v) {
  if (v < 0.0f) return -1.0f;
  if (v > 0.0f) return 1.0f;
  return 0.0f;
}

// A new pad device for the pad number, with its capabilities, filed as the
// pad device.
xenon_input_device* make_pad(uint32_t pad_number) {
  xenon_input_device* pad = new xenon_input_device(pad_number);
  XInputGetCapabilities(pad_number, XINPUT_FLAG_GAMEPAD, &pad->capabilities);
  // add_device files a device by its index, so this has to be set first. A pad found as number 2
  // still goes to slot 1, which leaves room for one pad at a time.
  pad->set_index(input_mgr::pad_device);
  return pad;
}

}  // namespace

// Capacity goes 0, 4, 8, 16, so the fifth binding moves the first four to a new array. References
// and iterators into the slot do not survive such an append.
void control_slot::append(const control_binding& binding) {
  if (count == capacity) {
    uint32_t grown = capacity == 0 ? 4 : capacity * 2;
    control_binding* larger = new control_binding[grown];
    // A byte copy is enough only while control_binding stays trivially copyable.
    if (count != 0) memcpy(larger, bindings, count * sizeof(control_binding));
    delete[] bindings;
    bindings = larger;
    capacity = grown;
  }
  bindings[count++] = binding;
}

// The list empties devices and sets current_device before the body runs, because update_devices
// files devices and each filing reads both to write the record.
input_mgr::input_mgr()
    : rumble(nullptr),
      rumble_muted(false),
      current_device(0),
      last_active_device(0),
      devices{},
      control_override(nullptr) {
  platform::call_log_record("engine", "input_mgr::input_mgr");
  // A new manager's devices map keys by the screens of its own frames, never
  // by those an earlier manager's interface last wrote.
  g_input_frame = input_frame_record{};
  update_devices();
  rumble = new rumble_request_table(this);
  current_device = 0;
  last_active_device = 0;
  write_frame_record();
}

input_mgr::~input_mgr() {
  platform::call_log_record("engine", "input_mgr::~input_mgr");
  delete rumble;
  rumble = nullptr;
  for (input_device*& device : devices) {
    // The pointer outlives the manager. Left set, it would make a later manager's update_devices
    // believe a pad is already recorded and ignore one that answers.
    if (device == hot_plugged_pad) hot_plugged_pad = nullptr;
    delete device;
    device = nullptr;
  }
  // With no manager every slot reads 0 and no scene animation runs.
  for (input_device_readings& d : g_input_frame.devices) d = input_device_readings{};
  g_input_frame.plays_on_keyboard = false;
  g_input_frame.scene_anim_active = false;
}

float input_mgr::get_device_control_value(int device, const control_binding& binding, bool analog) {
  input_device* d = get_device(device);
  if (d == nullptr) return 0.0f;
  float v = d->get_value(binding.handle, binding.control_id);
  return analog ? clamp_unit(v) : threshold(v);
}

float input_mgr::get_device_control_previous_value(int device, const control_binding& binding, bool analog) {
  input_device* d = get_device(device);
  if (d == nullptr) return 0.0f;
  float v = d->get_previous_value(binding.handle, binding.control_id);
  return analog ? v : threshold(v);
}

float input_mgr::get_device_control_change(int device, const control_binding& binding, bool analog) {
  input_device* d = get_device(device);
  if (d == nullptr) return 0.0f;
  if (analog) return d->get_delta(binding.handle, binding.control_id);
  // Both values are thresholded before they are compared: 0.8 to 0.9 is 1 to 1 and gives 0, while
  // -1 to 1 differs by 2 and gives 1.
  return sign_of(get_device_control_value(device, binding, false) - get_device_control_previous_value(device, binding, false));
}

namespace {

// The walk shared by value and delta: which device slots each binding of the
// slot is read on for the requested device, and what they add.
// With every device current and any device asked for, a binding is read on
// each of the first `every_device_reads` device slots.
template <typename Read>
float sum_bindings(input_mgr& m, const control_slot& slot, int requested, int every_device_reads, Read read) {
  float sum = 0.0f;
  auto add = [&](int d, const control_binding& b) {
    // The read callback runs only for a device that is present and connected, so callbacks may use
    // get_device(d) without a null test.
    input_device* device = m.get_device(d);
    if (device != nullptr && device->is_connected()) sum += read(d, b);
  };
  for (const control_binding& b : slot) {
    // A stored device of 0xFFFFFFFF becomes -1 here; it then takes the first branch below and
    // finds no device.
    int d = static_cast<int>(b.device);
    bool swapped = false;
    // The swap comes before the request is compared: a binding on device 0 then answers a request
    // for 1 and no longer one for 0.
    if (user_controls_swapped && (d == 0 || d == 1)) {
      d = 1 - d;
      swapped = true;
    }
    // These bindings name one fixed device, even while every device is current. Device 8 with
    // current_device 12 is read once, on 8.
    if (!swapped && (d == 8 || d == 9 || d == 10 || d >= input_mgr::every_device || d < 0)) {
      if (d == requested || requested == input_mgr::any_device) add(d, b);
    } else if (requested != input_mgr::any_device) {
      // A binding for any device (11) adds nothing to a request for device 0 or 1.
      if (d == requested) add(d, b);
    } else if (m.current_device == input_mgr::every_device) {
      // The binding's own device no longer matters here: one made for device 5 is read on 0, 1 and
      // 2 when the limit is 3, each time with its stored handle.
      for (int k = 0; k < every_device_reads; ++k) add(k, b);
    } else {
      add(d == input_mgr::any_device ? m.current_device : d, b);
    }
  }
  return sum;
}

bool effective_analog(const control_slot& slot, bool force_analog, bool force_digital) {
  if (force_analog) return true;
  if (force_digital) return false;
  return slot.analog;
}

}  // namespace

float input_mgr::get_control_value(int slot, int device, bool force_analog, bool force_digital) {
  if (!slot_in_range(slot)) return 0.0f;
  const control_slot& s = control_slots[slot];
  if (s.size() == 0) return 0.0f;
  bool analog = effective_analog(s, force_analog, force_digital);
  // Each binding is clamped or thresholded before it is added, and the sum is clamped again: two
  // pressed buttons make 2 and read 1, while 1 and -1 cancel to 0.
  float sum = sum_bindings(*this, s, device, 3,
                           [&](int d, const control_binding& b) { return get_device_control_value(d, b, analog); });
  return clamp_unit(sum);
}

namespace {

bool plays_on_keyboard(const input_mgr& m) {
  input_device* device = m.get_device(m.current_device);
  // The search runs only when the current device's slot is empty or its index is outside the
  // table, as with 12; the lowest filled slot then decides.
  for (int i = 0; device == nullptr && i < input_mgr::device_slot_count; ++i) device = m.get_device(i);
  return device != nullptr && device->is_keyboard();
}

}  // namespace

// The record's arrays are indexed with the manager's numbers, which the two headers define
// separately, so a mismatch has to stop the build.
static_assert(input_mgr::slot_count == input_frame_slot_count);
static_assert(input_mgr::keyboard_device == input_keyboard_device && input_mgr::pad_device == input_pad_device &&
              input_mgr::any_device == input_any_device);

// The four readings of a slot on a device are the sums get_control_value
// makes (with the slot's flag and as analog, the game paused or not), taken
// in one walk of the bindings, each added in the same order.
void input_mgr::write_slot_readings(int slot) {
  if (!slot_in_range(slot)) return;
  const control_slot& s = control_slots[slot];
  for (int device : {input_keyboard_device, input_pad_device, input_any_device}) {
    float playing_own = 0.0f, playing_analog = 0.0f, paused_own = 0.0f, paused_analog = 0.0f;
    // An empty slot skips the walk but still stores four zeros below; clear_control relies on this
    // to wipe old readings.
    if (s.size() != 0) {
      sum_bindings(*this, s, device, 3, [&](int d, const control_binding& b) {
        input_device* read = get_device(d);
        float playing, paused;
        // Only the control the device names as changed by a pause needs two reads; for the others
        // one value serves both states.
        if (b.control_id == read->changed_by_pause) {
          playing = read->get_value_while(false, b.handle, b.control_id);
          paused = read->get_value_while(true, b.handle, b.control_id);
        } else {
          playing = paused = read->get_value(b.handle, b.control_id);
        }
        // On a digital slot a reading of 0.8 adds 1 to the slot's own sum and 0.8 to the analog
        // one.
        playing_own += s.analog ? clamp_unit(playing) : threshold(playing);
        playing_analog += clamp_unit(playing);
        paused_own += s.analog ? clamp_unit(paused) : threshold(paused);
        paused_analog += clamp_unit(paused);
        // The results are in the four captured sums; this value only satisfies sum_bindings, whose
        // total is dropped.
        return 0.0f;
      });
    }
    input_device_readings& r = g_input_frame.devices[input_frame_device_row(device)];
    r.playing[slot] = {clamp_unit(playing_own), clamp_unit(playing_analog)};
    r.paused[slot] = {clamp_unit(paused_own), clamp_unit(paused_analog)};
  }
}

void input_mgr::write_frame_record() {
  // An empty slot reads 0 whatever the devices do, and its zeros were written
  // when it was emptied (clear_control) or with the record (a new manager).
  for (int slot = 0; slot < slot_count; ++slot)
    if (control_slots[slot].size() != 0) write_slot_readings(slot);
  g_input_frame.plays_on_keyboard = plays_on_keyboard(*this);
}

void input_mgr::set_current_device(int device) {
  current_device = device;
  write_frame_record();  // any device reads through the current one
}

void input_mgr::reset_device_state(input_device* device) {
  if (device == nullptr) return;
  device->reset_state();
  write_frame_record();
}

void set_user_controls_swapped(bool swapped) {
  if (swapped == user_controls_swapped) return;
  // The flag has to change before the record is written, since sum_bindings reads it. Without a
  // manager only the flag is kept.
  user_controls_swapped = swapped;
  if (g_input_mgr != nullptr) g_input_mgr->write_frame_record();
}

float input_mgr::get_control_delta(int slot, int device, bool force_analog, bool force_digital) {
  if (!slot_in_range(slot)) return 0.0f;
  const control_slot& s = control_slots[slot];
  if (s.size() == 0) return 0.0f;
  bool analog = effective_analog(s, force_analog, force_digital);
  // The sum stays unclamped, so a control pressed on two devices in the same frame gives 2.
  return sum_bindings(*this, s, device, 3,
                      [&](int d, const control_binding& b) { return get_device_control_change(d, b, analog); });
}

float input_mgr::get_control_change(int slot, int device_filter, bool force_analog, bool raw) {
  // The override is asked before the range check, so it also receives slot numbers outside 0-127.
  if (control_override != nullptr) return control_override(slot);
  if (!slot_in_range(slot)) return 0.0f;
  const control_slot& s = control_slots[slot];
  bool analog = effective_analog(s, force_analog, raw);
  // With every device current the limit is 4, so device 3 adds to a change here although
  // get_control_value and get_control_delta stop at device 2.
  return sum_bindings(*this, s, device_filter, 4,
                      [&](int d, const control_binding& b) { return get_device_control_change(d, b, analog); });
}

void input_mgr::bind_control(int slot, int device, uint32_t control_id) {
  if (!slot_in_range(slot)) return;
  input_device* d = get_device(device == any_device ? 0 : device);
  if (d == nullptr) return;
  uint32_t handle = d->map_control(control_id);
  if (handle == input_device::unmappable) return;
  // The binding keeps the device as requested, so 11 stays 11 and follows current_device at each
  // read, while the handle is the one device 0 gave. Repeated calls add duplicates, and each one
  // counts in the sum.
  control_slots[slot].append(control_binding{static_cast<uint32_t>(device), handle, control_id});
  write_slot_readings(slot);
}

void input_mgr::clear_control(int slot) {
  if (!slot_in_range(slot)) return;
  control_slots[slot].clear();
  write_slot_readings(slot);
}

void input_mgr::set_control_analog(int slot, bool analog) {
  if (!slot_in_range(slot)) return;
  // The flag decides how the slot's own readings are made, so the stored ones are out of date
  // until the next line.
  control_slots[slot].analog = analog;
  write_slot_readings(slot);
}

bool input_mgr::add_device(input_device* device) {
  if (device == nullptr) return false;
  uint32_t index = device->get_index();
  if (index >= static_cast<uint32_t>(device_slot_count)) {
    debug_printf("input_mgr: device index %u is outside the device table\n", index);
    return false;
  }
  input_device*& entry = devices[index];
  // Filing the same device twice must not delete it; only a different occupant goes.
  if (entry != nullptr && entry != device) {
    if (entry == hot_plugged_pad) hot_plugged_pad = nullptr;
    delete entry;
  }
  entry = device;
  // Needed because a new device changes what existing bindings read, and perhaps which device
  // counts as the one played on.
  write_frame_record();
  return true;
}

void input_mgr::remove_device(input_device* device) {
  if (device == nullptr) return;
  // The index is taken before the delete because the argument is often the filed device itself,
  // which the caller must not use afterwards.
  uint32_t index = device->get_index();
  if (index >= static_cast<uint32_t>(device_slot_count)) return;
  input_device*& entry = devices[index];
  if (entry == nullptr) return;
  if (entry == hot_plugged_pad) hot_plugged_pad = nullptr;
  delete entry;
  // The slot is emptied before the record is written; otherwise the walk would read the deleted
  // device.
  entry = nullptr;
  write_frame_record();
}

input_device* input_mgr::get_device(int index) const {
  if (index < 0 || index >= device_slot_count) return nullptr;
  return devices[index];
}

void input_mgr::poll_devices() {
  for (input_device* device : devices) {
    if (device != nullptr) device->poll();
  }
  // Written after the whole loop, as a slot may sum several devices and should see this frame's
  // values from each.
  write_frame_record();
}

void input_mgr::update_devices() {
  XINPUT_STATE state;
  if (!input_devices_created) {
    input_devices_created = true;
    for (uint32_t pad = 0; pad < XUSER_MAX_COUNT; ++pad) {
      if (XInputGetState(pad, &state) == ERROR_SUCCESS) {
        add_device(make_pad(pad));
        // The lowest pad number that answers wins: with 2 and 3 plugged in, 2 becomes the pad
        // device. It is not recorded in hot_plugged_pad.
        break;
      }
    }
    add_device(new keyjoy_device(keyboard_device));
    return;
  }

  // During play the set of devices does not change.
  const input_game_services& game = input_game();
  if (!game.front_end_running()) return;
  for (uint32_t pad = 0; pad < XUSER_MAX_COUNT; ++pad) {
    DWORD answer = XInputGetState(pad, &state);
    // With no pad recorded, the first that answers is filed, and add_device deletes a pad left
    // from the first upkeep. Later numbers in the same pass then fail the null test.
    if (hot_plugged_pad == nullptr && answer == ERROR_SUCCESS) {
      xenon_input_device* plugged = make_pad(pad);
      add_device(plugged);
      // The pad is filed before the controls are bound again, since bind_control ignores a device
      // whose slot is empty.
      hot_plugged_pad = plugged;
      game.refresh_controller_widgets();
      game.set_default_control_bindings();
      // current_device is left alone, so bindings for any device go on reading the device chosen
      // before.
      last_active_device = pad_device;
    } else if (hot_plugged_pad != nullptr && pad == 0 && answer == ERROR_DEVICE_NOT_CONNECTED) {
      remove_device(hot_plugged_pad);
      hot_plugged_pad = nullptr;
      game.refresh_controller_widgets();
      game.set_default_control_bindings();
      last_active_device = keyboard_device;
    }
  }
}

void input_mgr::update_feedback(float dt) {
  // The table exists only between the end of the constructor and the start of the destructor;
  // outside that span the pointer is null.
  if (rumble != nullptr) rumble->update(dt);
}
