#pragma once
// The base of every input device. A device turns its hardware into the 25 pad
// controls (control ids 0-24, see pad_controls below) so that bindings,
// control slots and game code need not know which device the player uses.
// The input manager owns the devices, files each in the device slot named by
// its index and reads them through these operations.

#include <cstdint>

#include "core/strings/mstring.h"

// Pad control ids, shared by every device.
namespace pad_controls {
constexpr uint32_t dpad_x = 0;
constexpr uint32_t dpad_y = 1;  // up negative
constexpr uint32_t left_x_with_dpad = 2;
constexpr uint32_t left_y_with_dpad = 3;  // up negative
constexpr uint32_t left_x = 4;
constexpr uint32_t left_y = 5;  // up negative
constexpr uint32_t left_click = 6;
constexpr uint32_t right_x = 7;
constexpr uint32_t right_y = 8;  // up negative
constexpr uint32_t right_click = 9;
constexpr uint32_t a = 12;
constexpr uint32_t b = 13;
constexpr uint32_t x = 15;
constexpr uint32_t y = 16;
constexpr uint32_t left_trigger = 18;
constexpr uint32_t right_trigger = 19;
constexpr uint32_t right_shoulder = 20;
constexpr uint32_t left_shoulder = 21;
constexpr uint32_t start = 22;
constexpr uint32_t back = 23;
constexpr uint32_t disconnected = 24;
constexpr uint32_t count = 25;
}  // namespace pad_controls

class input_device {
 public:
  // What map_control answers for a control that cannot be bound.
  static constexpr uint32_t unmappable = 0xFFFFFFFFu;

  input_device() = default;
  input_device(const input_device&) = delete;
  input_device& operator=(const input_device&) = delete;

  // Display name of what a control (a binding index of the device) is bound to.
  virtual void get_control_name(mString& out, int binding_index) = 0;
  virtual void get_device_name(mString& out) = 0;
  // The device slot this device belongs in (0-9).
  virtual uint32_t get_index() = 0;
  virtual int get_control_count() = 0;
  // The device handle a binding keeps for the control, or unmappable.
  virtual uint32_t map_control(uint32_t control_id) = 0;
  // This frame's value, last frame's value, and this minus last.
  virtual float get_value(uint32_t handle, uint32_t control_id) = 0;
  virtual float get_previous_value(uint32_t handle, uint32_t control_id) = 0;
  virtual float get_delta(uint32_t handle, uint32_t control_id) = 0;
  // Once per tick, before anything reads the device.
  virtual void poll() = 0;
  // Returns its argument.
  virtual bool set_acquired(bool acquired);
  virtual ~input_device();
  virtual bool is_connected();
  virtual void reset_state();
  virtual bool is_keyboard();
  // The binding index or code that a button-prompt token stands for; the
  // base takes the token and answers 0.
  virtual int find_prompt_binding(mString token);
  // Two device operations that nothing relies on: a query (false in the
  // base) and a four-argument operation.
  virtual bool device_query(uint32_t argument);
  virtual void device_operation(uint32_t a, uint32_t b, uint32_t c, uint32_t d) = 0;
  // Strength 0-1.
  virtual void set_rumble(float strength) = 0;
  virtual void stop_rumble() = 0;
  virtual bool has_rumble() = 0;
  // This frame's value as it reads while the game is paused or not, for the
  // frame's input record, which keeps both; the base reads get_value either
  // way.
  virtual float get_value_while(bool paused, uint32_t handle, uint32_t control_id);

  // The one control whose value a pause changes (the keyboard's start, which
  // reads 0 while paused), or unmappable when a pause changes none: the
  // record asks get_value_while both ways only for it.
  uint32_t changed_by_pause = unmappable;
};
