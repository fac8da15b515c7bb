// The requests that the menus, the scripts and the session start post to
// the save flow, and the slot and storage questions of the save panel.
#include "app/game/game_data.h"
#include "core/debug/debug.h"
#include "core/saves/storage.h"

namespace {

// Taking the slot unsigned lets one comparison also turn away a negative number converted by the
// caller.
bool is_slot(uint32_t slot, const char* what) {
  if (slot < game_save_slot_count) return true;
  debug_printf("game_data: no save slot %u to %s (there are %u)\n", slot, what, game_save_slot_count);
  return false;
}

}  // namespace

// Restarts the flow at state 0, whatever it was doing. The slot that the flow acts on is set by
// the callers: requested_slot for a load, current_slot for a save.
void game_data::start_request(bool is_save, uint32_t slot, uint32_t op) {
  save_state& s = state;
  s.sign_in_state = 0;
  s.storage_state = 0;
  s.request_is_save = is_save;
  s.request_slot = slot;
  s.request_op = op;
  s.load_requested = !is_save;
  s.load_flag = !is_save;
  s.operation_pending = true;
  s.menu_request_active = true;
  request_pending = true;
}

void game_data::request_load(uint32_t slot) {
  if (!is_slot(slot, "load")) return;
  start_request(false, slot, save_request_plain);
  state.requested_slot = static_cast<int32_t>(slot);
}

void game_data::request_save(uint32_t slot) {
  if (!is_slot(slot, "save to")) return;
  start_request(true, slot, save_request_plain);
  state.menu_save = true;
  state.current_slot = slot;
}

void game_data::request_autosave(bool flag) {
  // One automatic save at a time; a second asks for nothing.
  if (state.request_op != save_request_plain) return;
  // An automatic save leaves current_slot alone, so the player's own slot is still the target of
  // the next plain save.
  start_request(true, 0, save_request_automatic);
  state.menu_save = false;
  state.frames_since_save = 0;
  state.autosave_request_flag = flag;
}

void game_data::request_timed_save(uint32_t time_stamp, uint32_t value, uint32_t slot) {
  if (!is_slot(slot, "save to")) return;
  start_request(true, slot, save_request_timed);
  state.menu_save = false;
  state.current_slot = slot;
  // The first argument is stored as a slot number for begin_storage_read and is not checked here:
  // 9 is accepted now and refused at the read.
  state.timed_slot = time_stamp;
  state.timed_value = value;
}

void game_data::end_request_when_done() {
  save_state& s = state;
  if (!s.menu_request_active) return;
  // Back at rest: no step of the sign-in and device flow to come, no save
  // being written and no storage operation whose outcome is still to be
  // handled.
  if (s.sign_in_state != sign_in_ready || s.busy || s.slot_check_pending || s.reset_requested) return;
  s.menu_request_active = false;
  // Going back to plain is what lets request_autosave accept another request.
  s.request_op = save_request_plain;
  request_pending = false;
}

// Clears slots whose save is gone but does not mark a slot as used; finding new saves takes a
// listing.
void game_data::refresh_slots() {
  services->refresh();
  soap::storage* storage = soap::storage::get();
  for (uint32_t slot = 0; slot < game_save_slot_count; ++slot) {
    if (storage->get_slot_info(0, slot) != nullptr && storage->is_slot_used(0, slot)) continue;
    state.slot_state[slot] = save_slot_empty;
    state.slot_records[slot].valid = 0;
  }
}

// A false answer also means the storage was checked before, so the enumeration is then asked for
// directly. The result is picked up by frame_advance without passing the sign-in steps if the flow
// is at rest.
void game_data::request_slot_scan() {
  if (!begin_storage_enumeration()) soap::storage::get()->request_enumerate(0);
  state.storage_state = 3;
  state.slot_check_pending = true;
}

// Shares storage_checked with begin_storage_read, so whichever comes first takes the one check and
// the other returns false.
bool game_data::begin_storage_enumeration() {
  soap::storage* storage = soap::storage::get();
  if (state.storage_checked || !storage->is_ready()) return false;
  state.storage_checked = true;
  state.storage_present = true;
  return storage->request_enumerate(0);
}

bool game_data::begin_storage_read() {
  soap::storage* storage = soap::storage::get();
  if (state.storage_checked || !storage->is_ready()) return false;
  // Marked before the slot is examined, so a bad slot number uses up the check as well.
  state.storage_checked = true;
  state.storage_present = true;
  const uint32_t slot = state.request_op == save_request_timed ? state.timed_slot : state.request_slot;
  if (!is_slot(slot, "read")) return false;
  return storage->request_load(0, slot);
}

int32_t game_data::get_slot_state(uint32_t slot) const {
  return slot < game_save_slot_count ? state.slot_state[slot] : 0;
}

// Returns a pointer into the state's own records, which a later listing rewrites in place. Copy
// what must outlast it.
const save_slot_record* game_data::get_slot(uint32_t slot) const {
  if (slot >= game_save_slot_count) return nullptr;
  const save_slot_record& record = state.slot_records[slot];
  if (record.valid == 0 || record.info.state == save_slot_empty) return nullptr;
  if (soap::storage::get()->get_slot_info(0, slot) == nullptr) return nullptr;
  return &record;
}
