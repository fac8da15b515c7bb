/*
 * Polls one XInput pad and decodes its raw state into control values on request. poll() moves the
 * current state to the previous one and queries a new one; the value, previous-value and delta
 * getters then run decode_control on one or both states, so nothing decoded is stored. The
 * disconnected flags follow the same current and previous scheme and answer control 24. Rumble
 * goes the other way, from a strength to a motor speed, and depends on the capabilities and the
 * disconnected flag.
 */
#include "hwospc/input/devices/xenon_input_device.h"

#include <algorithm>
#include <cstring>

#include "core/time/hires_timer.h"
#include "hwospc/input/input_game_services.h"
#include "hwospc/input/input_mgr.h"

float pad_stick_axis(int16_t raw) {
  // Widened to int because the negation of -32768 does not fit in 16 bits.
  int v = raw;
  if (v >= -xenon_input_device::dead_zone && v <= xenon_input_device::dead_zone) return 0.0f;
  // Measuring from the edge of the dead zone lets the axis start near 0, not jump: 7001 gives 1 /
  // 25767, about 0.00004.
  constexpr float span = 32767.0f - xenon_input_device::dead_zone;
  if (v > 0) return static_cast<float>(v - xenon_input_device::dead_zone) / span;
  return -(static_cast<float>(-v - xenon_input_device::dead_zone) / span);
}

namespace {

float clamp_unit(float v) { return std::clamp(v, -1.0f, 1.0f); }

float button(const XINPUT_GAMEPAD& pad, WORD bit) { return (pad.wButtons & bit) != 0 ? 1.0f : 0.0f; }

const char device_name[] = "xenon input device";

}  // namespace

xenon_input_device::xenon_input_device(uint32_t pad) : device_index(12) {
  device_index = pad;
  memset(&current_state, 0, sizeof current_state);
  memset(&previous_state, 0, sizeof previous_state);
  // Zeroed capabilities mean no motor, so rumble requests are dropped until the real ones are
  // filled in.
  memset(&capabilities, 0, sizeof capabilities);
  memset(&vibration, 0, sizeof vibration);
  // The pad counts as connected until a poll fails.
  disconnected = 0;
  previously_disconnected = 0;
  pad_number = pad;
  created_at = hires_timer_now();
}

// The same name is given for every binding; the index is ignored.
void xenon_input_device::get_control_name(mString& out, int binding_index) { out = device_name; }

void xenon_input_device::get_device_name(mString& out) { out = device_name; }

uint32_t xenon_input_device::get_index() { return device_index; }

int xenon_input_device::get_control_count() { return pad_controls::count; }

uint32_t xenon_input_device::map_control(uint32_t control_id) { return control_id; }

float xenon_input_device::get_value(uint32_t handle, uint32_t control_id) {
  if (control_id == pad_controls::disconnected) return disconnected != 0 ? 1.0f : 0.0f;
  return decode_control(control_id, current_state);
}

float xenon_input_device::get_previous_value(uint32_t handle, uint32_t control_id) {
  // Comparing with 1 agrees with the non-zero test in get_value, since poll() stores just 0 or 1
  // in these flags.
  if (control_id == pad_controls::disconnected) return previously_disconnected == 1 ? 1.0f : 0.0f;
  return decode_control(control_id, previous_state);
}

// The flags are unsigned, so they are made signed before subtracting: a pad that comes back gives
// 0 - 1 = -1, not a huge positive number.
float xenon_input_device::get_delta(uint32_t handle, uint32_t control_id) {
  if (control_id == pad_controls::disconnected)
    return static_cast<float>(static_cast<int32_t>(disconnected) - static_cast<int32_t>(previously_disconnected));
  return decode_control(control_id, current_state) - decode_control(control_id, previous_state);
}

float xenon_input_device::decode_control(uint32_t control_id, const XINPUT_STATE& state) {
  const XINPUT_GAMEPAD& pad = state.Gamepad;
  switch (control_id) {
    case pad_controls::dpad_x:
      // Left is tested before right, so both together read -1. Up wins over down in the same way.
      if (pad.wButtons & XINPUT_GAMEPAD_DPAD_LEFT) return -1.0f;
      if (pad.wButtons & XINPUT_GAMEPAD_DPAD_RIGHT) return 1.0f;
      return 0.0f;
    case pad_controls::dpad_y:
      if (pad.wButtons & XINPUT_GAMEPAD_DPAD_UP) return -1.0f;
      if (pad.wButtons & XINPUT_GAMEPAD_DPAD_DOWN) return 1.0f;
      return 0.0f;
    case pad_controls::left_x_with_dpad: {
      // The D-pad wins over the stick, except that D-pad and stick pushed
      // fully apart cancel out.
      float x = clamp_unit(pad_stick_axis(pad.sThumbLX));
      // The exact comparison works because x is already clamped: raw -32767 and -32768 both give
      // -1.0 here.
      if (pad.wButtons & XINPUT_GAMEPAD_DPAD_RIGHT) return x == -1.0f ? 0.0f : 1.0f;
      if (pad.wButtons & XINPUT_GAMEPAD_DPAD_LEFT) return x == 1.0f ? 0.0f : -1.0f;
      return x;
    }
    case pad_controls::left_y_with_dpad: {
      // XInput counts up as positive while the controls count it as negative, hence the sign
      // change on the y axes.
      float y = clamp_unit(-pad_stick_axis(pad.sThumbLY));
      if (pad.wButtons & XINPUT_GAMEPAD_DPAD_UP) return y == 1.0f ? 0.0f : -1.0f;
      if (pad.wButtons & XINPUT_GAMEPAD_DPAD_DOWN) return y == -1.0f ? 0.0f : 1.0f;
      return y;
    }
    case pad_controls::left_x: return clamp_unit(pad_stick_axis(pad.sThumbLX));
    case pad_controls::left_y: return clamp_unit(-pad_stick_axis(pad.sThumbLY));
    case pad_controls::left_click: return button(pad, XINPUT_GAMEPAD_LEFT_THUMB);
    case pad_controls::right_x: return clamp_unit(pad_stick_axis(pad.sThumbRX));
    case pad_controls::right_y: return clamp_unit(-pad_stick_axis(pad.sThumbRY));
    case pad_controls::right_click: return button(pad, XINPUT_GAMEPAD_RIGHT_THUMB);
    case pad_controls::a: return button(pad, XINPUT_GAMEPAD_A);
    case pad_controls::b: return button(pad, XINPUT_GAMEPAD_B);
    case pad_controls::x: return button(pad, XINPUT_GAMEPAD_X);
    case pad_controls::y: return button(pad, XINPUT_GAMEPAD_Y);
    case pad_controls::left_trigger: return clamp_unit(pad.bLeftTrigger / 255.0f);
    case pad_controls::right_trigger: return clamp_unit(pad.bRightTrigger / 255.0f);
    case pad_controls::right_shoulder: return button(pad, XINPUT_GAMEPAD_RIGHT_SHOULDER);
    case pad_controls::left_shoulder: return button(pad, XINPUT_GAMEPAD_LEFT_SHOULDER);
    case pad_controls::start: return button(pad, XINPUT_GAMEPAD_START);
    case pad_controls::back: return button(pad, XINPUT_GAMEPAD_BACK);
    // Reads the present flag whatever state is passed in, so the getters for previous values and
    // deltas handle this control themselves.
    case pad_controls::disconnected: return disconnected != 0 ? 1.0f : 0.0f;
    default: return 0.0f;  // 10, 11, 14, 17 and 25 and above name nothing
  }
}

// The order of steps matters. The old flag is saved before the query changes it, and the old state
// is copied before the query overwrites it. A failed query keeps the last state for that frame;
// the next poll sees the flag and clears both states first.
void xenon_input_device::poll() {
  if (!input_game().game_exists()) return;
  previously_disconnected = disconnected;
  if (previously_disconnected != 0) reset_state();
  previous_state = current_state;
  if (XInputGetState(pad_number, &current_state) != ERROR_SUCCESS) {
    disconnected = 1;
    return;
  }
  disconnected = 0;
  // Compares the raw pad data and leaves out the packet number. A stick held still does not count
  // as movement, but a held button counts on each poll.
  bool moved = memcmp(&current_state.Gamepad, &previous_state.Gamepad, sizeof(XINPUT_GAMEPAD)) != 0;
  if ((moved || current_state.Gamepad.wButtons != 0) && g_input_mgr != nullptr)
    g_input_mgr->last_active_device = static_cast<int32_t>(pad_number);
}

bool xenon_input_device::is_connected() { return disconnected == 0; }

void xenon_input_device::reset_state() {
  memset(&current_state, 0, sizeof current_state);
  memset(&previous_state, 0, sizeof previous_state);
}

void xenon_input_device::device_operation(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {}

void xenon_input_device::set_rumble(float strength) {
  if (!has_rumble()) return;
  // Outside 0-1 the motor speed would not fit its 16 bits.
  float s = std::clamp(strength, 0.0f, 1.0f);
  // NaN passes through the clamp, and converting it to an integer would be undefined, so it
  // becomes 0.
  if (!(s == s)) s = 0.0f;
  vibration.wLeftMotorSpeed = 0;
  vibration.wRightMotorSpeed = static_cast<WORD>(static_cast<int32_t>(s * 65535.0f));
  // While the pad is away the request stays in vibration; poll() does not send it later, so a new
  // call is needed once the pad is back.
  if (disconnected == 0) XInputSetState(pad_number, &vibration);
}

void xenon_input_device::stop_rumble() { set_rumble(0.0f); }

// Either motor is enough, although set_rumble drives just the right one.
bool xenon_input_device::has_rumble() {
  return capabilities.Vibration.wLeftMotorSpeed > 0 || capabilities.Vibration.wRightMotorSpeed > 0;
}
