#pragma once
// The keyboard-and-mouse device: every poll it fills the 25 pad controls from
// the keys and the mouse, so that bindings and game code need not know which
// device the player uses. In play the keys come from 19 player-configurable
// actions kept as configuration numbers of the porting library; in menus
// fixed keys drive navigation; the mouse drives the right stick.
//
// A binding code (an action binding, or a code the device uses itself) is a
// key scan code or a mouse-state offset in its low 8 bits with one flag:
// 0x100 keyboard key, 0x200 mouse-state byte (offsets 12-19 are the
// buttons), 0x400 the key bound to action n (n in the low 8 bits). A code
// with none of these flags, a mouse offset outside the 20-byte mouse state,
// an action outside the 19 and an action bound to an action never read as
// down: the bindings come from a file the user may edit.

#include <cstdint>

#include "dinput8/dinput8.h"
#include "hwospc/input/devices/input_device.h"

namespace keyjoy_code {
constexpr int32_t key = 0x100;
constexpr int32_t mouse = 0x200;
constexpr int32_t action = 0x400;
}  // namespace keyjoy_code

// The actions, in the order of their bindings.
enum keyjoy_action : int {
  action_left,
  action_right,
  action_forward,
  action_backward,
  action_suit,
  action_wall_crawl,
  action_wall_sprint,
  action_target,
  action_swing,
  action_jump,
  action_shoot,
  action_attack,
  action_web_strike,
  action_upgrades,
  action_ally_prev,
  action_ally_next,
  action_ally_summon,
  action_ally_dismiss,
  action_center_camera,
  keyjoy_action_count
};

// The configuration name of an action ("ActionLeft" …), null outside 0-18.
const char16_t* keyjoy_action_config_name(int action);

class keyjoy_device : public input_device {
 public:
  // Mapping modes, chosen by each poll.
  enum : uint32_t { mode_front_end = 0, mode_paused = 1, mode_play = 2, mode_holding = 3 };
  // What find_prompt_binding answers for the prompt tokens that are not
  // actions, and for unknown tokens.
  static constexpr int prompt_l3 = 12345;
  static constexpr int prompt_r3 = 12131415;
  static constexpr int prompt_start = 57407;
  static constexpr int prompt_unknown = -1;
  // Seconds between two start presses made by holding escape.
  static constexpr float escape_repeat_seconds = 0.25f;
  static constexpr float menu_mouse_scale = 0.00029375f;

  // Creates and acquires the keyboard and the mouse through the DirectInput
  // manager's interface (either may stay null), reads the action bindings
  // and the mouse sensitivity.
  explicit keyjoy_device(uint32_t device_index);
  // Releases the keyboard and the mouse.
  ~keyjoy_device() override;

  // The name of the key or mouse object bound to the action.
  void get_control_name(mString& out, int action) override;
  void get_device_name(mString& out) override;
  uint32_t get_index() override;
  int get_control_count() override;
  uint32_t map_control(uint32_t control_id) override;
  // Start (22) reads 0 while the game is paused.
  float get_value(uint32_t handle, uint32_t control_id) override;
  float get_previous_value(uint32_t handle, uint32_t control_id) override;
  float get_delta(uint32_t handle, uint32_t control_id) override;
  // The same, paused given rather than asked of the game.
  float get_value_while(bool paused, uint32_t handle, uint32_t control_id) override;
  void poll() override;
  bool is_connected() override;
  void reset_state() override;
  bool is_keyboard() override;
  // The action of a button-prompt token ("~jump" …), a prompt_ code, or
  // prompt_unknown.
  int find_prompt_binding(mString token) override;
  bool device_query(uint32_t argument) override;
  void device_operation(uint32_t a, uint32_t b, uint32_t c, uint32_t d) override;
  // Rumbles pad 0: left 0, right strength × 65535.
  void set_rumble(float strength) override;
  void stop_rumble() override;
  bool has_rumble() override;

  // 1 when the code is down in the state the last poll read, else 0.
  float code_value(int32_t code) const;

  uint32_t device_index;
  uint32_t reference_count;
  uint32_t mode;  // of the last poll
  IDirectInputDevice8A* keyboard;
  IDirectInputDevice8A* mouse;
  uint8_t keyboard_state[256];  // bit 7 set while the key is down
  DIMOUSESTATE2 mouse_state;
  int32_t action_bindings[keyjoy_action_count];
  float mouse_sensitivity;
  float current_values[pad_controls::count];
  float previous_values[pad_controls::count];
  float escape_timer;  // seconds since escape last counted as a start press

 private:
  void read_state(IDirectInputDevice8A* device, void* state, DWORD size);
  float key(uint8_t scan_code) const;
  float action_value(int action) const;
  void play_mapping(float escape_start);
  void menu_mapping(float escape_start);
  void paused_play_mapping(float escape_start);
  void navigation_mapping(float escape_start);
};
