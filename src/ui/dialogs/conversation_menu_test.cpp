/*
 * Checks the conversation menu by running small conversation records through it and reading back
 * its fields, its child widgets and the hero events logged by the dialog test game. Records are
 * described as lists of lines, turned into data by conversation_writer and loaded by
 * loaded_record. The menu holds only a pointer to the loaded root, so the loops that reuse one
 * menu end the conversation before the row's record leaves scope. Global state (managers, pause
 * menu flag, menu type option, character table) is set up and put back around the tests. Drawing
 * is checked by a separate fixture that fills the reply list by hand.
 */
#include "ui/dialogs/conversation_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/options/development_option.h"
#include "entity/model/entity_names.h"
#include "fixtures/ui/conversation_writer.h"
#include "ui/dialogs/conversation_records.h"
#include "ui/dialogs/dialog_test_support.h"
#include "ui/front_end/nav_button_widget.h"
#include "ui/front_end_input.h"
#include "ui/dialogs/dialog_box.h"
#include "ui/root/ui_front_end.h"
#include "ui/root/ui_root_test_support.h"
#include "ui/hud/hud_test_support.h"
#include "ui/hud/hud_texts_test_support.h"
#include "ui/hud/ui_character_info_table.h"
#include "ui/scrapbook/igo_scrapbook.h"
#include "ui/text/scrollable_text.h"
#include "ui/widgets/menus/list_box.h"
#include "world/missions/mission_manager.h"
#include "world/missions/quests/quest_manager.h"

namespace {

// The members are constructed before SetUp and destroyed after TearDown, so the menu's constructor
// and destructor run with the saved managers in the globals, not with these. The menu is declared
// last and therefore goes first, while the kit record and the game scope still exist.
class ConversationMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_missions = g_mission_manager;
    saved_quests = g_quest_manager;
    g_mission_manager = &missions;
    g_quest_manager = &quests;
    // Midnight: the time-of-day condition (kind 2) holds at hour 0, which is why the kit's "By
    // day." line is among the offered replies in the tests that start it.
    missions.clock_seconds = 0;
  }
  void TearDown() override {
    g_mission_manager = saved_missions;
    g_quest_manager = saved_quests;
    // The scrapbook instance and the menu type option outlive the test. Putting them back here
    // rather than in the test bodies covers a test that stops early on a failed ASSERT.
    IGO3DScrapbook::instance().active = false;
    option_conversation_menu_type.value = 3;
  }
  // Appends a record without looking for one of the same name, so a test should give each quest
  // name once. The state goes in directly, with none of the quest manager's own transitions run.
  void set_quest(const char* name, uint32_t state) {
    quest_manager::quest_record q;
    q.name = name;
    q.progress = state;
    quests.quests.push_back(q);
  }
  // Returns the log itself, not a copy: events().clear() drops what was raised so far, and later
  // comparisons see only the events of the step under test.
  std::vector<uint32_t>& events() { return dialog_game::now().hero_events; }
  std::string row(int32_t i) const {
    IGO3DText* r = menu.replies->GetItem(i);
    // A missing row becomes a text that no label matches, so the comparison fails with a readable
    // message instead of dereferencing null.
    return r != nullptr ? r->GetText().c_str() : "<none>";
  }

  dialog_game_scope game;
  mission_manager missions;
  quest_manager quests;
  mission_manager* saved_missions = nullptr;
  quest_manager* saved_quests = nullptr;
  loaded_record<conversation> kit{conversation_writer(conversation_kit()), conversation_resource_type};
  conversation_menu_system menu;
};

// A root line of `type` with one plain reply under it.
conversation_desc_ui root_with_reply(uint32_t type, const char* event = "") {
  conversation_desc_ui c;
  conversation_line_desc root;
  root.label = "root";
  root.text = "root";
  root.type = type;
  root.event = event;
  conversation_line_desc reply;
  reply.label = "reply";
  reply.text = "reply";
  reply.level = 1;
  c.lines = {root, reply};
  return c;
}

// Calls EvaluateCondition with no record loaded: the result depends only on the kind, the quest's
// state, the clock and the once flag. A locked quest counts as not known for kind 1, and a failed
// one counts as available for kind 3. The rows for kinds 0 and 8 set the once flag and name an
// available quest, so only the kind can make them false.
TEST_F(ConversationMenu, EachConditionKind) {
  set_quest("q_locked", quest_manager::quest_locked);
  set_quest("q_available", quest_manager::quest_available);
  set_quest("q_failed", quest_manager::quest_failed);
  set_quest("q_active", quest_manager::quest_active);
  set_quest("q_done", quest_manager::quest_awaiting_turn_in);
  set_quest("q_turned_in", quest_manager::quest_completed);
  struct row {
    uint32_t kind;
    const char* quest;
    uint32_t hour;
    uint8_t once;
    bool expected;
  } cases[] = {
      {1, "q_unknown", 0, 0, false},  {1, "q_locked", 0, 0, false},   {1, "q_available", 0, 0, true},
      {2, "", 0, 0, true},            {2, "", 6, 0, false},           {2, "", 11, 0, false},
      {2, "", 12, 0, true},           {2, "", 23, 0, true},           {3, "q_available", 0, 0, true},
      {3, "q_failed", 0, 0, true},    {3, "q_active", 0, 0, false},   {4, "q_active", 0, 0, true},
      {5, "q_done", 0, 0, true},      {5, "q_active", 0, 0, false},   {6, "q_turned_in", 0, 0, true},
      {6, "q_unknown", 0, 0, false},  {7, "", 0, 1, true},            {7, "", 0, 0, false},
      {0, "q_available", 0, 1, false}, {8, "q_available", 0, 1, false},
  };
  for (const row& r : cases) {
    // The clock counts seconds, so hour 11 is 39600 and still false, while hour 12 is 43200 and
    // true.
    missions.clock_seconds = r.hour * 3600;
    menu.once_flag = r.once;
    EXPECT_EQ(menu.EvaluateCondition(r.kind, r.quest), r.expected) << r.kind << " " << r.quest << " " << r.hour;
  }
}

TEST_F(ConversationMenu, TheRootIsALineOfLevelMinusOneBeforeTheArray) {
  // Setting the record directly skips StartConversation: no event is raised and no controls are
  // taken, and only the tree functions are at work.
  menu.record = kit.root;
  EXPECT_EQ(menu.CountOfferedReplies(-1), 1) << "the one line of level 0";
  EXPECT_EQ(menu.FindOfferedReply(-1, 0), 0);
  EXPECT_EQ(menu.FindOfferedReply(-1, 1), -1);
  conversation_desc_ui d = root_with_reply(3);
  d.lines.push_back(d.lines[0]);  // a second line of level 0 after the reply
  loaded_record<conversation> rec(conversation_writer(d), conversation_resource_type);
  menu.record = rec.root;
  EXPECT_EQ(menu.CountOfferedReplies(-1), 2);
  EXPECT_EQ(menu.FindOfferedReply(-1, 1), 2);
  EXPECT_EQ(menu.FindNextSibling(0), 2);
  // The fixture's menu outlives the local record, so the pointer is cleared before the record
  // goes.
  menu.record = nullptr;
}

TEST_F(ConversationMenu, StartShowsTheFirstLineAndItsOfferedReplies) {
  menu.StartConversation(kit.root, false, true);
  EXPECT_TRUE(menu.IsActive());
  EXPECT_TRUE(menu.IsVisible());
  EXPECT_EQ(dialog_game::now().controls_off, 1);
  EXPECT_EQ(events(), std::vector<uint32_t>{event_id::CONVERSATION_BEGIN});
  EXPECT_EQ(menu.depth, 1);
  EXPECT_EQ(menu.CurrentLine(), 0);
  // At midnight with no quests known: the day line, the once-only line, the
  // choice and the way back.
  ASSERT_EQ(menu.CountOfferedReplies(0), 4);
  EXPECT_EQ(row(0), "- By day.");
  EXPECT_EQ(row(1), "  Once only.");
  EXPECT_EQ(row(2), "  Red or black?");
  EXPECT_EQ(row(3), "  Back.");
  // The delay is only stored by the start. Handlers called directly, such as OnConfirm in the
  // tests below, act at once without waiting for it.
  EXPECT_FLOAT_EQ(menu.input_delay, 0.5f);
}

TEST_F(ConversationMenu, SelectionMarkersNeverStack) {
  menu.StartConversation(kit.root, false, true);
  // Selects row 1 again after leaving it and then once more while it is already selected, the two
  // cases in which a marker could be added on top of an old one. Reply 3 is the fourth of four and
  // lies past the three visible rows.
  for (int32_t n : {1, 0, 1, 1, 3}) menu.SelectReply(n);
  EXPECT_EQ(row(0), "  By day.");
  EXPECT_EQ(row(1), "  Once only.");
  EXPECT_EQ(row(3), "- Back.");
  EXPECT_EQ(menu.replies->GetSelected(), 3);
  menu.OnNext();
  EXPECT_EQ(menu.selected_reply, 3) << "next on the last reply does nothing";
  menu.SelectReply(0);
  menu.OnPrevious();
  EXPECT_EQ(menu.selected_reply, 0);
}

TEST_F(ConversationMenu, StartingAgainOrAnotherConversation) {
  menu.StartConversation(kit.root, false, true);
  // Takes the depth to 2, so that a restart by the second call would show as a depth of 1.
  menu.PushLine(2);
  menu.StartConversation(kit.root, false, true);
  EXPECT_EQ(menu.depth, 2) << "the running conversation goes on";
  EXPECT_EQ(events().size(), 1u);

  loaded_record<conversation> other(conversation_writer(root_with_reply(3)), conversation_resource_type);
  menu.StartConversation(other.root, true, false);
  EXPECT_EQ(menu.record, other.root);
  EXPECT_EQ(events(), (std::vector<uint32_t>{event_id::CONVERSATION_BEGIN, event_id::CONVERSATION_BEGIN}))
      << "the first ends without an event";
  // Still one hold on the controls: switching conversations does not add a second one, which a
  // single end could not release.
  EXPECT_EQ(dialog_game::now().controls_off, 1);
  menu.OnCancel();
  EXPECT_TRUE(menu.IsActive()) << "a scripted conversation cannot be cancelled";
}

// Runs with the default menu type 3, so the root's own type acts and not its reply's. Types 5 and
// 7 raise the line's named event before the closing event. Type 10 takes its event from the name,
// while 11 and 13 raise a fixed one although the name is empty.
TEST_F(ConversationMenu, ConfirmActsOnTheLineType) {
  struct row {
    uint32_t type;
    const char* event;
    bool active_after;
    int32_t depth_after;
    std::vector<uint32_t> raised;
  } cases[] = {
      {3, "", true, 2, {}},
      {5, "red", false, 1, {event_id::CONVERSATION_EVENT_RED, event_id::CONVERSATION_END}},
      {7, "black", false, 1, {event_id::CONVERSATION_EVENT_BLACK, event_id::CONVERSATION_CANCEL}},
      {6, "", true, 1, {}},  // no next line of its level: the conversation restarts
      {9, "", true, 1, {}},  // the choice dialog decides
      {10, "two", true, 2, {event_id::CONVERSATION_EVENT_2}},
      {11, "", true, 2, {event_id::CONVERSATION_EVENT_1}},
      {13, "", true, 2, {event_id::CONVERSATION_EVENT_3}},
  };
  for (const row& r : cases) {
    loaded_record<conversation> rec(conversation_writer(root_with_reply(r.type, r.event)), conversation_resource_type);
    conversation_menu_system m;
    m.StartConversation(rec.root, false, true);
    // Drops the CONVERSATION_BEGIN of the start, leaving only what the confirm raises.
    events().clear();
    m.OnConfirm();
    EXPECT_EQ(m.active != 0, r.active_after) << r.type;
    EXPECT_EQ(m.depth, r.depth_after) << r.type;
    EXPECT_EQ(events(), r.raised) << r.type;
    // Rows whose conversation still runs would otherwise leave the hero's controls off for the
    // next row.
    m.EndConversationNow();
  }
}

TEST_F(ConversationMenu, ConfirmEntersARepliesAndComesBack) {
  menu.StartConversation(kit.root, false, true);
  menu.OnConfirm();  // "Hello there." is plain: enter "By day."
  // The selected reply is number 0, but the line entered is index 2: replies are counted among the
  // offered lines only, while the stack holds indices into the record.
  EXPECT_EQ(menu.CurrentLine(), 2);
  EXPECT_EQ(menu.branch_point, 0) << "the line offered more than one reply";
  events().clear();
  menu.OnConfirm();  // "By day." raises event 1 and, with no reply, restarts
  EXPECT_EQ(events(), std::vector<uint32_t>{event_id::CONVERSATION_EVENT_1});
  EXPECT_EQ(menu.depth, 1);
  EXPECT_EQ(menu.CurrentLine(), 0);
}

// PushLine alone sets no return point; confirming on a line with several replies does. Going back
// then pops two lines, the "back" line itself and the one before it. The stack 0, 8, 11 shrinks
// from depth 3 to 1; the later stack 0, 11 shrinks from 2 to 0, and an empty stack ends the
// conversation as a cancel.
TEST_F(ConversationMenu, BackWithoutBranchPointPopsTwoLines) {
  menu.StartConversation(kit.root, false, true);
  menu.PushLine(8);
  menu.PushLine(11);
  ASSERT_EQ(menu.branch_point, -1);
  menu.OnConfirm();
  EXPECT_EQ(menu.depth, 1);
  EXPECT_TRUE(menu.IsActive());
  menu.PushLine(11);
  menu.OnConfirm();
  EXPECT_FALSE(menu.IsActive()) << "popping past the first line ends the conversation";
  EXPECT_EQ(events().back(), event_id::CONVERSATION_CANCEL);
}

TEST_F(ConversationMenu, TheStackHolds32Lines) {
  menu.StartConversation(kit.root, false, true);
  for (int i = 0; i < 40; ++i) menu.PushLine(2);
  EXPECT_EQ(menu.depth, 32);
  const int32_t top = menu.CurrentLine();
  // A different line than the stacked ones, so overwriting the top entry would show in
  // CurrentLine.
  menu.PushLine(11);
  EXPECT_EQ(menu.depth, 32);
  EXPECT_EQ(menu.CurrentLine(), top) << "pushing at 32 stacked lines does nothing";
}

// The only line depends on a quest that is not in the manager, so the root offers nothing to push.
// The start looks for its first line before it raises CONVERSATION_BEGIN, hence the cancel comes
// first in the log, and anything that pairs the two events must expect this order. The cool-down
// is set as after an ordinary end.
TEST_F(ConversationMenu, ARecordWithoutAFirstLineCancelsBeforeItBegins) {
  conversation_desc_ui d;
  conversation_line_desc only;
  only.label = "never";
  only.condition_kind = 3;
  only.condition_parameter = "q_unknown";
  d.lines = {only};
  loaded_record<conversation> rec(conversation_writer(d), conversation_resource_type);
  menu.StartConversation(rec.root, false, true);
  EXPECT_EQ(events(), (std::vector<uint32_t>{event_id::CONVERSATION_CANCEL, event_id::CONVERSATION_BEGIN}));
  EXPECT_FALSE(menu.IsActive());
  EXPECT_FLOAT_EQ(menu.cool_down, 0.75f);
}

TEST_F(ConversationMenu, ControlsReturnThreeQuartersOfASecondAfterTheEnd) {
  menu.StartConversation(kit.root, false, true);
  menu.EndConversation(true);
  EXPECT_EQ(events().back(), event_id::CONVERSATION_END);
  // 0.5 and 0.25 add up to 0.75 exactly in binary floating point, so the second update reaches the
  // end of the cool-down without a rounding remainder.
  menu.Update(0.5f);
  EXPECT_EQ(dialog_game::now().controls_off, 1);
  menu.Update(0.25f);
  EXPECT_EQ(dialog_game::now().controls_off, 0);
  // Looks for a second release: an update after the cool-down has run out must leave the count at
  // 0.
  menu.Update(1.0f);
  EXPECT_EQ(dialog_game::now().controls_off, 0) << "released once";

  menu.StartConversation(kit.root, false, true);
  menu.EndConversationNow();
  EXPECT_EQ(dialog_game::now().controls_off, 0) << "at once";
}

// No conversation is started here: FireLineEvent needs neither a record nor an active menu, only
// the name.
TEST_F(ConversationMenu, LineEventsCompareTheirNamesExactly) {
  struct row {
    const char* name;
    std::vector<uint32_t> raised;
  } cases[] = {
      {"one", {event_id::CONVERSATION_EVENT_1}},     {"two", {event_id::CONVERSATION_EVENT_2}},
      {"three", {event_id::CONVERSATION_EVENT_3}},   {"red", {event_id::CONVERSATION_EVENT_RED}},
      {"black", {event_id::CONVERSATION_EVENT_BLACK}}, {"Red", {}}, {"RED", {}}, {"", {}}, {"four", {}},
  };
  for (const row& r : cases) {
    events().clear();
    menu.FireLineEvent(r.name);
    EXPECT_EQ(events(), r.raised) << r.name;
  }
}

TEST_F(ConversationMenu, ConditionsPastSixteenReadFalse) {
  conversation_desc_ui d = root_with_reply(3);
  // All 17 conditions are of kind 7 and hold once the flag is set. The false result for index 16
  // therefore comes from the limit of 16 stored results and not from the condition.
  for (int i = 0; i < 17; ++i) d.entries.push_back({7, ""});
  loaded_record<conversation> rec(conversation_writer(d), conversation_resource_type);
  menu.StartConversation(rec.root, false, true);  // the once flag is set
  EXPECT_TRUE(menu.ConditionResult(0));
  EXPECT_TRUE(menu.ConditionResult(15));
  EXPECT_FALSE(menu.ConditionResult(16));
}

TEST_F(ConversationMenu, InactiveWhileThePauseMenuIsOpen) {
  menu.StartConversation(kit.root, false, true);
  IGO3DScrapbook::instance().active = true;
  EXPECT_FALSE(menu.IsActive());
  // The conversation is suspended, not ended: the update leaves its stack alone, and IsActive
  // turns true again as soon as the flag falls, with no new start.
  menu.Update(1.0f);
  EXPECT_EQ(menu.depth, 1);
  IGO3DScrapbook::instance().active = false;
  EXPECT_TRUE(menu.IsActive());
}

// An update of zero seconds is enough, so neither the input delay of 0.5 s nor the reply under the
// line holds the end back when no voice is queued. The line's own event is raised before
// CONVERSATION_END.
TEST_F(ConversationMenu, TypeEightEndsByItself) {
  loaded_record<conversation> rec(conversation_writer(root_with_reply(8, "three")), conversation_resource_type);
  menu.StartConversation(rec.root, false, true);
  events().clear();
  menu.Update(0.0f);
  EXPECT_EQ(events(), (std::vector<uint32_t>{event_id::CONVERSATION_EVENT_3, event_id::CONVERSATION_END}));
  EXPECT_FALSE(menu.IsActive());
}

// The ninth event is dropped and the first eight keep their order, so the last slot (index 7)
// holds "vo_8". The marks are taken out of the shown text even when their event finds no room.
TEST_F(ConversationMenu, SpokenLinesQueueAtMostEightVoiceEvents) {
  conversation_desc_ui d = root_with_reply(3);
  d.lines[0].text = "Hi<vo_1><vo_2><vo_3><vo_4><vo_5><vo_6><vo_7><vo_8><vo_9>";
  loaded_record<conversation> rec(conversation_writer(d), conversation_resource_type);
  menu.StartConversation(rec.root, false, true);
  EXPECT_EQ(menu.voice_count, 8);
  EXPECT_STREQ(menu.voice_queue[7].c_str(), "vo_8");
  EXPECT_STREQ(menu.text->GetText().c_str(), "Hi");
}

TEST(ConversationMenuOption, MenuTypeIsADevelopmentOptionOfThreeByDefault) {
  // Compares addresses: the lookup by group and name must give the very object the menu reads, not
  // another one with the same value.
  EXPECT_EQ(find_development_option("Conversation", "menu_type"), &option_conversation_menu_type);
  EXPECT_EQ(option_conversation_menu_type.value, 3);
}

// The root is of type 5, which under menu type 3 would end the conversation on confirm. With type
// 0 the selected reply's type acts, so the plain reply is entered and the depth becomes 2.
TEST_F(ConversationMenu, LowerMenuTypesActOnTheSelectedReplyAndFollowLoneReplies) {
  option_conversation_menu_type.value = 0;
  loaded_record<conversation> rec(conversation_writer(root_with_reply(5)), conversation_resource_type);
  menu.StartConversation(rec.root, false, true);
  menu.Update(0.0f);
  EXPECT_EQ(menu.depth, 1) << "depth 1 is odd: the lone reply is not followed";
  menu.OnConfirm();
  EXPECT_TRUE(menu.IsActive()) << "the reply's type (3) acts, not the root's end";
  EXPECT_EQ(menu.depth, 2);
}

// A line per (level, type, label); the text is the label's.
conversation_desc_ui tree(std::initializer_list<std::tuple<uint32_t, uint32_t, const char*>> lines) {
  // The order of the list is the order in the record, and nesting follows from it: {0, a}, {1, b},
  // {1, c} makes b and c the replies of a. Conditions, speaker rule and event keep their defaults.
  conversation_desc_ui c;
  for (const auto& [level, type, label] : lines) {
    conversation_line_desc d;
    d.level = level;
    d.type = type;
    d.label = label;
    d.text = label;
    c.lines.push_back(d);
  }
  return c;
}

// The first of the two pops empties the stack and cancels; the second finds depth 0 and must
// neither raise another event nor make the depth negative.
TEST_F(ConversationMenu, BackAtDepthOneEndsAsOneCancelAndTheStackStopsAtZero) {
  loaded_record<conversation> rec(conversation_writer(tree({{0, 4, "back"}, {1, 3, "a"}})),
                                  conversation_resource_type);
  menu.StartConversation(rec.root, false, true);
  events().clear();
  menu.OnConfirm();  // no return point: two pops from depth 1
  EXPECT_EQ(menu.depth, 0);
  EXPECT_FALSE(menu.IsActive());
  EXPECT_EQ(events(), std::vector<uint32_t>{event_id::CONVERSATION_CANCEL}) << "one cancel, not two";
  menu.PopLine();
  EXPECT_EQ(menu.depth, 0) << "a pop at depth 0 stays there";
  EXPECT_EQ(menu.CurrentLine(), -1);
}

TEST_F(ConversationMenu, LineIndicesOutsideTheRecordAreRefused) {
  menu.StartConversation(kit.root, false, true);
  // The kit has 12 lines, 0 to 11, so 12 is the first index past its end. Index -1 stands for the
  // root in the tree functions but is not a line that can be stacked.
  for (int32_t bad : {-1, 12, 1000}) {
    menu.PushLine(bad);
    EXPECT_EQ(menu.depth, 1) << bad;
  }
  // A stack entry that names no line: nothing acts on it and nothing breaks.
  menu.line_stack[0] = 500;
  events().clear();
  menu.ShowLine();
  menu.OnConfirm();
  menu.Update(0.0f);
  menu.Draw();
  EXPECT_EQ(menu.depth, 1);
  EXPECT_TRUE(events().empty());
}

TEST_F(ConversationMenu, SixteenVariablesChooseAlternativesAndLaterOnesTakeTheFirst) {
  conversation_desc_ui d = root_with_reply(3);
  // Conditions 0..14 fail (an unknown quest is not complete), 15 holds (the
  // once flag is set by the start).
  for (int i = 0; i < 15; ++i) d.entries.push_back({5, "q_unknown"});
  d.entries.push_back({7, ""});
  // A variable of 0 takes the first alternative and 1 the second: variable 14 gives "a" and 15
  // gives "d". Indices 16 and 99 have no variable and take the first, "e" and "g", which makes
  // "adeg".
  d.lines[0].text = "{14:a|b}{15:c|d}{16:e|f}{99:g|h}";
  loaded_record<conversation> rec(conversation_writer(d), conversation_resource_type);
  menu.StartConversation(rec.root, false, true);
  EXPECT_EQ(menu.variables[15], 1);
  EXPECT_STREQ(menu.text->GetText().c_str(), "adeg");
}

TEST_F(ConversationMenu, ALongLineStopsAt1023CharactersAndWhatFollowsIsNotSpoken) {
  conversation_desc_ui d = root_with_reply(3);
  // The 1024 letters alone overrun the limit of 1023, so expansion stops before it reaches the
  // voice mark and the "#1". Neither takes effect: nothing is queued and the speaker number stays
  // 0.
  d.lines[0].text = std::string(1024, 'x') + "<vo_late>#1";
  loaded_record<conversation> rec(conversation_writer(d), conversation_resource_type);
  menu.StartConversation(rec.root, false, true);
  EXPECT_EQ(std::string(menu.text->GetText().c_str()), std::string(1023, 'x'));
  EXPECT_EQ(menu.voice_count, 0);
  EXPECT_EQ(menu.speech.hash_number, 0);
}

TEST_F(ConversationMenu, RepliesShowTheirLabelsAndGrowUpwardFromTheirLastRow) {
  struct row {
    int replies;
    float y;
  } cases[] = {{1, 150.0f}, {2, 136.0f}, {3, 122.0f}, {5, 122.0f}};
  for (const row& r : cases) {
    conversation_desc_ui d = tree({{0, 3, "hello"}});
    for (int i = 0; i < r.replies; ++i) {
      d.lines.push_back(d.lines[0]);
      d.lines.back().level = 1;
      // Label and text differ so that the check below can tell which of the two the reply rows
      // show.
      d.lines.back().label = "label " + std::to_string(i);
      d.lines.back().text = "text " + std::to_string(i);
    }
    loaded_record<conversation> rec(conversation_writer(d), conversation_resource_type);
    conversation_menu_system m;
    m.StartConversation(rec.root, false, true);
    EXPECT_EQ(m.reply_count, r.replies);
    EXPECT_FLOAT_EQ(m.replies->GetOffsetY(), r.y) << r.replies;
    EXPECT_STREQ(m.replies->GetItem(0)->GetText().c_str(), "- label 0");
    EXPECT_EQ(m.scroll_prompt->IsVisible(), r.replies > 1) << r.replies;
    m.EndConversationNow();
  }
}

// For type 1 the line's event field names the quest, and its state picks the item: awaiting
// turn-in gives text 410, merely active gives 935. Type 4 gives 936; the other types here give
// 410.
TEST_F(ConversationMenu, ALineWithoutRepliesOffersOneClosingItem) {
  hud_test::global_texts texts({{410, "Goodbye."}, {935, "Not now."}, {936, "Never mind."}});
  set_quest("q_ready", quest_manager::quest_awaiting_turn_in);
  set_quest("q_open", quest_manager::quest_active);
  struct row {
    uint32_t type;
    const char* quest;
    const char* item;
  } cases[] = {{1, "q_ready", "- Goodbye."}, {1, "q_open", "- Not now."}, {4, "", "- Never mind."},
               {3, "", "- Goodbye."},       {8, "", "- Goodbye."}};
  for (const row& r : cases) {
    conversation_desc_ui d = tree({{0, r.type, "alone"}});
    d.lines[0].event = r.quest;
    loaded_record<conversation> rec(conversation_writer(d), conversation_resource_type);
    conversation_menu_system m;
    m.StartConversation(rec.root, false, true);
    ASSERT_EQ(m.replies->GetCount(), 1u) << r.type << " " << r.quest;
    EXPECT_STREQ(m.replies->GetItem(0)->GetText().c_str(), r.item) << r.type << " " << r.quest;
    // The closing item is a row of the list but not a reply: reply_count stays 0 while the list
    // holds one entry, so the two must not be used for each other.
    EXPECT_EQ(m.reply_count, 0);
    EXPECT_FLOAT_EQ(m.replies->GetOffsetY(), 150.0f);
    m.EndConversationNow();
  }
}

// Adds a character table to the base fixture: one entry for the usual owner (3) and two for the
// participants (4 and 5). Their names, offsets and portrait numbers all differ, so a wrong choice
// of speaker shows in each of them.
class ConversationSpeaker : public ConversationMenu {
 protected:
  void SetUp() override {
    ConversationMenu::SetUp();
    saved_table = g_ui_character_info_table;
    g_ui_character_info_table = &table;
    add(3, "MAYOR", 0.25f, 0.5f, 2);
    add(4, "THUG", 0.75f, 0.0f, 5);
    add(5, "COP", 0.5f, 0.25f, 6);
  }
  void TearDown() override {
    g_ui_character_info_table = saved_table;
    ConversationMenu::TearDown();
  }
  void add(int32_t index, const char* display, float u, float v, uint32_t frame) {
    ui_character_info info;
    info.index = index;
    info.display_text = display;
    info.value_a = u;
    info.value_b = v;
    info.value_c = frame;
    // The table's key is unlike the index (character 3 is stored under 0x103), so a lookup that
    // took the record's character number for the key would find nothing.
    table.add(0x100u + static_cast<uint32_t>(index), info);
  }
  std::string name() const { return menu.name->GetText().c_str(); }

  ui_character_info_table table;
  ui_character_info_table* saved_table = nullptr;
};

TEST_F(ConversationSpeaker, TheRuleAndTheDepthChooseOwnerOrParticipant) {
  struct row {
    uint32_t rule;
    int depth;
    bool participant;
  } cases[] = {{0, 1, true}, {0, 2, false}, {2, 1, false}, {2, 2, true}, {3, 2, true}, {6, 1, false}, {7, 1, true}};
  // Both lines carry the same rule, so only the depth changes the answer between rows. Rule 0
  // gives the participant at depth 1 and the owner at depth 2; rule 2 gives the reverse. With no
  // hash mark in the text the first participant (4, "THUG") speaks.
  for (const row& r : cases) {
    conversation_desc_ui d = tree({{0, 3, "a"}, {1, 3, "b"}});
    d.owner = 3;
    d.participants = {4, 5};
    for (auto& l : d.lines) l.speaker_rule = r.rule;
    loaded_record<conversation> rec(conversation_writer(d), conversation_resource_type);
    menu.StartConversation(rec.root, false, true);
    if (r.depth == 2) menu.PushLine(1);
    EXPECT_EQ(menu.speaker_is_participant, r.participant ? 1 : 0) << r.rule << " " << r.depth;
    EXPECT_EQ(name(), r.participant ? "THUG" : "MAYOR") << r.rule << " " << r.depth;
    EXPECT_EQ(menu.speaker_portrait, r.participant ? 5 : 2);
    EXPECT_FLOAT_EQ(menu.portrait_offset[0], r.participant ? 0.75f : 0.25f);
    // The menu belongs to the fixture and meets a new record in the next row, so the conversation
    // ends here, before this row's record goes.
    menu.EndConversationNow();
  }
}

// The number after the mark is an index from 0 into the participants. With two of them "#7" is
// held to the last, index 1, and a text without a mark takes index 0. The mark itself is not
// shown.
TEST_F(ConversationSpeaker, TheHashMarkPicksTheParticipantWithinTheirCount) {
  struct row {
    const char* text;
    const char* speaker;
  } cases[] = {{"#0hi", "THUG"}, {"#1hi", "COP"}, {"#7hi", "COP"}, {"hi", "THUG"}};
  for (const row& r : cases) {
    conversation_desc_ui d = tree({{0, 3, "a"}});
    d.owner = 3;
    d.participants = {4, 5};
    d.lines[0].text = r.text;
    loaded_record<conversation> rec(conversation_writer(d), conversation_resource_type);
    menu.StartConversation(rec.root, false, true);
    EXPECT_EQ(name(), r.speaker) << r.text;
    EXPECT_STREQ(menu.text->GetText().c_str(), "hi");
    menu.EndConversationNow();
  }
}

TEST_F(ConversationSpeaker, UnknownCharactersAndNoTableHaveNoPortrait) {
  conversation_desc_ui d = tree({{0, 3, "a"}});
  d.lines[0].speaker_rule = 2;  // the owner at depth 1
  d.owner = 40;                 // no character of the table
  loaded_record<conversation> rec(conversation_writer(d), conversation_resource_type);
  menu.StartConversation(rec.root, false, true);
  EXPECT_EQ(name(), "NAME NOT FOUND");
  EXPECT_EQ(menu.speaker_portrait, -1);
  // Needed before the second start: starting the conversation that is already running just goes
  // on, and the line would not be shown again without the table.
  menu.EndConversationNow();
  g_ui_character_info_table = nullptr;
  menu.StartConversation(rec.root, false, true);
  EXPECT_EQ(menu.speaker_portrait, -1);
  EXPECT_FLOAT_EQ(menu.portrait_offset[0], 0.0f);
  EXPECT_FLOAT_EQ(menu.portrait_offset[1], 0.0f);
}

TEST_F(ConversationSpeaker, WithoutParticipantsTheLastSpeakerStays) {
  conversation_desc_ui d = tree({{0, 3, "a"}, {1, 3, "b"}});
  d.owner = 3;
  // Rule 0: depth 1 (odd) is a participant's, and there is none; depth 2 the
  // owner's.
  loaded_record<conversation> rec(conversation_writer(d), conversation_resource_type);
  menu.name->SetText(mString("EARLIER"));
  menu.StartConversation(rec.root, false, true);
  // The choice of side is recorded although there is no participant to name, so this field alone
  // does not prove that the name on screen belongs to that side.
  EXPECT_EQ(menu.speaker_is_participant, 1);
  EXPECT_EQ(name(), "EARLIER");
  menu.PushLine(1);
  EXPECT_EQ(name(), "MAYOR");
}

TEST_F(ConversationMenu, BackOnTheFirstLineItsWordsAreNotSaidAgain) {
  conversation_desc_ui d = tree({{0, 3, "Hello."}, {1, 4, "Bye."}, {1, 3, "More."}, {2, 4, "back"}});
  loaded_record<conversation> rec(conversation_writer(d), conversation_resource_type);
  menu.StartConversation(rec.root, false, true);
  EXPECT_STREQ(menu.text->GetText().c_str(), "Hello.");
  EXPECT_EQ(menu.opening_line_skipped, 0);
  menu.SelectReply(1);
  menu.OnConfirm();  // into "More.", the first line is the return point
  ASSERT_EQ(menu.CurrentLine(), 2);
  menu.OnConfirm();  // into "back"
  menu.OnConfirm();  // back to the return point
  ASSERT_EQ(menu.depth, 1);
  EXPECT_STREQ(menu.text->GetText().c_str(), "");
  EXPECT_EQ(menu.opening_line_skipped, 1);
}

TEST_F(ConversationMenu, ReleasingTheShownConversationClosesTheMenu) {
  loaded_record<conversation> other(conversation_writer(root_with_reply(3)), conversation_resource_type);
  menu.StartConversation(kit.root, false, true);
  events().clear();
  menu.ReleaseConversation(other.root, true);
  EXPECT_TRUE(menu.IsActive()) << "another conversation leaves the menu alone";
  EXPECT_EQ(menu.record, kit.root);
  menu.ReleaseConversation(kit.root, true);
  EXPECT_FALSE(menu.IsActive());
  EXPECT_EQ(menu.record, nullptr);
  EXPECT_FLOAT_EQ(menu.cool_down, 0.75f);
  // Starts again while the 0.75 s cool-down of the previous end has not run, which must not keep a
  // new conversation from opening.
  menu.StartConversation(kit.root, false, true);
  events().clear();
  menu.ReleaseConversation(kit.root, false);
  EXPECT_EQ(events(), std::vector<uint32_t>{event_id::CONVERSATION_CANCEL});
}

// Checks the state left by construction, before a conversation starts. The prompts stand 25 units
// apart; the scroll prompt is shown later, when a line offers more than one reply.
TEST_F(ConversationMenu, ThePromptsStandInARowAndOnlyTheScrollPromptStartsHidden) {
  struct row {
    IGO3DNavButtonWidget* prompt;
    float x;
    bool shown;
  } cases[] = {{menu.scroll_prompt, -60.0f, false}, {menu.confirm_prompt, -35.0f, true},
               {menu.cancel_prompt, -10.0f, true}};
  for (const row& r : cases) {
    ASSERT_NE(r.prompt, nullptr);
    float x = 0.0f, y = 0.0f;
    r.prompt->GetPosition2D(x, y);
    EXPECT_FLOAT_EQ(x, r.x);
    EXPECT_FLOAT_EQ(y, 27.3f);
    EXPECT_EQ(r.prompt->IsVisible(), r.shown) << r.x;
  }
}

// A red-or-black line opens a box of its own each time it shows, in place
// of the one the root held, and holds the hero no further: the
// conversation already holds him. The input layer's question is the
// root's menu's answer.
TEST_F(ConversationMenu, ARedOrBlackLineReplacesTheHeldChoiceBox) {
  ui_root_test::root_scope root;
  // The root's own menu is used and not the fixture's, because conversation_menu_active() asks the
  // root.
  conversation_menu_system& m = *root.ui->conversation_menu;
  auto* held = new dialog_box;
  held->Begin(true);
  held->serial = 77;  // marks the held box: a new one may take its address
  root.ui->choice_dialog = held;
  EXPECT_FALSE(conversation_menu_active());
  loaded_record<conversation> rec(conversation_writer(tree({{0, 9, "Red or black?"}, {1, 3, "Red."}, {1, 3, "Black."}})),
                                  conversation_resource_type);
  m.StartConversation(rec.root, false, true);
  EXPECT_TRUE(conversation_menu_active());
  auto* box = dynamic_cast<dialog_box*>(root.ui->choice_dialog);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->serial, 0u) << "a box of the UI's own";
  EXPECT_EQ(box->active, 1);
  EXPECT_EQ(box->froze_hero, 0);
  EXPECT_EQ(dialog_game::now().frozen, 0) << "the held box's freeze went with it";
  // Marks the current box in the same way as the held one. Serial 0 after the next ShowLine then
  // proves a new box, which comparing addresses could not.
  box->serial = 78;
  m.ShowLine();
  EXPECT_EQ(dynamic_cast<dialog_box*>(root.ui->choice_dialog)->serial, 0u) << "shown again: a new box";
  // The record is declared after the root and goes before it, so the root's menu has to let go of
  // the conversation first.
  m.EndConversationNow();
  EXPECT_FALSE(conversation_menu_active());
}

class ConversationMenuDraw : public hud_test::hud_fixture {
 protected:
  // The menu's models go while the world still stands.
  void TearDown() override {
    menu.reset();
    hud_fixture::TearDown();
  }
  // The members drawn, by name, with the menu showing `rows` replies with
  // `selected` chosen and portrait `portrait` speaking.
  std::vector<std::string> drawn_names(int32_t rows, int32_t selected, int32_t portrait) {
    menu->replies->Clear();
    for (int32_t i = 0; i < rows; ++i) menu->replies->AddTextBack(mString("  row"));
    menu->replies->SetSelected(selected);
    menu->speaker_portrait = portrait;
    std::vector<std::string> out;
    for (const hud_test::drawn_member& d : draw(*menu)) out.push_back(d.name);
    return out;
  }
  static bool has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  }

  // Made in the test, once the fixture's pack holds the layouts.
  std::unique_ptr<conversation_menu_system> menu;
};

TEST_F(ConversationMenuDraw, OnlyTheSpeakersPortraitAndTheArrowsTheSelectionAllows) {
  menu = std::make_unique<conversation_menu_system>();
  auto meshes = give_meshes(*menu, "ui_hud_conversation_model");
  menu->SetVisible(true);
  menu->active = 1;
  menu->portrait_offset[0] = 0.25f;
  menu->portrait_offset[1] = 0.75f;
  // Four members found, each with a valid index, shows that the names exist in the model. Their
  // absence from the drawn list further down then means that they were hidden, not that they were
  // never there.
  ASSERT_EQ(menu->hidden_members.size(), 4u);
  for (int32_t m : menu->hidden_members) EXPECT_GE(m, 0);

  // The middle of three rows is selected, so the selection can move both ways and both arrows are
  // drawn.
  const std::vector<std::string> middle = drawn_names(3, 1, 3);
  EXPECT_TRUE(has(middle, "ui_hud_convo_plate"));
  EXPECT_TRUE(has(middle, "ui_point_up"));
  EXPECT_TRUE(has(middle, "ui_point_down"));
  for (int n = 0; n < 7; ++n) EXPECT_EQ(has(middle, "ui_hud_convo_char_" + std::to_string(n)), n == 3) << n;
  for (const char* hidden : {"Ui_hud_convo_select_1", "Ui_hud_convo_select_2", "ui_hud_convo_select_1_alt",
                             "ui_hud_convo_select_2_alt"})
    EXPECT_FALSE(has(middle, hidden)) << hidden;
  const auto drawn = draw(*menu);
  const hud_test::drawn_member* portrait = find(drawn, "ui_hud_convo_char_3");
  ASSERT_NE(portrait, nullptr);
  EXPECT_FLOAT_EQ(portrait->value(mesh_param.texture_offset, 0), 0.25f);
  EXPECT_FLOAT_EQ(portrait->value(mesh_param.texture_offset, 1), 0.75f);

  // The up arrow needs a row above the selection and the down arrow one below it: row 0 of 3 gives
  // only down, row 2 of 3 only up, and a single row neither.
  struct row {
    int32_t rows, selected;
    bool up, down;
  } cases[] = {{3, 0, false, true}, {3, 2, true, false}, {1, 0, false, false}};
  for (const row& r : cases) {
    const std::vector<std::string> names = drawn_names(r.rows, r.selected, -1);
    EXPECT_EQ(has(names, "ui_point_up"), r.up) << r.rows << " " << r.selected;
    EXPECT_EQ(has(names, "ui_point_down"), r.down) << r.rows << " " << r.selected;
    for (int n = 0; n < 7; ++n) EXPECT_FALSE(has(names, "ui_hud_convo_char_" + std::to_string(n))) << "no speaker";
  }
}

}  // namespace
