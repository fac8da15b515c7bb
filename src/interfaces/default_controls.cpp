#include "interfaces/default_controls.h"

#include <cstdint>
#include <initializer_list>

#include "hwospc/input/input_mgr.h"

namespace {

struct default_control {
  int slot;
  uint32_t control_id;
};

const default_control default_controls[] = {
    {1, 12}, {3, 13},  {2, 15},  {4, 16},  {5, 20},  {6, 19},  {7, 9},   {8, 21},  {9, 18},  {10, 6},  {25, 5},
    {26, 4}, {27, 8},  {28, 7},  {29, 1},  {30, 0},  {31, 5},  {32, 4},  {33, 3},  {34, 2},  {11, 22}, {12, 23},
};

}  // namespace

void set_default_control_bindings() {
  if (g_input_mgr == nullptr) return;
  for (int device : {input_mgr::keyboard_device, input_mgr::pad_device}) {
    for (const default_control& d : default_controls) g_input_mgr->bind_control(d.slot, device, d.control_id);
  }
}

void set_default_control_analog() {
  if (g_input_mgr == nullptr) return;
  for (int slot = 0; slot <= 10; ++slot) g_input_mgr->set_control_analog(slot, false);
  for (int slot = 25; slot <= 34; ++slot) g_input_mgr->set_control_analog(slot, true);
  g_input_mgr->set_control_analog(11, false);
  g_input_mgr->set_control_analog(12, false);
}
