// XInput 1.3 stand-in: four pads with test-set state.
#include "xinput/xinput.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "common/call_log.h"
#include "xinput/xinput_control.h"

namespace {

// Disconnecting only clears the flag: the state, packet number, vibrations and remaining script
// stay until xinput_control_reset.
struct pad {
  bool connected = false;
  XINPUT_STATE state{};
  XINPUT_CAPABILITIES capabilities{};
  // The newest xinput_control_vibrations_kept: the game sets the motors
  // every frame, so a record of every call would grow as long as it runs.
  std::deque<XINPUT_VIBRATION> vibrations;
  size_t get_state_calls = 0;
  // Steps still to be played, the front one next; XInputGetState takes one per call.
  std::deque<xinput_script_step> script;
};

struct pads_t {
  std::mutex lock;
  pad pads[XUSER_MAX_COUNT];
};

// Allocated on first use and never freed, so the pads stay valid for calls made while other
// statics are being destroyed.
pads_t& pads() {
  static pads_t* p = new pads_t;
  return *p;
}

void set_connected_locked(pad& d, bool connected);
void set_gamepad_locked(pad& d, const XINPUT_GAMEPAD& gamepad);

XINPUT_CAPABILITIES default_capabilities() {
  XINPUT_CAPABILITIES c{};
  c.Type = XINPUT_DEVTYPE_GAMEPAD;
  c.SubType = XINPUT_DEVSUBTYPE_GAMEPAD;
  // In capabilities these fields are masks of supported bits, not readings. 0xF3FF leaves out only
  // the bits 0x0400 and 0x0800.
  c.Gamepad.wButtons = 0xF3FF;  // every button the pad has
  c.Gamepad.bLeftTrigger = c.Gamepad.bRightTrigger = 0xFF;
  c.Gamepad.sThumbLX = c.Gamepad.sThumbLY = c.Gamepad.sThumbRX = c.Gamepad.sThumbRY = static_cast<SHORT>(0xFFC0);
  c.Vibration = XINPUT_VIBRATION{0xFFFF, 0xFFFF};
  return c;
}

// The caller holds the lock. Defaults are loaded only on the change from disconnected to
// connected, so capabilities set by a test survive a repeated connect but not a disconnect and
// reconnect.
void set_connected_locked(pad& d, bool connected) {
  if (connected && !d.connected) d.capabilities = default_capabilities();
  d.connected = connected;
}

// The caller holds the lock. The comparison must precede the assignment: the packet number tells a
// reader that something changed, so setting the same gamepad twice raises it at most once.
void set_gamepad_locked(pad& d, const XINPUT_GAMEPAD& gamepad) {
  if (memcmp(&d.state.Gamepad, &gamepad, sizeof gamepad) != 0) ++d.state.dwPacketNumber;
  d.state.Gamepad = gamepad;
}

}  // namespace

// Calls with bad arguments neither count nor consume a script step; calls on a disconnected pad do
// both. Nothing is written to the output unless the pad is connected.
DWORD XInputGetState(DWORD user_index, XINPUT_STATE* state) {
  if (user_index >= XUSER_MAX_COUNT || !state) return ERROR_BAD_ARGUMENTS;
  pads_t& p = pads();
  std::lock_guard<std::mutex> guard(p.lock);
  pad& d = p.pads[user_index];
  ++d.get_state_calls;
  // The step is applied before the connection check, so this very call answers with it. A step
  // that disconnects still stores its gamepad, and after the last step the pad keeps that step's
  // state.
  if (!d.script.empty()) {
    xinput_script_step step = d.script.front();
    d.script.pop_front();
    set_connected_locked(d, step.connected);
    set_gamepad_locked(d, step.gamepad);
  }
  if (!d.connected) return ERROR_DEVICE_NOT_CONNECTED;
  *state = d.state;
  return ERROR_SUCCESS;
}

// Flags may be 0 or XINPUT_FLAG_GAMEPAD; another bit is a bad argument, and such calls are not
// logged.
DWORD XInputGetCapabilities(DWORD user_index, DWORD flags, XINPUT_CAPABILITIES* capabilities) {
  if (user_index >= XUSER_MAX_COUNT || !capabilities || (flags & ~XINPUT_FLAG_GAMEPAD)) return ERROR_BAD_ARGUMENTS;
  pads_t& p = pads();
  // Declared outside the block so that the pad lock is released before the call log is entered.
  DWORD result;
  {
    std::lock_guard<std::mutex> guard(p.lock);
    pad& d = p.pads[user_index];
    result = d.connected ? ERROR_SUCCESS : ERROR_DEVICE_NOT_CONNECTED;
    if (d.connected) *capabilities = d.capabilities;
  }
  char args[48];
  // A disconnected pad 2 gives "2 -> 1167", the value of ERROR_DEVICE_NOT_CONNECTED.
  snprintf(args, sizeof args, "%u -> %u", user_index, result);
  platform::call_log_record("xinput", "XInputGetCapabilities", args);
  return result;
}

DWORD XInputSetState(DWORD user_index, XINPUT_VIBRATION* vibration) {
  if (user_index >= XUSER_MAX_COUNT || !vibration) return ERROR_BAD_ARGUMENTS;
  pads_t& p = pads();
  DWORD result;
  {
    std::lock_guard<std::mutex> guard(p.lock);
    pad& d = p.pads[user_index];
    result = d.connected ? ERROR_SUCCESS : ERROR_DEVICE_NOT_CONNECTED;
    if (d.connected) {
      // Dropping the oldest before adding keeps the queue within its limit. A disconnected pad
      // keeps no vibration, though the call is still logged below.
      if (d.vibrations.size() >= xinput_control_vibrations_kept) d.vibrations.pop_front();
      d.vibrations.push_back(*vibration);
    }
  }
  char args[64];
  snprintf(args, sizeof args, "%u {%u, %u} -> %u", user_index, vibration->wLeftMotorSpeed,
           vibration->wRightMotorSpeed, result);
  platform::call_log_record("xinput", "XInputSetState", args);
  return result;
}

void xinput_control_reset() {
  pads_t& p = pads();
  std::lock_guard<std::mutex> guard(p.lock);
  // Packet numbers return to 0 and capabilities to zeros; the defaults come back with the next
  // connect.
  for (pad& d : p.pads) d = pad{};
}

void xinput_control_set_connected(DWORD pad_index, bool connected) {
  if (pad_index >= XUSER_MAX_COUNT) return;
  pads_t& p = pads();
  std::lock_guard<std::mutex> guard(p.lock);
  set_connected_locked(p.pads[pad_index], connected);
}

// Does not connect the pad: the state is stored, but XInputGetState reports it only once the pad
// is connected.
void xinput_control_set_gamepad(DWORD pad_index, const XINPUT_GAMEPAD& gamepad) {
  if (pad_index >= XUSER_MAX_COUNT) return;
  pads_t& p = pads();
  std::lock_guard<std::mutex> guard(p.lock);
  set_gamepad_locked(p.pads[pad_index], gamepad);
}

// Call this after connecting the pad, since connecting a disconnected one overwrites the
// capabilities with the defaults.
void xinput_control_set_capabilities(DWORD pad_index, const XINPUT_CAPABILITIES& capabilities) {
  if (pad_index >= XUSER_MAX_COUNT) return;
  pads_t& p = pads();
  std::lock_guard<std::mutex> guard(p.lock);
  p.pads[pad_index].capabilities = capabilities;
}

// Oldest first, as a copy made under the lock, so later XInputSetState calls do not alter it.
std::vector<XINPUT_VIBRATION> xinput_control_vibrations(DWORD pad_index) {
  if (pad_index >= XUSER_MAX_COUNT) return {};
  pads_t& p = pads();
  std::lock_guard<std::mutex> guard(p.lock);
  const std::deque<XINPUT_VIBRATION>& kept = p.pads[pad_index].vibrations;
  return std::vector<XINPUT_VIBRATION>(kept.begin(), kept.end());
}

size_t xinput_control_get_state_calls(DWORD pad_index) {
  if (pad_index >= XUSER_MAX_COUNT) return 0;
  pads_t& p = pads();
  std::lock_guard<std::mutex> guard(p.lock);
  return p.pads[pad_index].get_state_calls;
}

// Replaces whatever steps were left; an empty list ends the script and leaves the pad as it
// stands.
void xinput_control_script(DWORD pad_index, const std::vector<xinput_script_step>& steps) {
  if (pad_index >= XUSER_MAX_COUNT) return;
  pads_t& p = pads();
  std::lock_guard<std::mutex> guard(p.lock);
  p.pads[pad_index].script.assign(steps.begin(), steps.end());
}

// 0 means either a finished script or an index out of range.
size_t xinput_control_script_steps_left(DWORD pad_index) {
  if (pad_index >= XUSER_MAX_COUNT) return 0;
  pads_t& p = pads();
  std::lock_guard<std::mutex> guard(p.lock);
  return p.pads[pad_index].script.size();
}
