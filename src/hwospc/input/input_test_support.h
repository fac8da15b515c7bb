#pragma once
// Shared by the input tests: game services and the frame's input record
// whose answers a test sets, a device whose values a test sets, and a fixture
// that starts each test from unplugged pads, released keys, an empty record
// and no managers.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "dinput8/dinput8_control.h"
#include "entity/model/services/game_state.h"
#include "hwospc/input/devices/dinput_mgr.h"
#include "hwospc/input/devices/input_device.h"
#include "hwospc/input/input_frame.h"
#include "hwospc/input/input_game_services.h"
#include "hwospc/input/input_mgr.h"
#include "twl/twl_control.h"
#include "win32/user/user_control.h"
#include "win32/windows.h"
#include "xinput/xinput_control.h"

struct test_game {
  bool game_exists = true;
  float frame_seconds = 0.0f;
  float tick_seconds = 0.0f;
  HWND window = nullptr;
  bool front_end_running = false;
  int refreshes = 0;
  int rebinds = 0;

  static test_game& current() {
    static test_game g;
    return g;
  }

  // Installs services that answer from current().
  static void install() {
    current() = test_game();
    static const input_game_services services = {
        .game_exists = [] { return current().game_exists; },
        .frame_seconds = [] { return current().frame_seconds; },
        .tick_seconds = [] { return current().tick_seconds; },
        .main_window = [] { return current().window; },
        .front_end_running = [] { return current().front_end_running; },
        .refresh_controller_widgets = [] { ++current().refreshes; },
        .set_default_control_bindings = [] { ++current().rebinds; },
    };
    input_game.install(services);
  }
};

// A device whose values, connection and index a test sets.
class fake_device : public input_device {
 public:
  explicit fake_device(uint32_t index, int* deletions = nullptr) : index(index), deletions(deletions) {}
  ~fake_device() override {
    if (deletions != nullptr) ++*deletions;
  }

  void get_control_name(mString& out, int) override { out = "fake"; }
  void get_device_name(mString& out) override { out = "fake"; }
  uint32_t get_index() override { return index; }
  int get_control_count() override { return 25; }
  uint32_t map_control(uint32_t control_id) override { return control_id == 99 ? unmappable : control_id + 100; }
  float get_value(uint32_t handle, uint32_t control_id) override { return value[control_id % 32]; }
  float get_previous_value(uint32_t handle, uint32_t control_id) override { return previous[control_id % 32]; }
  float get_delta(uint32_t handle, uint32_t control_id) override {
    return value[control_id % 32] - previous[control_id % 32];
  }
  void poll() override { polls_seen = ++poll_clock(); }
  bool is_connected() override { return connected; }
  void device_operation(uint32_t, uint32_t, uint32_t, uint32_t) override {}
  void set_rumble(float strength) override { rumbles.push_back(strength); }
  void stop_rumble() override {}
  bool has_rumble() override { return true; }

  static int& poll_clock() {
    static int clock = 0;
    return clock;
  }

  uint32_t index;
  int* deletions;
  float value[32] = {};
  float previous[32] = {};
  bool connected = true;
  int polls_seen = 0;  // the poll clock when last polled
  std::vector<float> rumbles;
};

class input_test : public ::testing::Test {
 protected:
  void SetUp() override {
    xinput_control_reset();
    dinput8_control_reset_input();
    dinput8_control_fail_create(S_OK);
    twl_control_reset();
    user_control_reset();
    test_game::install();
    // The game's pause flag is the record's, not paused until a test says.
    game_state_.emplace(game_state_record{});
    g_input_frame = input_frame_record{};
    input_devices_created = false;
    user_controls_swapped = false;
  }
  void TearDown() override {
    delete g_input_mgr;
    g_input_mgr = nullptr;
    delete g_dinput_mgr;
    g_dinput_mgr = nullptr;
    input_devices_created = false;
    user_controls_swapped = false;
    input_game.reset();
    game_state_.reset();
    g_input_frame = input_frame_record{};
    xinput_control_reset();
    dinput8_control_reset_input();
    twl_control_reset();
    user_control_reset();
  }

  test_game& game() { return test_game::current(); }
  std::optional<scoped_game_state> game_state_;
  // What the interface's screens do to the keyboard, as the frame's record
  // carries it.
  static input_ui_keys& ui_keys() { return g_input_frame.ui_keys; }

  // An input manager (published in g_input_mgr) whose device slots the test
  // fills itself: the devices of the first upkeep are removed.
  input_mgr& empty_manager() {
    g_input_mgr = new input_mgr();
    for (int i = 0; i < input_mgr::device_slot_count; ++i) {
      delete g_input_mgr->devices[i];
      g_input_mgr->devices[i] = nullptr;
    }
    return *g_input_mgr;
  }

  static void plug(DWORD pad, WORD buttons = 0) {
    xinput_control_set_connected(pad, true);
    XINPUT_GAMEPAD g{};
    g.wButtons = buttons;
    xinput_control_set_gamepad(pad, g);
  }
};
