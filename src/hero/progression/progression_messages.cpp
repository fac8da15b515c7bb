/*
 * Builds a message list inside its resource block, releases it again and steps a tracker through
 * it. Reading consumes one stream in order, so a record that fails ends the walk, and a flag set
 * on the list carries an unreadable condition tree to the later check. The extent measured at the
 * end of reading lets release tell block memory from heap memory.
 */
#include "hero/progression/progression_messages.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "core/base/stub_log.h"
#include "core/strings/string_hash.h"
#include "hero/progression/game_meter_base.h"
#include "resources/resource_key.h"
#include "resources/mash/mash_info.h"
#include "resources/mash/mash_memory.h"
#include "resources/packs/resource_context.h"

namespace {

progression_message_tracker tracker_instance;

}  // namespace

progression_message_tracker* g_progression_message_tracker = &tracker_instance;

// The name comes before the condition because the stream holds them in that order. The owner must
// be the list itself, as a failure is flagged on it through the cast.
void progression_message::unmash(mash_info& info, void* owner, uint32_t section) {
  name.unmash(info, owner, section);
  condition = nullptr;
  if (!hero_world().read_condition(info, owner, section, &condition)) {
    // Whatever the reader left here is dropped, so release never hands a half-read tree to
    // release_condition.
    condition = nullptr;
    static_cast<progression_messages*>(owner)->condition_unread = 1;
  }
}

void progression_messages::unmash(mash_info& info, void* owner, uint32_t section) {
  condition_unread = 0;
  count = info.read_prefix();
  data = nullptr;
  if (count != 0) {
    data = reinterpret_cast<progression_message**>(info.take_array(section, 4, count, sizeof(progression_message*)));
    if (data == nullptr) {
      count = 0;
    } else {
      std::memset(data, 0, count * sizeof(progression_message*));
      for (uint32_t i = 0; i < count; ++i) {
        auto* record = reinterpret_cast<progression_message*>(info.take(section, 4, sizeof(progression_message)));
        if (record == nullptr) {
          // No record was obtained, so the count excludes this slot.
          count = i;
          break;
        }
        data[i] = record;
        record->unmash(info, this, section);
        // The tree's bytes would be read as the next record.
        if (condition_unread != 0 || !info.ok()) {
          // The failed record stays counted: a bad tree at index 2 leaves a count of 3, and
          // check_loaded then reports message 2.
          count = i + 1;
          break;
        }
      }
    }
  }
  capacity = count;
  in_place_extent =
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.here(section)) - reinterpret_cast<uintptr_t>(this));
}

bool progression_messages::check_loaded(char* why, uint32_t why_size) const {
  if (condition_unread == 0) return true;
  std::snprintf(why, why_size, "progression message %u carries a condition tree that could not be read", count - 1);
  return false;
}

bool progression_messages::lies_in_place(const void* p) const { return mash_lies_in_place(this, in_place_extent, p); }

void progression_messages::post_unmash() {
  name = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (data[i] == nullptr) continue;
    // Names read in place are added to the live count here, balancing what release takes off.
    data[i]->name.count_instance();
    if (data[i]->condition != nullptr) hero_world().count_condition_strings(data[i]->condition);
  }
}

void progression_messages::release_members() {
  if (owns_records != 0 && data != nullptr) {
    while (count > 0) {
      progression_message* record = data[count - 1];
      if (record != nullptr) {
        if (record->condition != nullptr) hero_world().release_condition(record->condition);
        if (lies_in_place(record)) {
          record->name.finalize();
          record->condition = nullptr;
        } else {
          record->name.~mString();
          mash_heap_free(record);
        }
      }
      data[count - 1] = nullptr;
      --count;
    }
  }
  if (data != nullptr && !lies_in_place(data)) mash_heap_free(data);
  // Cleared only now, since lies_in_place needs the extent for the records and the array above.
  in_place_extent = 0;
  count = 0;
  data = nullptr;
  capacity = 0;
}

void progression_message_tracker::load() {
  assert(meter_thread_ok());
  next = 0;
  messages = static_cast<progression_messages*>(
      resource_find(resource_key(compute_string_hash("global"), progression_messages_type), nullptr, nullptr));
}

void progression_message_tracker::advance() {
  assert(meter_thread_ok());
  if (messages == nullptr || !hero_hud().dialog_free()) return;
  // After the last of three messages next rests at 3.
  if (next >= messages->count) return;
  const progression_message* message = messages->data[next];
  if (message == nullptr) return;
  // A failing condition leaves next alone, so the same message is asked about again on the
  // following call.
  if (message->condition == nullptr || hero_world().condition_holds(message->condition)) ++next;
}
