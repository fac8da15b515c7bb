/*
 * Holds upgrade entries with their prices and states, plus a block of progression bytes that
 * passes through unread. Entries are addressed by list index: add_upgrade hands it out,
 * get_upgrade_id finds it from a name hash, and the cost and state calls take it. The progression
 * bytes and the entries are independent, so reading a block changes no entry's state.
 */
#include "world/peds/upgrade_manager.h"

#include <cstring>

#include "common/call_log.h"
#include "core/base/stub_log.h"

upgrade_manager* g_upgrade_manager = nullptr;

upgrade_manager::upgrade_manager() { platform::call_log_record("engine", "upgrade_manager::upgrade_manager"); }
upgrade_manager::~upgrade_manager() {
  platform::call_log_record("engine", "upgrade_manager::~upgrade_manager");
  for (upgrade_record* r : upgrades) delete r;
}

void upgrade_manager::frame(float dt) { frame_trace("upgrade_manager::frame", dt); }

void upgrade_manager::write_progression(uint8_t* out) const {
  // An empty vector may return a null data pointer, which memcpy must not be given even for zero
  // bytes. The caller provides room for progression_save_size() bytes.
  if (!saved_progression.empty()) std::memcpy(out, saved_progression.data(), saved_progression.size());
}

void upgrade_manager::read_progression(const uint8_t* in, uint32_t size) { saved_progression.assign(in, in + size); }

// ---- the upgrade entries ----

namespace {

// The state bookkeeping of one record: the newness follows the change from
// the previous state, not from the current one.
void set_record_state(upgrade_manager::upgrade_record* r, int32_t state) {
  const bool unlocked = r->previous_state == upgrade_manager::state_locked && state == upgrade_manager::state_available;
  if (r->previous_state != state) r->is_new = unlocked ? 1 : 0;
  // Covers a case the line above skips: with previous_state 0 and state 1, going back to 0 equals
  // previous_state, so only this line clears is_new.
  if (state != upgrade_manager::state_available && !unlocked) r->is_new = 0;
  r->previous_state = r->state;
  r->state = state;
}

}  // namespace

int32_t upgrade_manager::get_upgrade_id(uint32_t name_hash) const {
  for (size_t i = 0; i < upgrades.size(); ++i)
    if (upgrades[i] != nullptr && upgrades[i]->name == name_hash) return static_cast<int32_t>(i);
  return -1;
}

float upgrade_manager::get_upgrade_cost(int32_t index) const {
  if (index < 0 || index >= get_upgrade_count() || upgrades[index] == nullptr) return -1.0f;
  return upgrades[index]->cost;
}

bool upgrade_manager::set_upgrade_state(int32_t index, int32_t state) {
  if (index < 0 || index >= get_upgrade_count() || upgrades[index] == nullptr) return false;
  // Has to come before set_record_state, which overwrites the state being saved.
  saved_states[index] = upgrades[index]->state;
  set_record_state(upgrades[index], state);
  return true;
}

bool upgrade_manager::is_upgrade_purchased(int32_t index) const {
  if (index < 0 || index >= get_upgrade_count() || upgrades[index] == nullptr) return false;
  const int32_t s = upgrades[index]->state;
  return s == state_temporarily_purchased || s == state_purchased;
}

int32_t upgrade_manager::add_upgrade(const upgrade_record* record) {
  // The record is copied, so the caller keeps its own. Both vectors grow together, even for an
  // empty entry, so one index serves both.
  upgrades.push_back(record != nullptr ? new upgrade_record(*record) : nullptr);
  saved_states.push_back(0);
  return get_upgrade_count() - 1;
}
