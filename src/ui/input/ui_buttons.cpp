#include "ui/input/ui_buttons.h"

#include "hwospc/input/devices/input_device.h"
#include "hwospc/input/input_frame.h"
#include "hwospc/input/input_mgr.h"
#include "ui/text/button_tokens.h"

namespace {

// What one button reads: the control slot, and for an axis the direction
// (-1 or +1; 0 for a plain control).
struct ui_button_source {
  int slot;
  int direction;
};

constexpr ui_button_source sources[ui_button_count] = {
    {12, 0}, {11, 0}, {29, -1}, {29, 1}, {30, -1}, {30, 1}, {1, 0},   {4, 0},   {2, 0},   {3, 0},   {8, 0},
    {5, 0},  {9, 0},  {6, 0},   {25, -1}, {25, 1}, {26, -1}, {26, 1}, {27, -1}, {27, 1}, {28, -1}, {28, 1},
};

// The menus read the keyboard and the pad; each reads as its own device so
// one device's push cannot cancel the other's.
constexpr int menu_devices[] = {input_mgr::keyboard_device, input_mgr::pad_device};

ui_button_reader g_reader = nullptr;

// Whether the button is down on a device; *device (may be null) receives
// the one it is down on.
bool read_input_manager(int index, int* device = nullptr) {
  // With the confirm swap on, confirm reads the cancel control and cancel
  // the confirm control, as the button tokens show them.
  if (ui_confirm_swap() && (index == ui_button_confirm || index == ui_button_cancel))
    index = index == ui_button_confirm ? ui_button_cancel : ui_button_confirm;
  const ui_button_source s = sources[index];
  if (s.direction == 0) return menu_control_pressed(s.slot, device);
  return menu_axis_direction(s.slot, device) == s.direction;
}

}  // namespace

bool menu_control_pressed(int slot, int* device) {
  for (int d : menu_devices) {
    if (input_frame_slot_value(slot, d, false) == 1.0f) {
      if (device != nullptr) *device = d;
      return true;
    }
  }
  return false;
}

int menu_axis_direction(int slot, int* device) {
  for (int d : menu_devices) {
    const float v = input_frame_slot_value(slot, d, true);
    const int direction = v > 0.5f ? 1 : (v < -0.5f ? -1 : 0);
    if (direction != 0) {
      if (device != nullptr) *device = d;
      return direction;
    }
  }
  return 0;
}

bool ui_input_flag = true;

bool ui_pad_button_changed() {
  if (g_input_mgr == nullptr) return false;
  input_device* pad = g_input_mgr->get_device(input_mgr::pad_device);
  input_device* player = pad != nullptr ? pad : g_input_mgr->get_device(input_mgr::keyboard_device);
  if (player == nullptr || player->is_keyboard()) return false;
  constexpr uint32_t control = 24;
  const bool flag = pad != nullptr && pad->get_value(pad->map_control(control), control) == 0.0f;
  const bool changed = flag != ui_input_flag;
  ui_input_flag = flag;
  return changed;
}

bool ui_button_read_devices(int index) {
  return index >= 0 && index < ui_button_count && read_input_manager(index);
}

int ui_button_device(int index) {
  int device = -1;
  if (index < 0 || index >= ui_button_count || !read_input_manager(index, &device)) return -1;
  return device;
}

bool ui_button_is_down(int index) {
  if (index < 0 || index >= ui_button_count) return false;
  return g_reader != nullptr ? g_reader(index) : read_input_manager(index);
}

bool ui_is_button_down(uint32_t code) {
  if (code == 0 || (code & (code - 1)) != 0 || (code & ~ui_button_all) != 0) return false;
  return ui_button_is_down(__builtin_ctz(code));
}

uint32_t ui_buttons_down() {
  uint32_t mask = 0;
  for (int i = 0; i < ui_button_count; ++i)
    if (ui_button_is_down(i)) mask |= ui_button_bit(i);
  return mask;
}

void ui_set_button_reader(ui_button_reader reader) { g_reader = reader; }
