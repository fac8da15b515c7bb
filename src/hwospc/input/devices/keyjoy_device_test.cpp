/*
 * Drives a keyjoy_device with simulated key, button and mouse input and checks the pad-style
 * control values it reports. A test sets bindings and sensitivity first, builds the device with
 * make(), sets the game and interface flags, then polls and reads the controls. The flags are
 * shared state that the device looks at while polling: they decide its mode (0 front end, 1
 * paused, 2 play, 3 play while holding something) and with it which keys, actions and mouse scale
 * count. A change to a flag therefore shows in the values after the next poll.
 */
#include "hwospc/input/devices/keyjoy_device.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "hwospc/input/input_test_support.h"
#include "win32/user/user_test_window.h"

namespace {

class KeyjoyDevice : public input_test {
 protected:
  // The order matters. The window must be in front, because the device acquires its input with
  // foreground access, and both the window and the DirectInput manager must be in place before
  // make() runs.
  void SetUp() override {
    input_test::SetUp();
    window = platform::create_test_render_window(100, "keys");
    SetForegroundWindow(window);
    game().window = window;
    g_dinput_mgr = new dinput_mgr();
  }

  // Binds action n to the key with scan code 0x3B + n (F1 …), clear of the
  // keys the menus read.
  static void bind_every_action() {
    // A binding code is a kind flag joined with an index. With 19 actions the scan codes run from
    // 0x3B for action 0 to 0x4D for action 18, so no two actions share a key.
    for (int a = 0; a < keyjoy_action_count; ++a) bind(a, keyjoy_code::key | key_of(a));
  }
  static int key_of(int action) { return 0x3B + action; }
  // Stores the code under the action's configuration name, as a float because settings are
  // numbers. The name is narrowed character by character, which keeps it intact only for plain
  // ASCII. Call this before make(): the device already holds its action_bindings once it is built.
  static void bind(int action, int32_t code) {
    std::u16string wide = keyjoy_action_config_name(action);
    twl_control_set_number(std::string(wide.begin(), wide.end()), static_cast<float>(code));
  }

  // Calling this again replaces the device, which is how a test picks up changed settings. The new
  // device is built before the old one is destroyed, so for a moment both exist.
  keyjoy_device& make() {
    device = std::make_unique<keyjoy_device>(0);
    return *device;
  }
  // Presses exactly these keys and polls.
  void poll_with(std::initializer_list<unsigned> keys) {
    // Without the reset, keys from an earlier call would still be down and their controls would
    // add to the ones under test.
    dinput8_control_reset_input();
    for (unsigned k : keys) dinput8_control_set_key(k, true);
    device->poll();
  }
  float value(uint32_t control) { return device->get_value(0, control); }
  // The controls other than those listed read 0.
  void expect_only(std::initializer_list<uint32_t> controls, const std::string& what) {
    // Listed controls are skipped, not checked, so their values need their own expectations. The
    // loop also covers the numbers that name no control, and an empty list demands 0 everywhere.
    for (uint32_t c = 0; c < pad_controls::count; ++c) {
      bool listed = false;
      for (uint32_t l : controls) listed = listed || l == c;
      if (!listed) {
        EXPECT_EQ(value(c), 0.0f) << what << ": control " << c;
      }
    }
  }
  // Sets what normal play needs from the interface. With the game unpaused and the front end not
  // running, the next poll picks mode 2, or mode 3 while the hero holds something. If ui_exists
  // stayed false the mode would still be 2, but the menu keys would be read instead of the
  // actions.
  void play() {
    ui_keys().ui_exists = true;
    ui_keys().scrapbook_open = false;
  }

  HWND window = nullptr;
  std::unique_ptr<keyjoy_device> device;
};

TEST_F(KeyjoyDevice, CreatesAndAcquiresKeyboardAndMouseOnTheMainWindow) {
  make();
  ASSERT_NE(device->keyboard, nullptr);
  ASSERT_NE(device->mouse, nullptr);
  // The flag picks the simulated device: true for the keyboard, false for the mouse.
  dinput8_device_info keys = dinput8_control_device(true), mouse = dinput8_control_device(false);
  // One byte for each of 256 keys. The mouse's 20 bytes below are three 4-byte axes followed by
  // eight button bytes, so its buttons sit at offsets 12 to 19.
  EXPECT_EQ(keys.data_size, 256u);
  EXPECT_EQ(keys.cooperative, 6u);  // non-exclusive, foreground
  EXPECT_EQ(keys.window, window);
  EXPECT_TRUE(keys.acquired);
  EXPECT_EQ(mouse.data_size, 20u);
  EXPECT_EQ(mouse.cooperative, 5u);  // exclusive, foreground
  EXPECT_TRUE(mouse.acquired);
  EXPECT_EQ(device->get_index(), 0u);
  EXPECT_TRUE(device->is_keyboard());
  EXPECT_FALSE(device->has_rumble());
  mString name;
  device->get_device_name(name);
  EXPECT_STREQ(name.c_str(), "Keyboard/Mouse");
  // Destroying the device must release both DirectInput devices, or they would stay behind and
  // keep the mouse exclusive.
  device.reset();
  EXPECT_FALSE(dinput8_control_device(true).exists);
  EXPECT_FALSE(dinput8_control_device(false).exists);
}

// Runs one table through both play modes. Opposite actions share a control and differ in sign, and
// center_camera is the one row whose value depends on the mode.
TEST_F(KeyjoyDevice, PlayMappingSendsEachActionToItsControl) {
  bind_every_action();
  make();
  play();
  const struct {
    int action;
    uint32_t control;
    float play_value;     // mode 2
    float holding_value;  // mode 3: the hero holds something
  } rows[] = {
      {action_left, 4, -1, -1},           {action_right, 4, 1, 1},          {action_forward, 5, -1, -1},
      {action_backward, 5, 1, 1},         {action_suit, 6, 1, 1},           {action_wall_crawl, 20, 1, 1},
      {action_wall_sprint, 21, 1, 1},     {action_target, 18, 1, 1},        {action_swing, 19, 1, 1},
      {action_jump, 12, 1, 1},            {action_shoot, 13, 1, 1},         {action_attack, 15, 1, 1},
      {action_web_strike, 16, 1, 1},      {action_upgrades, 23, 1, 1},      {action_ally_prev, 0, -1, -1},
      {action_ally_next, 0, 1, 1},        {action_ally_summon, 1, 1, 1},    {action_ally_dismiss, 1, -1, -1},
      {action_center_camera, 9, 1, 0},
  };
  for (bool holding : {false, true}) {
    // Set before the poll, because the device chooses its mode while polling.
    g_input_frame.hero_keys.holds_entity = holding;
    for (const auto& r : rows) {
      std::string what = std::string(holding ? "holding " : "play ") + std::to_string(r.action);
      poll_with({static_cast<unsigned>(key_of(r.action))});
      EXPECT_EQ(device->mode, holding ? 3u : 2u);
      EXPECT_EQ(value(r.control), holding ? r.holding_value : r.play_value) << what;
      // Catches an action that leaks into a second control, which the check of its own control
      // would miss.
      expect_only({r.control}, what);
    }
  }
  // Opposite actions cancel.
  g_input_frame.hero_keys.holds_entity = false;
  // Both actions feed control 4, and the contributions are summed: -1 + 1 = 0.
  poll_with({static_cast<unsigned>(key_of(action_left)), static_cast<unsigned>(key_of(action_right))});
  EXPECT_EQ(value(4), 0.0f);
  // The fixed menu keys do nothing in play.
  poll_with({DIK_SPACE, DIK_RETURN, DIK_RIGHT, DIK_T});
  expect_only({}, "menu keys in play");
}

// The front end gives mode 0 even though the interface exists, and it ignores the action bindings.
// An arrow key drives two controls at once, the D-pad and the stick-with-D-pad, and return drives
// both 12 and 22.
TEST_F(KeyjoyDevice, FrontEndReadsTheFixedMenuKeys) {
  bind_every_action();
  make();
  ui_keys().front_end_running = true;
  ui_keys().ui_exists = true;
  const struct {
    unsigned key;
    uint32_t first, second;  // the second is first again when one control
    float value;
  } rows[] = {
      {DIK_RIGHT, 0, 2, 1},  {DIK_LEFT, 0, 2, -1},   {DIK_DOWN, 1, 3, 1},  {DIK_UP, 1, 3, -1},
      {DIK_SPACE, 12, 12, 1}, {DIK_RETURN, 12, 22, 1}, {DIK_B, 13, 13, 1},  {DIK_BACK, 13, 13, 1},
      {DIK_ESCAPE, 13, 13, 1}, {DIK_T, 16, 16, 1},
  };
  for (const auto& r : rows) {
    poll_with({r.key});
    EXPECT_EQ(device->mode, 0u);
    EXPECT_EQ(value(r.first), r.value) << r.key;
    EXPECT_EQ(value(r.second), r.value) << r.key;
    expect_only({r.first, r.second}, "key " + std::to_string(r.key));
  }
  poll_with({static_cast<unsigned>(key_of(action_jump))});  // actions do nothing in menus
  expect_only({}, "jump in the front end");
}

// Paused play is a mix: bound actions are read alongside some of the fixed menu keys. It needs the
// objective text idle and no pauseless dialog; MenuNavigationOtherwise covers the cases where one
// of these fails.
TEST_F(KeyjoyDevice, PausedPlayReadsActionsWhileTheObjectiveTextIsIdle) {
  bind_every_action();
  make();
  g_game_state.paused = true;
  ui_keys().ui_exists = true;
  ui_keys().objective_text_idle = true;
  poll_with({static_cast<unsigned>(key_of(action_jump))});
  EXPECT_EQ(device->mode, 1u);
  EXPECT_EQ(value(12), 1.0f);
  poll_with({static_cast<unsigned>(key_of(action_ally_summon))});
  EXPECT_EQ(value(1), 1.0f);
  poll_with({static_cast<unsigned>(key_of(action_ally_dismiss))});  // not read here
  expect_only({}, "dismiss while paused");
  poll_with({static_cast<unsigned>(key_of(action_shoot)), DIK_ESCAPE});
  EXPECT_EQ(value(13), 1.0f);  // shoot replaces the menu's back keys
  // Return is pressed here with return_acts_as_jump still off, so control 12 stays 0. Turning the
  // flag on below lets the same key count as jump.
  poll_with({DIK_RIGHT, DIK_RETURN});
  EXPECT_EQ(value(2), 1.0f);  // the stick-with-D-pad controls keep the arrows
  EXPECT_EQ(value(0), 0.0f);  // the D-pad reads the ally actions instead
  EXPECT_EQ(value(12), 0.0f);
  ui_keys().return_acts_as_jump = true;
  poll_with({DIK_RETURN});
  EXPECT_EQ(value(12), 1.0f);
  // The two sources add up, 1 + 1 = 2, so a control value can go beyond the -1 to 1 range of a pad
  // control.
  poll_with({DIK_RETURN, static_cast<unsigned>(key_of(action_jump))});
  EXPECT_EQ(value(12), 2.0f);  // the control slot clamps
}

// Three different states lead to the same letter-key navigation, in which bound actions are not
// read. The second case has the objective text idle, so the dialog alone is what keeps the actions
// off.
TEST_F(KeyjoyDevice, MenuNavigationOtherwise) {
  bind_every_action();
  make();
  ui_keys().ui_exists = true;
  const struct {
    const char* what;
    bool paused, scrapbook, objective_idle, pauseless;
  } cases[] = {{"paused, objective text busy", true, false, false, false},
               {"paused, pauseless dialog up", true, false, true, true},
               {"scrapbook open in play", false, true, true, false}};
  for (const auto& c : cases) {
    // All four flags are written for each case, so nothing carries over from the one before.
    g_game_state.paused = c.paused;
    ui_keys().scrapbook_open = c.scrapbook;
    ui_keys().objective_text_idle = c.objective_idle;
    ui_keys().pauseless_dialog_active = c.pauseless;
    poll_with({DIK_D, DIK_RIGHT, DIK_W, DIK_Z, DIK_C, DIK_Q, DIK_E});
    // D and the right arrow both push control 4, giving 1 + 1 = 2. The arrow also drives control
    // 2, but not control 0.
    EXPECT_EQ(value(4), 2.0f) << c.what;
    EXPECT_EQ(value(0), 0.0f) << c.what;
    EXPECT_EQ(value(2), 1.0f) << c.what;  // the fixed keys stay
    EXPECT_EQ(value(5), -1.0f) << c.what;
    EXPECT_EQ(value(21), 1.0f) << c.what;
    EXPECT_EQ(value(20), 1.0f) << c.what;
    EXPECT_EQ(value(18), 1.0f) << c.what;
    EXPECT_EQ(value(19), 1.0f) << c.what;
    expect_only({0, 2, 4, 5, 18, 19, 20, 21}, c.what);
    // A and the left arrow sum to -2 on control 4, while S (+1) and the up arrow (-1) cancel on
    // control 5. The jump key is down too and must leave control 12 at 0.
    poll_with({static_cast<unsigned>(key_of(action_jump)), DIK_A, DIK_S, DIK_UP, DIK_LEFT});
    EXPECT_EQ(value(4), -2.0f) << c.what;
    EXPECT_EQ(value(5), 0.0f) << c.what;
    EXPECT_EQ(value(12), 0.0f) << c.what;
  }
}

TEST_F(KeyjoyDevice, PlayWithoutAUserInterfaceReadsMenuKeys) {
  bind_every_action();
  make();
  // Both keys are down on purpose: if jump counted as well, control 12 would read 2 instead of 1.
  poll_with({DIK_RETURN, static_cast<unsigned>(key_of(action_jump))});
  EXPECT_EQ(device->mode, 2u);
  EXPECT_EQ(value(22), 1.0f);
  EXPECT_EQ(value(12), 1.0f);  // return, not jump
  poll_with({static_cast<unsigned>(key_of(action_jump))});
  EXPECT_EQ(value(12), 0.0f);
}

// A held escape is turned into single-frame pulses of control 22. At 0.1 s a frame the held time
// is 0.1, 0.2, 0.3, so the third frame is the first past 0.25 s. The count then starts over, which
// gives a pulse on every third frame.
TEST_F(KeyjoyDevice, HeldEscapeStartsAtMostOncePerQuarterSecond) {
  make();
  play();
  game().frame_seconds = 0.1f;
  const float expected[] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
  for (size_t frame = 0; frame < sizeof expected / sizeof expected[0]; ++frame) {
    poll_with({DIK_ESCAPE});
    EXPECT_EQ(value(22), expected[frame]) << frame;
  }
  // While paused start reads 0 whatever the keys do; the device still has it.
  g_game_state.paused = true;
  ui_keys().ui_exists = false;
  // Three more frames take the held time past a quarter second again, so the last poll stores a 1.
  // get_value hides it during the pause, which is why the test also looks into current_values.
  for (int frame = 0; frame < 3; ++frame) poll_with({DIK_ESCAPE});
  EXPECT_EQ(device->current_values[22], 1.0f);
  EXPECT_EQ(value(22), 0.0f);
}

// With the conversation menu up, return gives control 22, and escape gives control 13 in the same
// frame instead of the delayed pulse on 22. The bound shoot action loses control 13 meanwhile, as
// the last poll shows with shoot alone.
TEST_F(KeyjoyDevice, ConversationMenuTakesReturnAndEscape) {
  bind_every_action();
  make();
  play();
  ui_keys().conversation_menu_active = true;
  poll_with({DIK_RETURN});
  EXPECT_EQ(value(22), 1.0f);
  poll_with({DIK_ESCAPE, static_cast<unsigned>(key_of(action_shoot))});
  EXPECT_EQ(value(13), 1.0f);
  poll_with({static_cast<unsigned>(key_of(action_shoot))});
  EXPECT_EQ(value(13), 0.0f);
}

// The stick value is the movement divided by the frame time, times a scale that depends on the
// mode, clamped to -1..1. Each row gives the raw movement and the movement expected after the
// mode's own adjustment, before scaling.
TEST_F(KeyjoyDevice, MouseMovesTheRightStickWithTheSensitivity) {
  const float seconds = 0.02f;
  struct mouse_case {
    const char* what;
    uint32_t mode;  // 2 play, 3 holding, 1 paused navigation
    LONG dx, dy;
    float x, y;  // movement the stick reads, before scale
  };
  // Sets the flags that lead to the wanted mode, then moves the mouse and polls once. A failed
  // ASSERT here leaves only the lambda, so the rest of the test still runs.
  auto run = [&](float sensitivity, const std::initializer_list<mouse_case>& cases) {
    for (const mouse_case& c : cases) {
      g_input_frame.hero_keys.holds_entity = c.mode == 3;
      g_game_state.paused = c.mode == 1;
      dinput8_control_reset_input();
      dinput8_control_mouse_move(c.dx, c.dy);
      device->poll();
      ASSERT_EQ(device->mode, c.mode) << c.what;
      // Play uses half the sensitivity, holding uses all of it, and paused navigation uses a fixed
      // scale that the settings do not touch.
      float scale = c.mode == 2 ? sensitivity * 0.5f : c.mode == 3 ? sensitivity : keyjoy_device::menu_mouse_scale;
      EXPECT_FLOAT_EQ(value(7), std::clamp(c.x / seconds * scale, -1.0f, 1.0f)) << c.what;
      EXPECT_FLOAT_EQ(value(8), std::clamp(c.y / seconds * scale, -1.0f, 1.0f)) << c.what;
    }
  };
  play();
  game().tick_seconds = seconds;
  make();
  // The sensitivity lies between a minimum and a maximum, placed by a percentage: 0.00425 × 0.5 +
  // 0.00075 = 0.002875. In play one unit of x then reads 4 / 0.02 × 0.0014375 = 0.2875.
  const float standard = (0.005f - 0.00075f) * (50.0f / 100.0f) + 0.00075f;
  EXPECT_FLOAT_EQ(device->mouse_sensitivity, standard);
  // In play a non-zero move is raised to at least 4 in x and 6 in y, keeping its sign: -3 becomes
  // -4 and -5 becomes -6. A zero stays zero, or a resting mouse would turn the camera.
  run(standard, {
                    {"play: one unit is four in x, six in y", 2, 1, 1, 4, 6},
                    {"play: small moves raised in their own direction", 2, -3, -5, -4, -6},
                    {"play: larger moves as they are", 2, 4, 7, 4, 7},
                    {"play: fast moves clamp", 2, 1000, -1000, 1000, -1000},
                    {"holding: no raise", 3, 1, -2, 1, -2},
                    {"none", 2, 0, 0, 0, 0},
                });
  // With the text busy, pausing gives menu navigation. There the smaller axis is dropped, so a
  // slanted move goes one way, and equal sizes go to y: (-8, 8) reads as (0, 8).
  ui_keys().objective_text_idle = false;
  run(standard, {
                    {"navigation: larger axis x", 1, 30, -20, 30, 0},
                    {"navigation: larger axis y", 1, 2, -20, 0, -20},
                    {"navigation: equal sizes move y", 1, -8, 8, 0, 8},
                });
  twl_control_set_number("MouseSens", 100);
  twl_control_set_number("MouseMinSens", 0);
  twl_control_set_number("MouseMaxSens", 0.01f);
  // A new device is needed because the sensitivity is worked out when the device is built. These
  // settings give (0.01 - 0) × 1 + 0 = 0.01.
  make();
  EXPECT_FLOAT_EQ(device->mouse_sensitivity, 0.01f);
  run(0.01f, {{"play, own sensitivity", 2, 10, -6, 10, -6}, {"holding, own sensitivity", 3, 5, 1, 5, 1}});
}

// Dividing 25 units by 0 seconds would give infinity, which the clamp would turn into a full push
// of 1. All three mouse scalings have to avoid this, so the test goes through modes 2, 3 and 1.
TEST_F(KeyjoyDevice, NoFrameTimeMeansNoMouseMovement) {
  make();
  play();
  game().tick_seconds = 0.0f;
  for (int mode : {2, 3, 1}) {
    g_input_frame.hero_keys.holds_entity = mode == 3;
    g_game_state.paused = mode == 1;
    dinput8_control_reset_input();
    dinput8_control_mouse_move(25, -40);
    device->poll();
    EXPECT_EQ(value(7), 0.0f) << mode;
    EXPECT_EQ(value(8), 0.0f) << mode;
  }
}

// Binding codes come from settings and can hold any number, so the device must check a code before
// using it as an index. Mouse codes are byte offsets into the mouse state: 12 to 19 are the
// buttons and 20 is already outside.
TEST_F(KeyjoyDevice, BindingCodesThatNameNothingNeverReadAsDown) {
  bind(action_left, keyjoy_code::mouse | 20);           // past the 20-byte mouse state
  bind(action_right, keyjoy_code::mouse | 255);
  bind(action_forward, keyjoy_code::action | 19);       // past the 19 actions
  // An action code refers to another action's binding. Followed without a check, one that names
  // itself would go round forever.
  bind(action_jump, keyjoy_code::action | action_jump);  // itself
  // 0x39 is the scan code of the space bar, which is held down below. Without the key flag it must
  // still read 0.
  bind(action_shoot, 0x39);                             // no flag
  bind(action_attack, 0);                               // unbound
  bind(action_suit, keyjoy_code::mouse | 12);           // the first mouse button: fine
  bind(action_swing, keyjoy_code::key | DIK_SPACE);
  // Converting a float that does not fit the integer type is undefined in C++, so the range has to
  // be checked before the conversion. Both signs end up as 0, the unbound code.
  twl_control_set_number("ActionWebStrike", 1e12f);   // no integer holds it: unbound
  twl_control_set_number("ActionTarget", -1e12f);
  make();
  EXPECT_EQ(device->action_bindings[action_web_strike], 0);
  EXPECT_EQ(device->action_bindings[action_target], 0);
  play();
  dinput8_control_reset_input();
  // Everything is held down, so a bad code that resolved to some key or button would show up as
  // non-zero.
  for (unsigned k = 0; k < 256; ++k) dinput8_control_set_key(k, true);
  for (unsigned b = 0; b < 8; ++b) dinput8_control_mouse_button(b, true);
  device->poll();
  EXPECT_EQ(value(4), 0.0f);   // left and right
  EXPECT_EQ(value(5), 0.0f);   // forward
  EXPECT_EQ(value(12), 0.0f);  // jump
  EXPECT_EQ(value(13), 0.0f);  // shoot
  EXPECT_EQ(value(15), 0.0f);  // attack
  EXPECT_EQ(value(16), 0.0f);  // web strike
  EXPECT_EQ(value(18), 0.0f);  // target
  EXPECT_EQ(value(6), 1.0f);   // suit on the mouse button
  EXPECT_EQ(value(19), 1.0f);  // swing on space
  // Follows the reference: swing is bound to space, and space is down.
  EXPECT_EQ(device->code_value(keyjoy_code::action | action_swing), 1.0f);
  EXPECT_EQ(device->code_value(keyjoy_code::action | 200), 0.0f);
  EXPECT_EQ(device->code_value(keyjoy_code::mouse | 19), 1.0f);
  EXPECT_EQ(device->code_value(keyjoy_code::mouse | 20), 0.0f);
}

// Control 12 is held across a mode change but comes from different keys, jump in play and space in
// the menus. If the old values were kept, the change would be 1 - 1 = 0 and the menu would miss
// the press.
TEST_F(KeyjoyDevice, ANewModeStartsFromNothingHeld) {
  bind_every_action();
  make();
  play();
  poll_with({static_cast<unsigned>(key_of(action_jump)), DIK_SPACE});
  EXPECT_EQ(device->get_delta(0, 12), 1.0f);
  poll_with({static_cast<unsigned>(key_of(action_jump)), DIK_SPACE});
  EXPECT_EQ(device->get_delta(0, 12), 0.0f);
  EXPECT_EQ(device->get_previous_value(0, 12), 1.0f);
  ui_keys().front_end_running = true;  // space is A in the menus: a fresh press
  poll_with({static_cast<unsigned>(key_of(action_jump)), DIK_SPACE});
  EXPECT_EQ(device->mode, 0u);
  EXPECT_EQ(device->get_previous_value(0, 12), 0.0f);
  EXPECT_EQ(device->get_delta(0, 12), 1.0f);
  // The control number indexes the stored values, so numbers past the end must be caught and read
  // as 0.
  EXPECT_EQ(device->get_value(0, 25), 0.0f);  // no control past 24
  EXPECT_EQ(device->get_delta(0, 1000), 0.0f);
}

TEST_F(KeyjoyDevice, LostInputIsTakenBackOrReadsAllUp) {
  bind(action_jump, keyjoy_code::key | DIK_SPACE);
  make();
  play();
  // Set directly instead of through poll_with, since the key has to stay down over three polls
  // while the access to the keyboard changes.
  dinput8_control_set_key(DIK_SPACE, true);
  dinput8_control_lose_input(true);
  device->poll();  // lost, acquired again, read
  EXPECT_EQ(value(12), 1.0f);
  // Foreground access cannot be acquired for an inactive window. The device then clears its stored
  // state; otherwise the space bar would read as held until the window came back.
  user_control_activate(false, window);
  device->poll();  // cannot be taken back while the window is inactive
  EXPECT_EQ(value(12), 0.0f);
  EXPECT_EQ(device->keyboard_state[DIK_SPACE], 0);
  user_control_activate(true, window);
  device->poll();
  EXPECT_EQ(value(12), 1.0f);
}

TEST_F(KeyjoyDevice, WithoutDirectInputEveryControlReadsZero) {
  // SetUp already made a working manager, so it is replaced. The failure must be arranged before
  // the new one is built, because direct_input is created in its constructor.
  delete g_dinput_mgr;
  g_dinput_mgr = nullptr;
  dinput8_control_fail_create(DIERR_GENERIC);
  g_dinput_mgr = new dinput_mgr();
  EXPECT_EQ(g_dinput_mgr->direct_input, nullptr);
  bind_every_action();
  make();
  EXPECT_EQ(device->keyboard, nullptr);
  EXPECT_EQ(device->mouse, nullptr);
  play();
  game().tick_seconds = 0.02f;
  dinput8_control_mouse_move(50, 50);
  poll_with({static_cast<unsigned>(key_of(action_jump)), DIK_ESCAPE});
  expect_only({}, "no DirectInput");
  // The name starts as "x" so that an empty result proves the call wrote to it.
  mString name("x");
  device->get_control_name(name, action_jump);
  EXPECT_STREQ(name.c_str(), "");
}

TEST_F(KeyjoyDevice, ControlNamesAndPromptTokens) {
  bind(action_jump, keyjoy_code::key | DIK_SPACE);
  bind(action_suit, keyjoy_code::mouse | 13);
  make();
  mString name;
  device->get_control_name(name, action_jump);
  EXPECT_STREQ(name.c_str(), "Space");
  device->get_control_name(name, action_suit);
  EXPECT_STREQ(name.c_str(), "Right Button");
  // The name still holds the previous result, so an empty string shows that an unbound action
  // clears it. The numbers 19 and -1 lie just outside the valid actions 0 to 18 and must do the
  // same.
  device->get_control_name(name, action_shoot);  // unbound
  EXPECT_STREQ(name.c_str(), "");
  device->get_control_name(name, 19);
  EXPECT_STREQ(name.c_str(), "");
  device->get_control_name(name, -1);
  EXPECT_STREQ(name.c_str(), "");

  // Several tokens may share one binding, as ~forward and ~yoyo do. A match needs the leading
  // tilde and the exact lower case; otherwise the result is -1.
  const struct {
    const char* token;
    int binding;
  } tokens[] = {{"~forward", 2},      {"~yoyo", 2},          {"~l3d", 4},        {"~r1", 5},
                {"~attackmod", 5},    {"~sprint", 6},        {"~modifier", 7},   {"~r2", 8},
                {"~jump", 9},         {"~interactweb", 10},  {"~light_attack", 11}, {"~heavy_attack", 12},
                {"~select", 13},      {"~left", 14},         {"~right", 15},     {"~back", 16},
                {"~up", 17},          {"~r3d", 18},          {"~l3", 12345},     {"~r3", 12131415},
                {"~start", 57407},    {"~nothing", -1},      {"jump", -1},       {"~JUMP", -1}};
  for (const auto& t : tokens) EXPECT_EQ(device->find_prompt_binding(mString(t.token)), t.binding) << t.token;
}

// The keyboard device reports no rumble of its own, yet it passes requests on to XInput pad 0. The
// strength 0.5 × 65535 = 32767.5 is cut to 32767, and stopping sends a second message with 0.
TEST_F(KeyjoyDevice, RumbleGoesToPadZero) {
  xinput_control_set_connected(0, true);
  make();
  device->set_rumble(0.5f);
  device->stop_rumble();
  std::vector<XINPUT_VIBRATION> sent = xinput_control_vibrations(0);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].wLeftMotorSpeed, 0);
  EXPECT_EQ(sent[0].wRightMotorSpeed, 32767);
  EXPECT_EQ(sent[1].wRightMotorSpeed, 0);
}

}  // namespace
