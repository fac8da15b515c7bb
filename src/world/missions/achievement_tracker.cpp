/*
 * Tracks which achievement numbers have been awarded, reports awards to the online service and
 * packs the state into a byte record for saving. Numbers enter the map through register_all or a
 * save record, and award refuses any other. Script events and award_achievement both carry the
 * number as a float, convert it with the same range check and end in award. An event uses only a
 * tracker that already exists, while award_achievement creates one on demand. The state block may
 * fail to allocate, so its users test it for null.
 */
#include "world/missions/achievement_tracker.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <new>

#include "core/debug/debug.h"
#include "core/services/online.h"
#include "core/strings/string_hash.h"
#include "entity/events/event.h"
#include "entity/events/event_registry.h"
#include "resources/classes/mash_name_hash.h"
#include "script/events/brisc_library_parameter_event.h"
#include "script/events/brisc_parameter_event.h"

namespace {

constexpr uint32_t known[] = {
    64,  65,  66,  67,  68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78,  79,  80,  81,  82,  83,  84,  87,  88,
    89,  90,  91,  92,  93, 94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106, 110, 111, 112, 116};

static_assert(std::size(known) == achievement_known_count);

constexpr uint32_t award_event_name = mash_name_hash("AWARD_ACHIEVEMENT");

// Script events. A script raises "AWARD_ACHIEVEMENT" as a parameter event
// whose blob begins with the number; the event type has no class of its
// own, but one by its class name would carry the number where every game
// script event carries its parameters, right after the event part.
constexpr uint32_t award_event_class_hash = mash_name_hash("brisc_sle_AWARD_ACHIEVEMENT_t");
constexpr uint32_t script_event_parameter_offset = sizeof(brisc_library_parameter_event);

achievement_tracker* g_tracker = nullptr;

constexpr uint32_t record_header_bytes = 8;
// Four bytes of number and one of state. The 45 known achievements make a record of 8 + 5 * 45 =
// 233 bytes.
constexpr uint32_t record_entry_bytes = 5;

// Five-byte entries put many numbers at unaligned addresses, hence memcpy instead of a cast. Bytes
// stay in the machine's own order.
void put_u32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
uint32_t get_u32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

const uint32_t* achievement_known_numbers() { return known; }

achievement_tracker::achievement_tracker() : block_(new (std::nothrow) data_block{0, {}, 0}) {}

achievement_tracker::~achievement_tracker() {
  if (block_ == nullptr) return;
  if (block_->callback_id != 0) remove_event_callbacks(block_->callback_id, award_event_name, 0);
  delete block_;
  block_ = nullptr;
}

achievement_tracker* achievement_tracker::get() {
  if (g_tracker == nullptr) g_tracker = new (std::nothrow) achievement_tracker();
  return g_tracker;
}

achievement_tracker* achievement_tracker::existing() { return g_tracker; }

void achievement_tracker::destroy() {
  delete g_tracker;
  g_tracker = nullptr;
}

void achievement_tracker::register_all() {
  if (block_ == nullptr) return;
  // Tested apart from the registered mark, so a repeated call neither hooks the event twice nor
  // refills the map.
  if (block_->callback_id == 0)
    block_->callback_id = add_global_event_callback(award_event_name, &achievement_tracker::on_award_event, 0, false);
  if (block_->registered) return;
  // emplace leaves a number that is already present alone, so states read from a save record
  // beforehand survive.
  for (uint32_t n : known) block_->achievements.emplace(n, 0);
  block_->registered = 1;
}

bool achievement_tracker::award(uint32_t number) {
  if (block_ == nullptr) return false;
  auto it = block_->achievements.find(number);
  if (it == block_->achievements.end()) return false;
  // An unknown number has returned before this point. A number already marked is reported to the
  // service again.
  soap::online::get()->award_achievement(number);
  it->second = 1;
  return true;
}

bool achievement_tracker::is_awarded(uint32_t number) const {
  if (block_ == nullptr) return false;
  auto it = block_->achievements.find(number);
  return it != block_->achievements.end() && it->second != 0;
}

bool achievement_tracker::is_ready() const { return block_ != nullptr && block_->registered != 0; }

uint32_t achievement_tracker::saved_size() const {
  uint32_t n = block_ != nullptr ? static_cast<uint32_t>(block_->achievements.size()) : 0;
  return record_header_bytes + record_entry_bytes * n;
}

uint32_t achievement_tracker::write_save_record(uint8_t* buffer, uint32_t size) const {
  if (buffer == nullptr || size == 0 || block_ == nullptr) return 0;
  uint32_t needed = saved_size();
  if (size < needed) {
    debug_printf("achievement_tracker: save record needs %u bytes, %u given\n", needed, size);
    return 0;
  }
  // read_save_record skips this word, so loading a record leaves the running callback registration
  // as it is.
  put_u32(buffer, block_->callback_id);
  put_u32(buffer + 4, static_cast<uint32_t>(block_->achievements.size()));
  uint8_t* p = buffer + record_header_bytes;
  for (const auto& [number, awarded] : block_->achievements) {
    put_u32(p, number);
    p[4] = awarded;
    p += record_entry_bytes;
  }
  return needed;
}

bool achievement_tracker::is_save_record_sound(const uint8_t* buffer, uint32_t size) {
  if (buffer == nullptr || size < record_header_bytes) return false;
  // Dividing the space avoids multiplying an unchecked count, which could wrap in 32 bits. For 17
  // bytes, (17 - 8) / 5 allows one entry; the size test above keeps the subtraction from going
  // below zero.
  return get_u32(buffer + 4) <= (size - record_header_bytes) / record_entry_bytes;
}

bool achievement_tracker::read_save_record(const uint8_t* buffer, uint32_t size) {
  if (block_ == nullptr) return false;
  if (buffer == nullptr || size < record_header_bytes) {
    debug_printf("achievement_tracker: save record of %u bytes is too short\n", size);
    return false;
  }
  uint32_t n = get_u32(buffer + 4);
  if (n > (size - record_header_bytes) / record_entry_bytes) {
    debug_printf("achievement_tracker: save record holds %u bytes, not %u achievements\n", size, n);
    return false;
  }
  // Cleared only once the record has passed its checks, so a rejected one leaves the current
  // states untouched.
  block_->achievements.clear();
  const uint8_t* p = buffer + record_header_bytes;
  // Any non-zero state byte is stored as 1, and if a number appears twice the later entry wins.
  for (uint32_t i = 0; i < n; ++i, p += record_entry_bytes)
    block_->achievements[get_u32(p)] = p[4] != 0 ? 1 : 0;
  return true;
}

// Truncates toward zero: 64.9 gives 64 and -0.5 gives 0. The range test is negated so that NaN,
// which fails every comparison, is refused too; on refusal the output is not written.
bool achievement_number_from_float(float value, uint32_t* number) {
  // Only values that truncate into 0 .. 4294967295 have a whole number;
  // 4294967296.0f is the first float above that range.
  if (!(value > -1.0f && value < 4294967296.0f)) return false;
  *number = static_cast<uint32_t>(value);
  return true;
}

void achievement_tracker::on_award_event(event* e, uint32_t, uint32_t) {
  if (e == nullptr) return;
  float value;
  // The class decides where the float lies, so it is checked before any cast; other events are
  // ignored.
  if (e->is_a(brisc_parameter_event::mash_class_hash)) {
    const auto* by_script = static_cast<const brisc_parameter_event*>(e);
    // A blob too short for the number carries none.
    if (by_script->blob_size < sizeof(value)) return;
    std::memcpy(&value, by_script->blob, sizeof(value));
  } else if (e->is_a(award_event_class_hash)) {
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(e) + script_event_parameter_offset, sizeof(value));
  } else {
    return;
  }
  uint32_t number;
  if (!achievement_number_from_float(value, &number) || number == 0xFFFFFFFFu) return;
  if (achievement_tracker* t = existing()) t->award(number);
}

void award_achievement(float number) {
  uint32_t n;
  if (!achievement_number_from_float(number, &n)) return;
  if (achievement_tracker* t = achievement_tracker::get()) t->award(n);
}
