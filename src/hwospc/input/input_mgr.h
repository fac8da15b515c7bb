#pragma once
// The input manager: owner of the input devices and of 128 logical control
// slots. Game code never reads a device directly: it asks for the value of a
// control slot, and the manager sums the values of the device controls bound
// to that slot. It also follows pads plugged in or pulled out while the
// front-end menus run, and keeps the device the player touched last.
//
// Device indices: 0 the keyboard and mouse, 1 the pad; slots 2-9 are free.
// In a binding or a request 11 means any device; as the current device 12
// means every device. Control ids are the pad controls of input_device.h.

#include <cstdint>

#include "core/base/singleton.h"
#include "hwospc/input/control_slot.h"

class input_device;
class rumble_request_table;

class input_mgr : public singleton {
 public:
  static constexpr int slot_count = 128;
  static constexpr int device_slot_count = 10;
  static constexpr int any_device = 11;    // in bindings and requests
  static constexpr int every_device = 12;  // as the current device
  static constexpr int keyboard_device = 0;
  static constexpr int pad_device = 1;

  // Empty, digital slots; creates the devices through the first upkeep and
  // then the rumble table.
  input_mgr();
  // Destroys the rumble table and every device.
  ~input_mgr() override;

  // The slot's bindings read on the requested device (11: any), summed and
  // clamped to [-1, 1]. force_analog wins over force_digital, which wins over
  // the slot's own flag. A slot outside 0-127 reads 0.
  float get_control_value(int slot, int device, bool force_analog, bool force_digital);
  // The same walk summing per-binding deltas; the sum is not clamped.
  float get_control_delta(int slot, int device, bool force_analog, bool force_digital);
  // The change of a slot as the debug camera switch reads it: the override's
  // answer when one is installed; else the per-binding changes summed (not
  // clamped), analog when force_analog is set or, unless raw, when the slot
  // is. A binding counts only on a device that is present and connected; with
  // every device current (12) and any device asked for, devices 0-3 each add.
  float get_control_change(int slot, int device_filter, bool force_analog, bool raw);

  // Appends {device, handle, control id} unless the device cannot map the
  // control. Device 11 maps through the device in slot 0. Nothing happens
  // for a device slot that holds no device, or for a device index that is
  // neither 0-9 nor 11.
  void bind_control(int slot, int device, uint32_t control_id);
  void clear_control(int slot);
  void set_control_analog(int slot, bool analog);

  // Files the device in the slot its get_index names; a different device
  // already there is deleted. False (and the device left to the caller) when
  // the index is outside the device table.
  bool add_device(input_device* device);
  // Deletes whatever device is filed in the slot the device's index names.
  void remove_device(input_device* device);
  // The device in slot 0-9, null for an empty slot or any other index.
  input_device* get_device(int index) const;

  // Polls every present device in slot order, then writes the frame's
  // input record; first thing every tick.
  void poll_devices();
  // Device creation on the first run; pad hot-plug while the front-end menus
  // run on later runs. Once per game frame.
  void update_devices();
  // The rumble table's frame step; once per game frame.
  void update_feedback(float dt);
  // Set and clear rumble_muted (the options screens switch rumble off and on).
  void disable_rumble() { rumble_muted = true; }
  void enable_rumble() { rumble_muted = false; }

  // One binding read on the device in slot `device` (0-9): analog values are
  // clamped to [-1, 1]; digital ones are -1 below -0.75, +1 above 0.75, else
  // 0. An empty slot or another index reads 0.
  float get_device_control_value(int device, const control_binding& binding, bool analog);
  // Last frame's value: analog unclamped, digital thresholded as above.
  float get_device_control_previous_value(int device, const control_binding& binding, bool analog);
  // Analog: the device's own delta, unclamped. Digital: the sign (-1, 0, +1)
  // of the thresholded current minus the thresholded previous value.
  float get_device_control_change(int device, const control_binding& binding, bool analog);

  // Writes the readings of every slot, and the device the player plays on,
  // into the frame's input record (input_frame.h). The manager calls it
  // wherever they change: after a poll, a device filed or removed, the
  // control swap switched; a binding change writes its slot. A test that
  // sets a device's values by hand calls it as the poll would. Code that
  // changes control_slots by hand writes the slot (write_slot_readings).
  // Empty slots are skipped: they were written when they were emptied.
  void write_frame_record();
  void write_slot_readings(int slot);
  // Sets the device that stands in for 11 and writes the record again.
  void set_current_device(int device);
  // Resets the device's state and writes the readings again.
  void reset_device_state(input_device* device);

  rumble_request_table* rumble;  // owned
  control_slot control_slots[slot_count];
  // While set, the rumble table sends 0 to the device.
  bool rumble_muted;
  // The device index that stands in for 11 in bindings; 12 means every device.
  int32_t current_device;
  // The device the player touched last: the pad device writes its pad
  // number here, pad hot-plug writes 1 and 0.
  int32_t last_active_device;
  input_device* devices[device_slot_count];  // owned
  // While installed, get_control_change answers with it instead of the
  // devices (a replay or a harness drives the controls); null normally.
  float (*control_override)(int slot);
};

// The process-wide input manager, created and deleted by the app.
extern input_mgr* g_input_mgr;

// Whether the devices have been created: set by the first upkeep, cleared
// when the DirectInput manager is destroyed, so that a later upkeep creates
// them again.
extern bool input_devices_created;

// While set, every binding the manager reads has its devices 0 and 1
// swapped. The camera switch sets it while the debug user camera is on.
extern bool user_controls_swapped;
// Switches user_controls_swapped and writes the manager's readings again.
void set_user_controls_swapped(bool swapped);
