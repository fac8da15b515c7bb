/*
 * Supplies the answers a device gives unless it overrides them: connected, not a keyboard, nothing
 * to reset, no prompt binding, and the same value paused or not.
 */
#include "hwospc/input/devices/input_device.h"

bool input_device::set_acquired(bool acquired) { return acquired; }

input_device::~input_device() = default;

bool input_device::is_connected() { return true; }

void input_device::reset_state() {}

bool input_device::is_keyboard() { return false; }

int input_device::find_prompt_binding(mString token) { return 0; }

bool input_device::device_query(uint32_t argument) { return false; }

float input_device::get_value_while(bool, uint32_t handle, uint32_t control_id) { return get_value(handle, control_id); }
