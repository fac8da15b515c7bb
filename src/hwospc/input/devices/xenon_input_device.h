#pragma once
// The pad device: one game pad read through XInput. It keeps this frame's and
// last frame's pad state and turns them into the 25 pad controls: sticks with
// a dead zone, triggers, buttons, a D-pad that also drives the left-stick
// controls, and control 24, which reads 1 while the pad is unplugged. It also
// drives the pad's rumble motor.

#include <cstdint>

#include "hwospc/input/devices/input_device.h"
#include "xinput/xinput.h"

// A stick axis with the dead zone: 0 within -7000..7000, else the distance
// past it over 25767 (so 32767 reads 1; -32768 a little more than 1 in size,
// which the controls clamp).
float pad_stick_axis(int16_t raw);

class xenon_input_device : public input_device {
 public:
  static constexpr int dead_zone = 7000;

  explicit xenon_input_device(uint32_t pad_number);

  void get_control_name(mString& out, int binding_index) override;
  void get_device_name(mString& out) override;
  uint32_t get_index() override;
  int get_control_count() override;
  uint32_t map_control(uint32_t control_id) override;
  float get_value(uint32_t handle, uint32_t control_id) override;
  float get_previous_value(uint32_t handle, uint32_t control_id) override;
  float get_delta(uint32_t handle, uint32_t control_id) override;
  // Nothing while the game object does not exist. Otherwise takes a new state
  // and, when the pad moved or any button is held, tells the input manager
  // that this pad was touched last.
  void poll() override;
  bool is_connected() override;
  void reset_state() override;
  void device_operation(uint32_t a, uint32_t b, uint32_t c, uint32_t d) override;
  // Only with a motor: left 0, right strength × 65535; kept unsent while the
  // pad is unplugged.
  void set_rumble(float strength) override;
  void stop_rumble() override;
  bool has_rumble() override;
  // The value of a pad control in a state (control 24 reads the
  // disconnected flag).
  virtual float decode_control(uint32_t control_id, const XINPUT_STATE& state);

  // The input manager files a pad as its pad device (1).
  void set_index(uint32_t index) { device_index = index; }

  uint32_t device_index;
  XINPUT_STATE current_state;
  XINPUT_STATE previous_state;
  XINPUT_CAPABILITIES capabilities;  // filled by the input manager
  XINPUT_VIBRATION vibration;        // the last one asked for
  uint32_t disconnected;             // 1 when the last state query failed
  // The disconnected flag as it was before the last poll; while it is set
  // the next poll starts from cleared states, so nothing held before the
  // pad went away still reads as held.
  uint32_t previously_disconnected;
  uint32_t pad_number;  // the XInput user index 0-3
  alignas(8) int64_t created_at;  // performance counter at construction
};
