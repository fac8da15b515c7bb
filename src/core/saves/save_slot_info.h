// What the storage knows of one save slot: when its file was last written,
// whether it holds a save, and the names the game shows for it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/saves/calendar_time.h"

// A text owned by its holder: one pointer word, copied on copy; null reads "".
template <class Char>
class owned_text {
 public:
  owned_text() = default;
  owned_text(const owned_text& other) { assign(other.text_); }
  owned_text(owned_text&& other) noexcept : text_(other.text_) { other.text_ = nullptr; }
  owned_text& operator=(const owned_text& other);
  owned_text& operator=(owned_text&& other) noexcept;
  ~owned_text() { release(); }

  // Copies `text` (null gives the empty text).
  void assign(const Char* text);
  const Char* c_str() const;
  bool empty() const { return text_ == nullptr || text_[0] == 0; }

 private:
  void release();
  Char* text_ = nullptr;
};

extern template class owned_text<char>;
extern template class owned_text<char16_t>;

// Slot states. The storage sets 0, 1 and 2; 3 comes from the save writer's
// side (a slot that cannot be saved to) and reads as empty here.
enum save_slot_state : uint32_t {
  save_slot_empty = 0,
  save_slot_used = 1,
  // A file is there but is not a save this game can load (its length word
  // does not match its size).
  save_slot_corrupt = 2,
  save_slot_unwritable = 3,
};

struct save_slot_info {
  calendar_time time_stamp;
  uint32_t state = save_slot_empty;
  owned_text<char> name;
  // Cleared by the save writer before each save.
  uint8_t spare[8] = {};
  owned_text<char16_t> display_name;
};
static_assert(sizeof(owned_text<char>) == 4 && sizeof(owned_text<char16_t>) == 4, "a text is one pointer word");
static_assert(sizeof(save_slot_info) == 56, "save_slot_info is 56 bytes");
static_assert(offsetof(save_slot_info, state) == 36, "state follows the time stamp");
static_assert(offsetof(save_slot_info, name) == 40, "name follows the state");
static_assert(offsetof(save_slot_info, spare) == 44, "eight spare bytes follow the name");
static_assert(offsetof(save_slot_info, display_name) == 52, "display name is the last word");
