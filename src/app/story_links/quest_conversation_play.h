#pragma once
// A quest conversation as the conversation menu plays it: the quest side's
// items (introduction, turn-ins, greeting, offers with their accept and
// decline, reminders and the two goodbyes, in play order) made into the
// menu's own record, a tree of lines under the greeting:
//
//   introduction (level 0, only while the giver is new; confirming moves on)
//   greeting (level 0)
//     each turn-in block, shown while its quest awaits its turn-in; its
//       lines one under the other, the last turning the quest in
//     each offer block, shown while its quest is available: its ask lines
//       one under the other, then the accept and the decline side by side
//     each reminder block, shown while its quest runs
//     the hero's goodbye, then the giver's, which ends the conversation
//
// The quest conversation's entries are the record's conditions. The record
// lives as long as this object and owns nothing of the quest side.

#include <cstdint>
#include <memory>
#include <vector>

#include "ui/dialogs/conversation_records.h"

struct quest_conversation;

class quest_conversation_play {
 public:
  // The kind the app gives an item made of a record entry: a condition,
  // never a line.
  static constexpr int32_t entry_item_kind = -1;

  explicit quest_conversation_play(const quest_conversation& c);
  ~quest_conversation_play() = default;
  quest_conversation_play(const quest_conversation_play&) = delete;
  quest_conversation_play& operator=(const quest_conversation_play&) = delete;

  conversation record{};

 private:
  std::vector<std::unique_ptr<ConversationLine>> lines_;
  std::vector<ConversationLine*> line_slots_;
  std::vector<std::unique_ptr<ConversationEntry>> entries_;
  std::vector<ConversationEntry*> entry_slots_;
};
