/*
 * Answers the save-data calls of several interfaces with fixed results, and passes the restoring
 * and changing calls to stub_call. No interface pointer is dereferenced here.
 */
#include "interfaces/interface_save_data.h"

#include <string>

#include "core/base/stub_log.h"

uint32_t rpg_interface_save_size(generic_interface* rpg) { return 0; }

// Leaves the buffer untouched, in agreement with the size of 0 above.
void rpg_interface_write_save(generic_interface* rpg, uint8_t* out) {}

void rpg_interface_read_save(generic_interface* rpg, const uint8_t* in, uint32_t size) {
  stub_call("rpg_interface::read_save", std::to_string(size));
}

// On false neither output is written, so callers must test the result first.
bool damage_interface_hit_points(generic_interface* damage, float* hit_points, float* maximum) { return false; }

void damage_interface_set_hit_points(generic_interface* damage, float hit_points) {
  stub_call("damage_interface::set_hit_points", stub_arg(hit_points));
}

void combo_interface_saved_words(generic_interface* combo, uint32_t out[2]) { out[0] = out[1] = 0; }

void combo_interface_restore_words(generic_interface* combo, const uint32_t words[2]) {
  stub_call("combo_interface::restore_words");
}

void standing_interface_settle_now(generic_interface* standing) { stub_call("standing_interface::settle_now"); }
