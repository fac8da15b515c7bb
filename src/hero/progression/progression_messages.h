#pragma once
// The progression messages ("global", resource type 65): an ordered list of
// messages, each with the condition under which the list moves past it, and
// the tracker that walks the list one message at a time while the dialog
// that shows them is free.

#include <cstddef>
#include <cstdint>

#include "hero/interface/hero_hud.h"
#include "hero/interface/hero_world.h"
#include "core/strings/mstring.h"
#include "resources/mash/mash_ptr_vector.h"

// One message: its name and its condition tree (null: none).
struct progression_message {
  mString name;
  uint32_t unread[3];
  void* condition;  // the condition tree where it lies (its type is the world's)

  void unmash(mash_info& info, void* owner, uint32_t section);
};
static_assert(sizeof(progression_message) == 28);
static_assert(offsetof(progression_message, condition) == 24);

// The list: word 0, then a pointer vector of plain records (each 4-aligned
// behind the slots, its name and condition right after it).
struct progression_messages {
  uint32_t name;  // 0 after loading
  uint32_t in_place_extent;
  uint32_t count;
  progression_message** data;
  uint32_t capacity;
  uint8_t owns_records;
  uint8_t condition_unread;  // a message's condition tree could not be read (refused)
  uint8_t pad[2];

  void unmash(mash_info& info, void* owner, uint32_t section);
  // Refuses a list with a condition tree that could not be read (no reader
  // installed, or the data ends inside it): the bytes behind it would be
  // taken as the next record.
  bool check_loaded(char* why, uint32_t why_size) const;
  // Word 0 cleared, each name and each tree's strings counted.
  void post_unmash();
  // With owned records, from the last to the first: its condition tree is
  // released; an in-place one releases its name in place, any other is
  // destroyed and freed; then the
  // pointer array unless it lies in the block. The list is left empty.
  void release_members();

  bool lies_in_place(const void* p) const;
};
static_assert(sizeof(progression_messages) == 24);
static_assert(offsetof(progression_messages, count) == 8);
static_assert(offsetof(progression_messages, owns_records) == 20);

inline constexpr uint32_t progression_messages_type = 65;

// What the tracker asks of the areas above the hero: whether the dialog is
// free (hero_hud) and the condition trees (hero_world).

// {the loaded list, index of the next message}.
struct progression_message_tracker {
  progression_messages* messages = nullptr;
  uint32_t next = 0;

  // The world's load: index 0 and the "global" list, when it is loaded.
  void load();
  // At most one step: with the list loaded, the dialog free and a message
  // left, past the next message when its condition holds (a message
  // without a condition always lets the list on).
  void advance();
};

// The process-wide tracker the world start-up makes.
extern progression_message_tracker* g_progression_message_tracker;
