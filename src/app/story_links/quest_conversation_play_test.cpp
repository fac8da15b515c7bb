#include "app/story_links/quest_conversation_play.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/dialogs/conversation_menu.h"
#include "world/missions/quests/quest_conversation.h"

namespace {

using menu = conversation_menu_system;
using item = quest_conversation_item;

item make(const char* label, const char* line, int32_t kind = 0, int32_t action = 0, const char* quest = "",
          const char* event = "") {
  item i;
  i.label = label;
  i.line = line;
  i.kind = kind;
  i.action = action;
  i.quest = quest;
  i.event = event;
  return i;
}

// Every block of a quest conversation lands where the menu walks it: the
// introduction and the greeting at the root, each quest's block under the
// greeting behind the condition of its state, its lines one under the
// other, accept and decline side by side, the goodbyes last; an entry's
// item is no line, its entry a condition of the record.
TEST(QuestConversationPlay, EachBlockHangsUnderTheGreetingBehindItsQuestsState) {
  quest_conversation c;
  c.source_id = 7;
  c.extra_lines = {{3, "q_a"}};
  c.items = {
      make("Introduction", "Who are you?", item::kind_introduction),
      make("#410", "You did it.", item::kind_turn_in, 0, "q_done"),
      make("#410", "Here is your pay.", 0, item::action_turn_in, "", "q_done"),
      make("", "", quest_conversation_play::entry_item_kind),
      make("Greeting", "Hello."),
      make("Title A", "Help me?", item::kind_offer, 0, "q_a"),
      make("#410", "Please?"),
      make("#935", "Yes.", 0, item::action_accept, "", "q_a"),
      make("#936", "No.", 0, item::action_decline),
      make("Title B - #3435", "Still waiting.", item::kind_reminder, 0, "q_b"),
      make("#3057", "Bye.", 0, item::action_hero_goodbye),
      make("#3057", "Take care.", 0, item::action_end),
  };
  quest_conversation_play play(c);
  const conversation& r = play.record;
  EXPECT_EQ(r.owner, 7u);
  ASSERT_EQ(r.entries.count, 1u);
  EXPECT_EQ(r.entries.data[0]->condition_kind, 3u);
  EXPECT_STREQ(r.entries.data[0]->parameter.c_str(), "q_a");

  struct expected_line {
    const char* text;
    uint32_t level, type, condition;
    const char* parameter;
    const char* event;
  };
  const std::vector<expected_line> lines = {
      {"Who are you?", 0, menu::line_next, 7, "", ""},
      {"You did it.", 1, menu::line_plain, 5, "q_done", ""},
      {"Here is your pay.", 2, menu::line_turn_in_quest, 0, "", "q_done"},
      {"Hello.", 0, menu::line_plain, 0, "", ""},
      {"Help me?", 1, menu::line_plain, 3, "q_a", ""},
      {"Please?", 2, menu::line_plain, 0, "", ""},
      {"Yes.", 3, menu::line_accept_quest, 0, "", "q_a"},
      {"No.", 3, menu::line_back, 0, "", ""},
      {"Still waiting.", 1, menu::line_plain, 4, "q_b", ""},
      {"Bye.", 1, menu::line_plain, 0, "", ""},
      {"Take care.", 2, menu::line_end, 0, "", ""},
  };
  ASSERT_EQ(r.line_count(), lines.size());
  for (uint32_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i].text);
    const ConversationLine* l = r.line(static_cast<int32_t>(i));
    EXPECT_STREQ(l->text.c_str(), lines[i].text);
    EXPECT_EQ(l->level, lines[i].level);
    EXPECT_EQ(l->type, lines[i].type);
    EXPECT_EQ(l->condition_kind, lines[i].condition);
    EXPECT_STREQ(l->condition_parameter.c_str(), lines[i].parameter);
    EXPECT_STREQ(l->event_name.c_str(), lines[i].event);
  }
}

// An offer whose only ask line carries the accept is itself the accept.
TEST(QuestConversationPlay, AnAskLineThatAcceptsIsTheAccept) {
  quest_conversation c;
  c.items = {make("Greeting", "Hello."), make("Title", "Take this.", item::kind_offer, item::action_accept, "q", "q")};
  quest_conversation_play play(c);
  ASSERT_EQ(play.record.line_count(), 2u);
  EXPECT_EQ(play.record.line(1)->type, static_cast<uint32_t>(menu::line_accept_quest));
  EXPECT_EQ(play.record.line(1)->condition_kind, 3u);
  EXPECT_STREQ(play.record.line(1)->event_name.c_str(), "q");
}

}  // namespace
