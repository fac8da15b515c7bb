/*
 * Turns keyboard and mouse input into the control values of a gamepad, so that callers can read
 * this device like a pad. Each poll keeps the last values as the previous ones, clears the current
 * ones, reads both DirectInput devices and lets one of the mappings fill the current array
 * according to the game's mode. The getters only look into those two arrays, so what they report
 * is as old as the last poll. Action bindings and mouse sensitivity are read from the
 * configuration once, in the constructor, and the mappings reach the bound keys through
 * code_value.
 */
#include "hwospc/input/devices/keyjoy_device.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "hwospc/input/devices/dinput_mgr.h"
#include "hwospc/input/input_frame.h"
#include "hwospc/input/input_game_services.h"
#include "twl/twl.h"
#include "xinput/xinput.h"
#include "entity/model/services/game_state.h"

namespace {

// Indexed by keyjoy_action, so the order here must follow the enum: the constructor reads each
// binding under the name at its index, and a swapped pair would swap two actions' keys.
const char16_t* const action_names[keyjoy_action_count] = {
    u"ActionLeft",       u"ActionRight",    u"ActionForward",     u"ActionBackward",  u"ActionSuit",
    u"ActionWallCrawl",  u"ActionWallSprint", u"ActionTarget",    u"ActionSwing",     u"ActionJump",
    u"ActionShoot",      u"ActionAttack",   u"ActionWebStrike",   u"ActionUpgrades",  u"ActionAllyPrev",
    u"ActionAllyNext",   u"ActionAllySummon", u"ActionAllyDismiss", u"ActionCenterCamera",
};

// The binding is either an action index from 0 to 18 or one of the prompt_ codes, whose values lie
// far outside that range, so the two kinds can't be confused.
struct prompt_token {
  const char* token;
  int binding;
};

// Several tokens may share one action: "~cross" and "~jump" both give action_jump. The search runs
// from the top and stops at the first equal token.
const prompt_token prompt_tokens[] = {
    {"~forward", action_forward},      {"~yoyo", action_forward},          {"~l3d", action_suit},
    {"~r1", action_wall_crawl},        {"~gc_z", action_wall_crawl},       {"~recenter", action_wall_crawl},
    {"~attackmod", action_wall_crawl}, {"~l1", action_wall_sprint},        {"~sprint", action_wall_sprint},
    {"~l2", action_target},            {"~modifier", action_target},       {"~swing", action_swing},
    {"~r2", action_swing},             {"~cross", action_jump},            {"~jump", action_jump},
    {"~circle", action_shoot},         {"~web", action_shoot},             {"~counter", action_shoot},
    {"~special", action_shoot},        {"~interactweb", action_shoot},     {"~square", action_attack},
    {"~attack", action_attack},        {"~light_attack", action_attack},   {"~triangle", action_web_strike},
    {"~heavy_attack", action_web_strike}, {"~select", action_upgrades},    {"~left", action_ally_prev},
    {"~right", action_ally_next},      {"~down", action_ally_summon},      {"~back", action_ally_summon},
    {"~up", action_ally_dismiss},      {"~r3d", action_center_camera},     {"~l3", keyjoy_device::prompt_l3},
    {"~r3", keyjoy_device::prompt_r3}, {"~start", keyjoy_device::prompt_start},
};

float clamp_unit(float v) { return std::clamp(v, -1.0f, 1.0f); }

// Configuration numbers come from a file the user may edit: a value that no
// 32-bit integer holds (or not a number at all) leaves the action unbound.
int32_t truncate_binding(float value) {
  // Written as a negated range test because every comparison with NaN is false, which sends NaN
  // down the same path as values too large to cast. The fraction is dropped: 286.7 becomes 286, or
  // 0x11E, the key flag plus scan code 0x1E.
  if (!(value > -2147483648.0f && value < 2147483648.0f)) return 0;
  return static_cast<int32_t>(value);
}

// Mouse movement over the frame time, scaled. Without a frame time there is
// no speed to give, so the stick stays still; so it does when the scale
// (from sensitivities the user may edit) makes no number of the speed.
float mouse_axis(int32_t movement, float seconds, float scale) {
  if (!(seconds > 0.0f)) return 0.0f;
  float v = static_cast<float>(movement) / seconds * scale;
  // NaN is the only value unequal to itself, and clamping would let it through. An infinite speed
  // still clamps to a full 1 or -1. Example: 10 units in 0.02 seconds at scale 0.0014375 give 500
  // * 0.0014375, about 0.72.
  return v == v ? clamp_unit(v) : 0.0f;
}

// In play a movement of one to `small` units moves the camera as one of
// `raised` units in its own direction.
int32_t raise_small(int32_t movement, int32_t small, int32_t raised) {
  // With small 3 and raised 4, movements 1, 2 and 3 all become 4 and -2 becomes -4, while 0 and
  // anything from 4 up pass unchanged.
  if (movement >= 1 && movement <= small) return raised;
  if (movement <= -1 && movement >= -small) return -raised;
  return movement;
}

// Returns a device the caller must release, or null when there is no interface or creation fails.
// The data format has to be set before Acquire. A failed Acquire isn't an error here, since
// read_state acquires again whenever a read fails.
IDirectInputDevice8A* create_device(IDirectInput8A* direct_input, REFGUID which, LPCDIDATAFORMAT format,
                                    DWORD cooperative) {
  if (direct_input == nullptr) return nullptr;
  IDirectInputDevice8A* device = nullptr;
  if (FAILED(direct_input->CreateDevice(which, &device, nullptr)) || device == nullptr) return nullptr;
  device->SetDataFormat(format);
  device->SetCooperativeLevel(input_game().main_window(), cooperative);
  device->Acquire();
  return device;
}

}  // namespace

const char16_t* keyjoy_action_config_name(int action) {
  if (action < 0 || action >= keyjoy_action_count) return nullptr;
  return action_names[action];
}

keyjoy_device::keyjoy_device(uint32_t index)
    : device_index(index), reference_count(0), mode(0), keyboard(nullptr), mouse(nullptr) {
  IDirectInput8A* direct_input = g_dinput_mgr != nullptr ? g_dinput_mgr->direct_input : nullptr;
  keyboard = create_device(direct_input, GUID_SysKeyboard, &c_dfDIKeyboard, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
  mouse = create_device(direct_input, GUID_SysMouse, &c_dfDIMouse2, DISCL_EXCLUSIVE | DISCL_FOREGROUND);
  memset(keyboard_state, 0, sizeof keyboard_state);
  memset(&mouse_state, 0, sizeof mouse_state);
  memset(current_values, 0, sizeof current_values);
  memset(previous_values, 0, sizeof previous_values);
  // Names the one control that a pause forces to 0 in get_value_while.
  changed_by_pause = pad_controls::start;
  memset(action_bindings, 0, sizeof action_bindings);
  // An action missing from the configuration gets code 0, which carries no flag and therefore
  // never reads as down.
  for (int a = 0; a < keyjoy_action_count; ++a)
    action_bindings[a] = truncate_binding(Tolvo::Win::GetConfigNumber(action_names[a], 0.0f));
  float sensitivity = Tolvo::Win::GetConfigNumber(u"MouseSens", 50.0f);
  float least = Tolvo::Win::GetConfigNumber(u"MouseMinSens", 0.00075f);
  float most = Tolvo::Win::GetConfigNumber(u"MouseMaxSens", 0.005f);
  // Places the 0 to 100 setting linearly between the two limits. With the defaults, 50 gives
  // 0.00425 * 0.5 + 0.00075 = 0.002875.
  mouse_sensitivity = (most - least) * (sensitivity / 100.0f) + least;
  escape_timer = 0.0f;
}

keyjoy_device::~keyjoy_device() {
  if (keyboard != nullptr) keyboard->Release();
  if (mouse != nullptr) mouse->Release();
}

void keyjoy_device::get_control_name(mString& out, int action) {
  if (action < 0 || action >= keyjoy_action_count) {
    out = "";
    return;
  }
  int32_t code = action_bindings[action];
  // Only the mouse flag is tested, so an unbound action, code 0, is looked up on the keyboard like
  // any key.
  IDirectInputDevice8A* device = (code & keyjoy_code::mouse) != 0 ? mouse : keyboard;
  char name[64];
  Tolvo::Win::GetDirectInputObjectName(device, code & 0xFF, name, sizeof name);
  name[sizeof name - 1] = 0;
  out = name;
}

void keyjoy_device::get_device_name(mString& out) { out = "Keyboard/Mouse"; }

uint32_t keyjoy_device::get_index() { return device_index; }

int keyjoy_device::get_control_count() { return pad_controls::count; }

// Control ids index the value arrays directly, so they need no translation.
uint32_t keyjoy_device::map_control(uint32_t control_id) { return control_id; }

float keyjoy_device::get_value(uint32_t handle, uint32_t control_id) {
  // The id is compared first, so the game is asked about the pause only when start is read.
  return get_value_while(control_id == changed_by_pause && game_paused(), handle, control_id);
}

float keyjoy_device::get_value_while(bool paused, uint32_t, uint32_t control_id) {
  if (control_id >= pad_controls::count) return 0.0f;
  // The pause masks the answer, not the stored value: get_previous_value and get_delta read the
  // arrays as poll left them.
  if (control_id == changed_by_pause && paused) return 0.0f;
  return current_values[control_id];
}

float keyjoy_device::get_previous_value(uint32_t handle, uint32_t control_id) {
  if (control_id >= pad_controls::count) return 0.0f;
  return previous_values[control_id];
}

float keyjoy_device::get_delta(uint32_t handle, uint32_t control_id) {
  if (control_id >= pad_controls::count) return 0.0f;
  // For a button, 1 means pressed since the last poll, -1 released and 0 unchanged. After a mode
  // change the previous values are 0, so a button still held gives 1 again.
  return current_values[control_id] - previous_values[control_id];
}

float keyjoy_device::code_value(int32_t code) const {
  // DirectInput sets the top bit of a key's or button's byte while it is down. The flags are
  // tested in the order key, mouse, action, and the first one set decides. Example: 0x409 means
  // action 9, jump; if that is bound to 0x139, the result comes from keyboard_state[0x39].
  if ((code & keyjoy_code::key) != 0) return (keyboard_state[code & 0xFF] & 0x80) != 0 ? 1.0f : 0.0f;
  if ((code & keyjoy_code::mouse) != 0) {
    uint32_t offset = static_cast<uint32_t>(code) & 0xFF;
    if (offset >= sizeof mouse_state) return 0.0f;
    return (reinterpret_cast<const uint8_t*>(&mouse_state)[offset] & 0x80) != 0 ? 1.0f : 0.0f;
  }
  if ((code & keyjoy_code::action) != 0) {
    int action = code & 0xFF;
    if (action >= keyjoy_action_count) return 0.0f;
    // One level only: an action bound to an action (itself included) names
    // no key.
    int32_t bound = action_bindings[action];
    if ((bound & (keyjoy_code::key | keyjoy_code::mouse)) == 0) return 0.0f;
    // This call can't recurse further, because the bound code has a key or mouse flag and both are
    // tested before the action flag.
    return code_value(bound);
  }
  return 0.0f;
}

float keyjoy_device::key(uint8_t scan_code) const { return (keyboard_state[scan_code] & 0x80) != 0 ? 1.0f : 0.0f; }

float keyjoy_device::action_value(int action) const { return code_value(keyjoy_code::action | action); }

void keyjoy_device::read_state(IDirectInputDevice8A* device, void* state, DWORD size) {
  // The state then keeps the zeros from the constructor, so a missing device reads as nothing
  // pressed and no movement.
  if (device == nullptr) return;
  if (SUCCEEDED(device->GetDeviceState(size, state))) return;
  // Lost (another program, or the window went inactive): take it back; a
  // state that still cannot be read is all up.
  device->Acquire();
  // Without clearing, a key held when the window lost the input would stay down until the next
  // successful read.
  if (FAILED(device->GetDeviceState(size, state))) memset(state, 0, size);
}

void keyjoy_device::poll() {
  const input_game_services& game = input_game();
  uint32_t chosen = mode_play;
  // The order sets the priority: the front end wins over a pause, and a pause over holding an
  // entity.
  if (g_input_frame.ui_keys.front_end_running)
    chosen = mode_front_end;
  else if (game_paused())
    chosen = mode_paused;
  else if (g_input_frame.hero_keys.holds_entity)
    chosen = mode_holding;

  // A new mode starts from nothing held, so fresh presses read as changes.
  if (chosen == mode) {
    // Has to run before the current values are cleared below, or every held button would look
    // newly pressed.
    memcpy(previous_values, current_values, sizeof previous_values);
  } else {
    mode = chosen;
    memset(previous_values, 0, sizeof previous_values);
  }
  // Each mapping writes only the controls it uses, so the rest must start at 0. For instance,
  // play_mapping leaves right_click alone while an entity is held.
  memset(current_values, 0, sizeof current_values);

  read_state(keyboard, keyboard_state, sizeof keyboard_state);
  read_state(mouse, &mouse_state, sizeof mouse_state);

  escape_timer += game.frame_seconds();
  float escape_start = 0.0f;
  // The timer also runs while escape is up, so a press after a longer break counts at once. A held
  // escape gives start for one poll at a time: with frames of 0.04 seconds, on every seventh poll,
  // when the timer reaches 0.28.
  if (escape_timer > escape_repeat_seconds) {
    escape_start = key(DIK_ESCAPE);
    if (escape_start != 0.0f) escape_timer = 0.0f;
  }

  const input_ui_keys& ui = g_input_frame.ui_keys;
  // Even in a play mode the menu keys apply while there is no UI or the scrapbook is open.
  bool playing = (mode == mode_play || mode == mode_holding) && ui.ui_exists && !ui.scrapbook_open;
  if (playing)
    play_mapping(escape_start);
  else
    menu_mapping(escape_start);
}

void keyjoy_device::play_mapping(float escape_start) {
  float* c = current_values;
  // Opposite keys cancel out: both down give 0. On the y axis below, forward is the negative
  // direction.
  c[pad_controls::left_x] = action_value(action_right) - action_value(action_left);
  c[pad_controls::left_y] = action_value(action_backward) - action_value(action_forward);
  c[pad_controls::left_click] = action_value(action_suit);
  c[pad_controls::right_shoulder] = action_value(action_wall_crawl);
  c[pad_controls::left_shoulder] = action_value(action_wall_sprint);
  c[pad_controls::left_trigger] = action_value(action_target);
  c[pad_controls::right_trigger] = action_value(action_swing);
  c[pad_controls::a] = action_value(action_jump);
  c[pad_controls::b] = action_value(action_shoot);
  c[pad_controls::x] = action_value(action_attack);
  c[pad_controls::y] = action_value(action_web_strike);
  c[pad_controls::back] = action_value(action_upgrades);
  c[pad_controls::dpad_x] = action_value(action_ally_next) - action_value(action_ally_prev);
  c[pad_controls::dpad_y] = action_value(action_ally_summon) - action_value(action_ally_dismiss);
  c[pad_controls::start] = escape_start;

  float seconds = input_game().tick_seconds();
  if (mode == mode_play) {
    int32_t dx = raise_small(mouse_state.lX, 3, 4);
    int32_t dy = raise_small(mouse_state.lY, 5, 6);
    c[pad_controls::right_x] = mouse_axis(dx, seconds, mouse_sensitivity * 0.5f);
    c[pad_controls::right_y] = mouse_axis(dy, seconds, mouse_sensitivity * 0.5f);
    c[pad_controls::right_click] = action_value(action_center_camera);
  } else {
    // While an entity is held the mouse works at full sensitivity, twice that of plain play, and
    // small movements aren't raised.
    c[pad_controls::right_x] = mouse_axis(mouse_state.lX, seconds, mouse_sensitivity);
    c[pad_controls::right_y] = mouse_axis(mouse_state.lY, seconds, mouse_sensitivity);
  }

  // Must come after the normal mapping, because it replaces the start and b values set above.
  // Return is read directly here, without the escape timer, so start stays 1 for as long as it is
  // held.
  if (g_input_frame.ui_keys.conversation_menu_active) {
    c[pad_controls::start] = key(DIK_RETURN);
    c[pad_controls::b] = key(DIK_ESCAPE);
  }
}

void keyjoy_device::menu_mapping(float escape_start) {
  float* c = current_values;
  float horizontal = key(DIK_RIGHT) - key(DIK_LEFT);
  float vertical = key(DIK_DOWN) - key(DIK_UP);
  // These are starting values for every menu. The two mappings called below overwrite the dpad
  // pair, but neither touches the left_x_with_dpad and left_y_with_dpad pair.
  c[pad_controls::left_x_with_dpad] = c[pad_controls::dpad_x] = horizontal;
  c[pad_controls::left_y_with_dpad] = c[pad_controls::dpad_y] = vertical;
  c[pad_controls::a] = (key(DIK_SPACE) != 0.0f || key(DIK_RETURN) != 0.0f) ? 1.0f : 0.0f;
  c[pad_controls::b] = (key(DIK_B) != 0.0f || key(DIK_BACK) != 0.0f || key(DIK_ESCAPE) != 0.0f) ? 1.0f : 0.0f;
  c[pad_controls::y] = key(DIK_T);

  const input_ui_keys& keys = g_input_frame.ui_keys;
  bool ui = keys.ui_exists;
  bool scrapbook_open = ui && keys.scrapbook_open;
  // Outside a pause and the scrapbook the fixed keys are enough. Return then sets both a and
  // start, and the mouse moves nothing.
  if (mode != mode_paused && !scrapbook_open) {
    c[pad_controls::start] = key(DIK_RETURN);
    return;
  }
  if (ui && keys.objective_text_idle && !scrapbook_open && !keys.pauseless_dialog_active)
    paused_play_mapping(escape_start);
  else
    navigation_mapping(escape_start);
}

void keyjoy_device::paused_play_mapping(float escape_start) {
  float* c = current_values;
  // From here the player's bindings replace the fixed menu keys, so Space or T count only if they
  // are bound. The right stick isn't written and stays at 0.
  c[pad_controls::left_x] = action_value(action_right) - action_value(action_left);
  c[pad_controls::left_y] = action_value(action_backward) - action_value(action_forward);
  c[pad_controls::left_click] = action_value(action_suit);
  c[pad_controls::a] = action_value(action_jump);
  // Added rather than combined, so a reads 2 while the jump key and Return are both down.
  if (g_input_frame.ui_keys.return_acts_as_jump) c[pad_controls::a] += key(DIK_RETURN);
  c[pad_controls::b] = action_value(action_shoot);
  c[pad_controls::x] = action_value(action_attack);
  c[pad_controls::y] = action_value(action_web_strike);
  c[pad_controls::left_trigger] = action_value(action_target);
  c[pad_controls::right_trigger] = action_value(action_swing);
  c[pad_controls::right_shoulder] = action_value(action_wall_crawl);
  c[pad_controls::left_shoulder] = action_value(action_wall_sprint);
  c[pad_controls::start] = escape_start;
  c[pad_controls::back] = action_value(action_upgrades);
  c[pad_controls::dpad_x] = action_value(action_ally_next) - action_value(action_ally_prev);
  c[pad_controls::dpad_y] = action_value(action_ally_summon);
}

void keyjoy_device::navigation_mapping(float escape_start) {
  float* c = current_values;
  // Letters and arrows add up without a clamp: D and Right together give 2, A and Right give 0.
  c[pad_controls::left_x] = (key(DIK_D) - key(DIK_A)) + (key(DIK_RIGHT) - key(DIK_LEFT));
  // Takes back the arrow value from menu_mapping, so that an arrow key doesn't drive the dpad and
  // the left stick at once.
  c[pad_controls::dpad_x] = 0.0f;
  c[pad_controls::left_y] = (key(DIK_S) - key(DIK_W)) + (key(DIK_DOWN) - key(DIK_UP));
  c[pad_controls::dpad_y] = 0.0f;

  // Only the larger axis of the mouse moves; equal sizes move y.
  float seconds = input_game().tick_seconds();
  // Widened to 64 bits because the absolute value of the smallest 32-bit integer doesn't fit in 32
  // bits.
  int64_t dx = mouse_state.lX, dy = mouse_state.lY;
  if (std::llabs(dx) > std::llabs(dy)) {
    c[pad_controls::right_x] = mouse_axis(mouse_state.lX, seconds, menu_mouse_scale);
    c[pad_controls::right_y] = 0.0f;
  } else {
    c[pad_controls::right_x] = 0.0f;
    c[pad_controls::right_y] = mouse_axis(mouse_state.lY, seconds, menu_mouse_scale);
  }
  // The a, b and y values set by menu_mapping stay in force, since nothing here writes them.
  c[pad_controls::left_shoulder] = key(DIK_Z);
  c[pad_controls::right_shoulder] = key(DIK_C);
  c[pad_controls::left_trigger] = key(DIK_Q);
  c[pad_controls::right_trigger] = key(DIK_E);
  c[pad_controls::start] = escape_start;
}

bool keyjoy_device::is_connected() { return true; }

void keyjoy_device::reset_state() {}

bool keyjoy_device::is_keyboard() { return true; }

int keyjoy_device::find_prompt_binding(mString token) {
  for (const prompt_token& p : prompt_tokens) {
    if (token.compare(p.token) == 0) return p.binding;
  }
  return prompt_unknown;
}

bool keyjoy_device::device_query(uint32_t argument) { return false; }

void keyjoy_device::device_operation(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {}

void keyjoy_device::set_rumble(float strength) {
  // NaN turns into no rumble, and the clamp keeps the product within the 16-bit motor speed. A
  // strength of 0.5 gives 32767, as the fraction is cut off.
  float s = strength == strength ? std::clamp(strength, 0.0f, 1.0f) : 0.0f;
  XINPUT_VIBRATION vibration{0, static_cast<WORD>(static_cast<int32_t>(s * 65535.0f))};
  XInputSetState(0, &vibration);
}

// A motor keeps the last speed it was given, so stopping means sending zero.
void keyjoy_device::stop_rumble() { set_rumble(0.0f); }

bool keyjoy_device::has_rumble() { return false; }
