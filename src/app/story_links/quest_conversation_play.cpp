/*
 * Turns a quest conversation into a menu record in one pass over its items, tracking the open
 * block and the next free level. A line's place in the tree comes from its level and its order
 * alone, so items must arrive in play order. Unique pointers own the lines and entries, while the
 * record's vectors borrow the slot arrays beside them.
 */
#include "app/story_links/quest_conversation_play.h"

#include <string>

#include "ui/dialogs/conversation_menu.h"
#include "world/missions/quests/quest_conversation.h"

namespace {

using menu = conversation_menu_system;

// The menu's condition kinds that show a quest's block.
constexpr uint32_t while_available = 3;
constexpr uint32_t while_running = 4;
constexpr uint32_t while_awaiting_turn_in = 5;
constexpr uint32_t while_new_giver = 7;
// The giver (the record's owner) speaks at odd depths, from the first line.
constexpr uint32_t giver_first = 2;

template <class T>
void point_at(igo_record_vector<T>& v, std::vector<T*>& slots) {
  v.set_empty_owned();
  v.owns_elements = 0;  // the slots and their elements are this object's
  v.count = static_cast<uint32_t>(slots.size());
  v.capacity = v.count;
  // The vector borrows the slots' buffer, so adding a slot afterwards could leave data dangling.
  v.data = slots.empty() ? nullptr : slots.data();
}

}  // namespace

quest_conversation_play::quest_conversation_play(const quest_conversation& c) {
  record.name_hash = 0;
  record.owner = c.source_id;
  record.participants = conversation_word_vector{0, 0, nullptr, 0, 0, {0, 0, 0}};

  for (const quest_conversation::entry& e : c.extra_lines) {
    auto entry = std::make_unique<ConversationEntry>();
    entry->condition_kind = e.condition_kind;
    entry->parameter = mString(e.parameter.c_str());
    entry_slots_.push_back(entry.get());
    entries_.push_back(std::move(entry));
  }

  auto add = [this](const quest_conversation_item& item, uint32_t level, uint32_t type, uint32_t condition,
                    const std::string& parameter, const std::string& event) {
    auto line = std::make_unique<ConversationLine>();
    line->reply_label = mString(item.label.c_str());
    line->text = mString(item.line.c_str());
    line->event_name = mString(event.c_str());
    line->type = type;
    line->condition_kind = condition;
    line->condition_parameter = mString(parameter.c_str());
    line->level = level;
    line->speaker_rule = giver_first;
    line_slots_.push_back(line.get());
    lines_.push_back(std::move(line));
  };

  enum class block { none, turn_in, offer, reminder };
  block in = block::none;
  uint32_t level = 0;
  for (const quest_conversation_item& item : c.items) {
    // Skipped before the block tests, so an entry item between two lines neither closes a block
    // nor uses up a level.
    if (item.kind == entry_item_kind) continue;
    using I = quest_conversation_item;
    if (item.kind == I::kind_introduction) {
      add(item, 0, menu::line_next, while_new_giver, "", "");
    } else if (item.action == I::action_hero_goodbye) {
      in = block::none;
      add(item, 1, menu::line_plain, 0, "", "");
    } else if (item.action == I::action_end) {
      in = block::none;
      add(item, 2, menu::line_end, 0, "", item.event);
    } else if (item.kind == I::kind_turn_in) {
      in = item.action == I::action_turn_in ? block::none : block::turn_in;
      // A turn-in told in one line opens and closes its block at once. Otherwise the block stays
      // open until an item with the turn-in action, and a plain item before that joins the block
      // instead of becoming the greeting.
      add(item, 1, item.action == I::action_turn_in ? menu::line_turn_in_quest : menu::line_plain,
          while_awaiting_turn_in, item.quest, item.event);
      level = 2;
    } else if (item.kind == I::kind_offer) {
      in = block::offer;
      add(item, 1, item.action == I::action_accept ? menu::line_accept_quest : menu::line_plain, while_available,
          item.quest, item.event);
      level = 2;
    } else if (item.kind == I::kind_reminder) {
      in = block::reminder;
      // Only a block's first line carries the quest's condition; the lines nested below it pass 0.
      add(item, 1, menu::line_plain, while_running, item.quest, "");
      level = 2;
    } else if (in == block::none) {
      // The greeting: the root every block hangs under.
      add(item, 0, menu::line_plain, 0, "", "");
    } else if (in == block::turn_in) {
      const bool last = item.action == I::action_turn_in;
      // Each line goes one deeper than the last: after the opening line at 1, the next two get 2
      // and 3.
      add(item, level++, last ? menu::line_turn_in_quest : menu::line_plain, 0, "", item.event);
      if (last) in = block::none;
    } else if (in == block::offer && item.action == I::action_accept) {
      // The level stays put here so that the decline becomes a sibling: ask lines at 1 and 2 put
      // both answers at 3.
      add(item, level, menu::line_accept_quest, 0, "", item.event);
    } else if (in == block::offer && item.action == I::action_decline) {
      add(item, level, menu::line_back, 0, "", "");
    } else {
      // Further ask or reminder lines nest the same way.
      add(item, level++, menu::line_plain, 0, "", "");
    }
  }
  // Done last, since growing the slot vectors in the loops may move their buffers.
  point_at(record.entries, entry_slots_);
  point_at(record.lines, line_slots_);
}
