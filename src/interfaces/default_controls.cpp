/*
 * Fills the input manager's control slots from a fixed table of slot and control id pairs, bound
 * once for each device asked for. A rebind strips the keyboard and pad bindings from the table's
 * slots before binding again, so bindings on other devices survive. The front end uses three of
 * the same pairs, which are cleared before a player's device is bound. Each public function does
 * nothing while there is no input manager.
 */
#include "interfaces/default_controls.h"

#include <cstdint>
#include <initializer_list>
#include <iterator>

#include "core/debug/debug.h"

#include "hwospc/input/input_mgr.h"

namespace {

struct default_control {
  int slot;
  uint32_t control_id;
};

// A control id may serve two slots, as 5 does for slots 25 and 31.
const default_control default_controls[] = {
    {1, 12}, {3, 13},  {2, 15},  {4, 16},  {5, 20},  {6, 19},  {7, 9},   {8, 21},  {9, 18},  {10, 6},  {25, 5},
    {26, 4}, {27, 8},  {28, 7},  {29, 1},  {30, 0},  {31, 5},  {32, 4},  {33, 3},  {34, 2},  {11, 22}, {12, 23},
};

const default_control front_end_controls[] = {{11, 22}, {1, 12}, {3, 13}};

bool pad_table_device(uint32_t device) {
  return device == input_mgr::keyboard_device || device == input_mgr::pad_device;
}

// Drops the slot's bindings on devices 0 and 1, keeping the others in order.
void drop_pad_table_devices(control_slot& s) {
  // The survivors are copied out first because clearing the slot drops them too.
  control_binding kept[64];
  uint32_t n = 0, dropped_beyond = 0;
  for (const control_binding& b : s) {
    if (pad_table_device(b.device)) continue;
    if (n < std::size(kept))
      kept[n++] = b;
    else
      ++dropped_beyond;
  }
  if (dropped_beyond != 0) debug_printf("input: %u bindings of a slot lost in a rebind\n", dropped_beyond);
  s.clear();
  for (uint32_t i = 0; i < n; ++i) s.append(kept[i]);
}

}  // namespace

void input_rebind_default_pad_controls() {
  if (g_input_mgr == nullptr) return;
  // Strips a slot once even if the table should list it again.
  bool done[input_mgr::slot_count] = {};
  for (const default_control& d : default_controls) {
    if (done[d.slot]) continue;
    done[d.slot] = true;
    drop_pad_table_devices(g_input_mgr->control_slots[d.slot]);
    g_input_mgr->write_slot_readings(d.slot);  // the slot changed behind the manager
  }
  set_default_control_bindings();
}

void input_bind_front_end_controls() {
  if (g_input_mgr == nullptr) return;
  g_input_mgr->set_control_analog(0, false);
  for (int device : {input_mgr::keyboard_device, input_mgr::pad_device}) {
    for (const default_control& d : front_end_controls) g_input_mgr->bind_control(d.slot, device, d.control_id);
  }
}

void input_clear_front_end_controls() {
  if (g_input_mgr == nullptr) return;
  for (const default_control& d : front_end_controls) g_input_mgr->clear_control(d.slot);
}

namespace {

void bind_default_table(int device) {
  for (const default_control& d : default_controls) g_input_mgr->bind_control(d.slot, device, d.control_id);
}

}  // namespace

void set_default_control_bindings() {
  if (g_input_mgr == nullptr) return;
  for (int device : {input_mgr::keyboard_device, input_mgr::pad_device}) bind_default_table(device);
}

void input_bind_player_controls(int device) {
  if (g_input_mgr == nullptr) return;
  // Must come first: slots 1, 3 and 11 are in both tables, so clearing afterwards would remove the
  // new bindings.
  input_clear_front_end_controls();
  bind_default_table(device);
}

void set_default_control_analog() {
  if (g_input_mgr == nullptr) return;
  // Slots 13 to 24 are not in the table and keep their setting.
  for (int slot = 0; slot <= 10; ++slot) g_input_mgr->set_control_analog(slot, false);
  for (int slot = 25; slot <= 34; ++slot) g_input_mgr->set_control_analog(slot, true);
  g_input_mgr->set_control_analog(11, false);
  g_input_mgr->set_control_analog(12, false);
}
