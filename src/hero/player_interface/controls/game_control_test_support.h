#pragma once
// Input a test or a benchmark scripts for game controls: an input manager
// (published in g_input_mgr while it lives) whose devices 0 and 1 report the
// levels the caller sets, one level per device control id.

#include <cstdint>

#include "hero/player_interface/controls/game_control.h"
#include "hwospc/input/devices/input_device.h"
#include "hwospc/input/input_mgr.h"

class scripted_input_device : public input_device {
 public:
  static constexpr uint32_t control_count = 128;

  explicit scripted_input_device(uint32_t index) : index(index) {}

  void get_control_name(mString& out, int) override { out = "scripted"; }
  void get_device_name(mString& out) override { out = "scripted"; }
  uint32_t get_index() override { return index; }
  int get_control_count() override { return static_cast<int>(control_count); }
  uint32_t map_control(uint32_t control_id) override { return control_id < control_count ? control_id : unmappable; }
  float get_value(uint32_t handle, uint32_t) override { return levels[handle]; }
  float get_previous_value(uint32_t handle, uint32_t) override { return previous[handle]; }
  float get_delta(uint32_t handle, uint32_t) override { return levels[handle] - previous[handle]; }
  void poll() override {}
  void device_operation(uint32_t, uint32_t, uint32_t, uint32_t) override {}
  void set_rumble(float) override {}
  void stop_rumble() override {}
  bool has_rumble() override { return false; }

  uint32_t index;
  float levels[control_count] = {};
  float previous[control_count] = {};
};

class scripted_input {
 public:
  // With identity bindings, control slot n reads device control n on both
  // devices, every slot analog; without, the slots are left empty for the
  // caller to bind.
  explicit scripted_input(bool identity_bindings = true)
      : saved_manager_(g_input_mgr), saved_created_(input_devices_created) {
    input_devices_created = true;  // no stand-in devices: only ours
    manager_ = new input_mgr();
    keyboard = new scripted_input_device(input_mgr::keyboard_device);
    pad = new scripted_input_device(input_mgr::pad_device);
    manager_->add_device(keyboard);
    manager_->add_device(pad);
    g_input_mgr = manager_;
    if (identity_bindings) {
      for (int slot = 0; slot < input_mgr::slot_count; ++slot) {
        manager_->bind_control(slot, input_mgr::keyboard_device, static_cast<uint32_t>(slot));
        manager_->bind_control(slot, input_mgr::pad_device, static_cast<uint32_t>(slot));
        manager_->set_control_analog(slot, true);
      }
    }
  }
  ~scripted_input() {
    delete manager_;
    g_input_mgr = saved_manager_;
    input_devices_created = saved_created_;
  }
  scripted_input(const scripted_input&) = delete;
  scripted_input& operator=(const scripted_input&) = delete;

  input_mgr& manager() { return *manager_; }
  // The level of a device control (with identity bindings: of the slot) on
  // device 0 (keyboard) or 1 (pad).
  void set(uint32_t control, float level, int device = input_mgr::keyboard_device) {
    scripted_input_device* d = device == input_mgr::pad_device ? pad : keyboard;
    d->previous[control] = d->levels[control];
    d->levels[control] = level;
    // As a poll would, so the controls read the new level from the frame's
    // input record.
    manager_->write_frame_record();
  }

  scripted_input_device* keyboard;  // owned by the manager
  scripted_input_device* pad;

 private:
  input_mgr* manager_;
  input_mgr* saved_manager_;
  bool saved_created_;
};

// A control with every sample and timer set away from rest, for tests of
// the resets that must clear them.
inline void make_busy(game_control& c) {
  c.clear();
  c.previous_value = c.value = c.analog = 1.0f;
  c.held_time = c.last_held_time = 2.0f;
  c.tap_count = 3;
  c.tap_timer = 0.2f;
  c.tap_window = 0.9f;
  c.press_delay_timer = 0.0f;
  c.press_delay = 0.25f;
  c.flags = 0xFFFF;
}
