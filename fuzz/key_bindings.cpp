// Key bindings: the input is the porting library's configuration file (the
// numbers a user may have edited to anything), read by the library and then
// by the keyboard-and-mouse device, which names every binding and reads a
// few frames of keys and mouse taken from the input's bytes. Every control
// stays a number within its range.
#include <cmath>
#include <cstdint>

#include "fuzz_support.h"
#include "hwospc/input/input_test_support.h"
#include "hwospc/input/devices/keyjoy_device.h"
#include "win32/user/user_test_window.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  xinput_control_reset();
  dinput8_control_reset_input();
  twl_control_reset();
  user_control_reset();
  test_game::install();
  HWND window = platform::create_test_render_window(100, "fuzz");
  SetForegroundWindow(window);
  test_game::current().window = window;
  test_game::current().tick_seconds = 1.0f / 60;
  test_game::current().frame_seconds = 1.0f / 60;
  g_dinput_mgr = new dinput_mgr();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz_write_file("config.txt", data, size);
  twl_control_use_file(path);
  twl_control_keep_in_memory(true);
  {
    keyjoy_device device(0);
    for (int a = -1; a <= keyjoy_action_count; ++a) {
      mString name;
      device.get_control_name(name, a);
      if (name.length() >= 64) __builtin_trap();
    }
    for (int frame = 0; frame < 4; ++frame) {
      dinput8_control_reset_input();
      for (size_t i = frame; i < size && i < 64; i += 4) dinput8_control_set_key(data[i], true);
      const LONG dx = size > 1 ? static_cast<int8_t>(data[size - 1]) * 40 : 0;
      dinput8_control_mouse_move(dx, -dx, 0);
      device.poll();
      for (uint32_t c = 0; c < pad_controls::count + 3; ++c) {
        const float v = device.get_value(0, c);
        if (!std::isfinite(v) || std::fabs(v) > 2.0f) __builtin_trap();
      }
    }
  }
  twl_control_reset();
  return 0;
}
