/*
 * Each test loads a small pack of quest data, builds a real quest manager from it and drives that
 * manager's talk object by hand, standing in for the trigger sphere, the button and the menu. What
 * comes back is checked in three places: the conversation that was built, the progress of the
 * quests, and the log of calls that would have gone to the engine. The hero and the giver's AI are
 * faked through globals that the installed service table reads. A test has to call load() before
 * it touches the talk object, because load() creates the manager and empties the log.
 */
#include "world/missions/quests/quest_conversation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ai/locomotion/swift/swift_actor_test_support.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/services/ai_script_services.h"
#include "common/call_log.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/missions/quest_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/support/debug_capture.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"
#include "ui/dialogs/conversation_records.h"
#include "world/missions/mission_manager.h"
#include "world/missions/quests/quest_giver_record.h"
#include "world/missions/quests/quest_manager.h"
#include "world/missions/quests/quest_queries.h"
#include "world/missions/quests/quest_resources.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"

namespace {

// Filters a snapshot of the call log and leaves the log itself untouched, so results add up over a
// test. Checks after several steps therefore look at the last entry, or clear the log first and
// count from zero.
std::vector<std::string> engine_calls(const char* call) {
  std::vector<std::string> out;
  for (const platform::call_record& r : platform::call_log_snapshot())
    if (r.channel == "engine" && r.call == call) out.push_back(r.args);
  return out;
}

// Call arguments are compared as text, so a conversation is recognised in the log by its address
// printed with %p.
std::string pointer_arg(const void* p) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%p", p);
  return buf;
}

// What the hero and the giver's AI answer in these tests.
int32_t g_ground = 1;
bool g_fighting = false;
// Decides whether face_hero_frame turns a giver: false stands for one that is walking and must be
// left alone.
bool g_still = false;
// SetUp does not reset this one, so a test that depends on where the hero stands sets it first.
vector3d g_hero{0.0f, 0.0f, 0.0f};
// Directions passed to the faked face_direction, in call order; an empty vector means no giver was
// turned.
std::vector<vector3d> g_faces;

// The table holds plain functions, so these lambdas capture nothing and read their answers from
// the globals above. A test can change an answer midway without installing the table again.
constexpr mission_game_services hero_services = [] {
  mission_game_services s{};
  s.hero_ground_state = [] { return g_ground; };
  s.hero_position = [](vector3d* out) {
    *out = g_hero;
    return true;
  };
  return s;
}();
// The fixture's hero and giver AI, over the table's defaults for the rest.
constexpr mission_game_services fixture_services = [] {
  mission_game_services s = hero_services;
  s.giver_fighting = [](entity*) { return g_fighting; };
  s.giver_standing_still = [](entity*) { return g_still; };
  s.face_direction = [](entity*, const vector3d& d) { g_faces.push_back(d); };
  return s;
}();

// The kit's pack (quest data and the conversation "g1_conversation", whose
// entries are "G1_HELLO" and "G1_BYE") loaded through the handlers, and a
// quest manager built from it between missions in act 0, one frame run so
// the giver's quests are offered.
class QuestTalk : public entity_test::world_fixture {
 protected:
  // Also called by hand from the tests that loop over cases, each time after a TearDown, so that
  // every case starts from a fresh world and manager.
  void SetUp() override {
    entity_test::world_fixture::SetUp();
    // A function-local static runs its initialiser once per process, so the class registration is
    // not repeated by later tests or by a second SetUp in the same test.
    static const bool ready = [] {
      bind_quest_mash_classes();
      register_mash_classes();
      return true;
    }();
    (void)ready;
    // Installed on every SetUp, unlike the class registration, because TearDown empties the
    // handler table.
    install_quest_resource_handlers();
    // The conversation record is the ui's; the game installs its handler.
    install_conversation_record_handler();
    // The previous globals are kept and put back by TearDown, so the fixture's own objects are not
    // left behind in them for later tests.
    saved_missions = g_mission_manager;
    saved_tables = g_spawn_table_manager;
    saved_quests = g_quest_manager;
    missions.current_act = 0;
    missions.state = ms_between_missions;
    g_mission_manager = &missions;
    g_spawn_table_manager = &tables;
    g_ground = 1;
    g_fighting = false;
    g_still = false;
    g_faces.clear();
  }
  // Undoes load() from the top down: the manager built from the pack's data goes first, then the
  // context that points at the pack's slot, then the pack. The handler table is reset after the
  // unload, which still needs the handlers. It also works when nothing was loaded, which the
  // looping tests rely on for their first pass.
  void TearDown() override {
    qm.reset();
    scope.reset();
    // The flag is false when loading failed or when a test has already unloaded the pack itself.
    // It stays true after this call, so the null check is what covers a second TearDown without a
    // load between.
    if (pack != nullptr && loaded) pack->slot.unload_step(nullptr);
    pack.reset();
    resource_handler_table_reset();
    g_quest_manager = saved_quests;
    g_spawn_table_manager = saved_tables;
    g_mission_manager = saved_missions;
    entity_test::world_fixture::TearDown();
  }
  // Passing other quests replaces just the quest descriptions, which are resource 0 of the kit;
  // the givers and the conversation record stay the same. A failed assertion in here returns from
  // load(), not from the test that called it.
  void load(std::vector<quest_desc> quests = quest_kit_quests()) {
    std::vector<quest_kit_resource> resources = quest_kit_resources();
    resources[0].bytes = quest_descriptions_image(0, quests);
    pack_writer w;
    for (const quest_kit_resource& r : resources) w.add(r.name, r.type, r.bytes);
    pack = std::make_unique<pack_test::loaded_pack>(w);
    {
      // This context lasts only for the load step. A load_step that returns false has finished, so
      // true counts as a failed load here.
      resource_context_scope loading(&pack->slot);
      loaded = pack->slot.directory != nullptr && !pack->slot.load_step(nullptr);
    }
    ASSERT_TRUE(loaded);
    // Stays open until TearDown, since conversation records are looked up by name in the current
    // resource context whenever a test builds or attaches one.
    scope = std::make_unique<resource_context_scope>(&pack->slot);
    qm = std::make_unique<quest_manager>();
    g_quest_manager = qm.get();
    qm->init();
    ASSERT_EQ(qm->quests.size(), quests.size());
    qm->frame(0.1f);
    // Drops the calls made while loading and in the first frame, so the counts in a test cover its
    // own steps.
    platform::call_log_clear();
  }
  uint32_t state(const char* name) const { return qm->quest_progress(qm->find_quest_index(name)); }
  quest_giver_talk& talk() { return qm->talk; }

  mission_manager missions;
  spawn_table_manager tables;
  std::unique_ptr<quest_manager> qm;
  mission_manager* saved_missions = nullptr;
  spawn_table_manager* saved_tables = nullptr;
  quest_manager* saved_quests = nullptr;
  std::unique_ptr<pack_test::loaded_pack> pack;
  std::unique_ptr<resource_context_scope> scope;
  bool loaded = false;
  // Lives as long as the fixture object, not from SetUp to TearDown, so the fakes stay installed
  // while a test repeats those two by hand.
  scoped_install<mission_game_services> hero_and_ai{mission_game, fixture_services};
};

// One row of the expected play order; an empty string means the item must leave that field empty.
struct expected_item {
  const char* label;
  const char* line;
  int32_t sequence, action, kind, style;
  const char* event;
  const char* quest;
};

// Pins the whole order: turn-in lines, the record's entries, the greeting, the offers in quest
// order, then the two goodbyes. Accept and decline of q_punch share sequence 2, being two choices
// at one step, while the mission quests carry the accept action on their ask line.
TEST_F(QuestTalk, TheKitGiversConversationIsBuiltInItsOrder) {
  load();
  entity g1(string_hash("g1"), 0);
  // Nothing is registered here, so no giver record holds the result and the test has to delete it.
  std::unique_ptr<quest_conversation> c(talk().build_quest_conversation(&g1, quest_kit::conversation));
  ASSERT_NE(c, nullptr);
  // q_punch is kind 1 (declinable, no accept or decline text); the two
  // mission quests are kind 2 without an accept text; q_series has no giver.
  const expected_item want[] = {
      {"#410", "Q_PUNCH_DONE", 0, 2, 5, 4, "q_punch", "q_punch"},
      {"G1_HELLO", "G1_HELLO", 0, 0, 0, 0, "", ""},
      {"G1_BYE", "G1_BYE", 0, 0, 0, 0, "", ""},
      {"Greeting", "G1_GREETING", 0, 0, 0, 0, "", ""},
      {"Q_PUNCH_TITLE", "Q_PUNCH_ASK", 1, 0, 3, 2, "", "q_punch"},
      {"#935", "", 2, 1, 0, 2, "q_punch", ""},
      {"#936", "", 2, 4, 0, 2, "", ""},
      {"", "Q_MISSION_ASK", 1, 1, 3, 2, "q_mission", "q_mission"},
      {"", "Q_MISSION_ASK", 1, 1, 3, 2, "q_mission_restart", "q_mission_restart"},
      {"#3057", "", 1, 8, 0, 0, "", ""},
      {"#3057", "", 2, 5, 0, 0, "", ""},
  };
  // Stops the test on a wrong count, so the loop cannot index past the items.
  ASSERT_EQ(c->items.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    const quest_conversation_item& got = c->items[i];
    EXPECT_EQ(got.label, want[i].label);
    EXPECT_EQ(got.line, want[i].line);
    EXPECT_EQ(got.sequence, want[i].sequence);
    EXPECT_EQ(got.action, want[i].action);
    EXPECT_EQ(got.kind, want[i].kind);
    EXPECT_EQ(got.style, want[i].style);
    EXPECT_EQ(got.event, want[i].event);
    EXPECT_EQ(got.quest, want[i].quest);
  }
  EXPECT_EQ(c->source_id, 1u);
  // The record's speaker word and its condition entries, as loaded.
  EXPECT_EQ(c->extra_lines, (std::vector<quest_conversation::entry>{{1, "G1_HELLO"}, {3, "G1_BYE"}}));
  // Only the three quests on offer are listed; the turn-in line of q_punch adds no entry of its
  // own.
  ASSERT_EQ(c->offers.size(), 3u);
  EXPECT_EQ(c->offers[0].quest, "q_punch");
  EXPECT_EQ(c->offers[2].quest, "q_mission_restart");
  EXPECT_EQ(c->offers[0].kind, 1u);
  EXPECT_EQ(c->owned, 1);
}

// Shows how an offer ends. A declinable quest gets separate accept and decline items. One that is
// not declinable gets a third item when it has an accept text, and otherwise its last ask line
// accepts. Kind 1 is declinable by itself and kind 3 with a limit of 30 seconds is too, but kind 2
// with the same limit is not.
TEST_F(QuestTalk, OfferShapesFollowTheQuestsKindAndTexts) {
  // One quest per case, offered and reminded by g1 with two ask lines.
  struct offer_case {
    const char* what;
    int32_t kind;
    float time_limit;
    const char* accept;
    uint8_t ask_style;
    std::vector<std::string> want_labels;
    std::vector<int32_t> want_actions;
  } cases[] = {
      {"declinable by kind", 1, 0.0f, "YES", 0, {"T", "#410", "#935", "#936"}, {0, 0, 1, 4}},
      {"declinable by time", 3, 30.0f, "YES", 1, {"T", "#410", "#935", "#936"}, {0, 0, 1, 4}},
      {"accept text only", 2, 30.0f, "YES", 0, {"T", "#410", "#410"}, {0, 0, 1}},
      {"last line accepts", 2, 0.0f, "", 0, {"T", "#410"}, {0, 1}},
      {"counted series", 8, 0.0f, "", 0, {"T - #3240", "#410"}, {0, 1}},
  };
  for (const offer_case& k : cases) {
    SCOPED_TRACE(k.what);
    quest_desc q;
    q.name = "q";
    q.giver = "g1";
    q.reminder_giver = "g1";
    q.title = "T";
    q.kind = k.kind;
    q.time_limit = k.time_limit;
    q.accept_text = k.accept;
    q.ask_style = k.ask_style;
    q.ask_lines = {"A1", "A2"};
    q.reminder_lines = {"R1"};
    q.reminder_style = 1;
    // The first pass undoes the SetUp the test framework ran, and the framework's own TearDown
    // cleans up after the last case, so the calls stay paired.
    TearDown();
    SetUp();
    load({q});
    entity g1(string_hash("g1"), 0);
    std::unique_ptr<quest_conversation> c(talk().build_quest_conversation(&g1, ""));
    // Greeting first (no turn-in lines, no resource), then the offer, the
    // reminder and the two goodbyes.
    ASSERT_EQ(c->items.size(), 1 + k.want_labels.size() + 1 + 2);
    for (size_t i = 0; i < k.want_labels.size(); ++i) {
      const quest_conversation_item& it = c->items[1 + i];
      EXPECT_EQ(it.label, k.want_labels[i]) << i;
      EXPECT_EQ(it.action, k.want_actions[i]) << i;
      // An ask style of 0 gives item style 2, and the other value tried, 1, gives item style 1.
      EXPECT_EQ(it.style, k.ask_style != 0 ? 1 : 2) << i;
      // Ask lines count up from 1 and the choices after them share one step: with two ask lines
      // the items run 1, 2, 3, 3, so accept and decline both sit at 3.
      EXPECT_EQ(it.sequence, static_cast<int32_t>(std::min<size_t>(i + 1, 3))) << i;
      // The quest name goes on the accepting item alone, since that is the name the menu hands
      // back to accept_from_conversation.
      EXPECT_EQ(it.event, it.action == 1 ? "q" : "") << i;
    }
    const quest_conversation_item& reminder = c->items[1 + k.want_labels.size()];
    EXPECT_EQ(reminder.label, "T - #3435");
    EXPECT_EQ(reminder.kind, 4);
    EXPECT_EQ(reminder.style, 5);
    EXPECT_EQ(reminder.quest, "q");
  }
}

TEST_F(QuestTalk, AQuestWithoutAskLinesIsLeftOutAndReported) {
  std::vector<quest_desc> quests = quest_kit_quests();
  quests[0].ask_lines.clear();  // q_punch: declinable, so it would add accept and decline
  load(quests);
  entity g1(string_hash("g1"), 0);
  // Opened after load(), so the captured text holds what building the conversation reports and not
  // messages from loading.
  debug_capture capture;
  std::unique_ptr<quest_conversation> c(talk().build_quest_conversation(&g1, ""));
  EXPECT_TRUE(capture.contains("\"q_punch\"")) << capture.text();
  EXPECT_TRUE(capture.contains("no ask lines")) << capture.text();
  for (const quest_conversation_item& it : c->items) {
    EXPECT_FALSE(it.kind == 3 && it.quest == "q_punch");
    EXPECT_FALSE(it.action == 1 && it.event == "q_punch");
    // No decline may appear at all, because q_punch is the one quest in the kit that can be
    // declined.
    EXPECT_NE(it.action, 4);
  }
  ASSERT_EQ(c->offers.size(), 2u);
  // With q_punch left out, the next quest moves up to be the first offer.
  EXPECT_EQ(c->offers[0].quest, "q_mission");
  // Its turn-in line stays; the greeting's item keeps no offer action.
  EXPECT_EQ(c->items[0].event, "q_punch");
  // The empty conversation name brings in no record entries, so the greeting follows the turn-in
  // line directly, at index 1 instead of 3.
  EXPECT_EQ(c->items[1].label, "Greeting");
  EXPECT_EQ(c->items[1].action, 0);
}

// Walks one giver through entering, pressing, choosing and ending. The menu opens only in the
// cases with a conversation and the hero on the ground; in the two auto-accept cases the press
// itself takes the quest. Without auto-accept, a press in the air changes nothing.
TEST_F(QuestTalk, AcceptDeclineAutoAcceptAndTurnIn) {
  struct flow_case {
    const char* what;
    uint8_t auto_accept;
    bool attach;
    int32_t ground;
    void (*menu)(quest_giver_talk&);  // what the menu does while open
    bool opens;
    uint32_t punch_after;
  } cases[] = {
      {"accept", 0, true, 1, [](quest_giver_talk& t) { t.accept_from_conversation("q_punch"); }, true,
       quest_manager::quest_active},
      {"decline", 0, true, 1, [](quest_giver_talk&) {}, true, quest_manager::quest_available},
      {"auto-accept without a conversation", 1, false, 1, nullptr, false, quest_manager::quest_active},
      {"auto-accept while airborne", 1, true, 0, nullptr, false, quest_manager::quest_active},
      {"airborne without auto-accept", 0, true, 0, nullptr, false, quest_manager::quest_available},
  };
  for (const flow_case& k : cases) {
    SCOPED_TRACE(k.what);
    TearDown();
    SetUp();
    load();
    // Has to come after SetUp, which puts the ground state back to 1.
    g_ground = k.ground;
    entity g1(string_hash("g1"), 0);
    talk().register_quest_giver_entity(&g1, k.auto_accept);
    if (k.attach) talk().attach_quest_conversation(&g1, quest_kit::conversation, 1);
    quest_giver_entity_record* r = talk().find_record(&g1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->display_name, "g1");
    EXPECT_EQ(engine_calls("quest_sphere_trigger_create"), std::vector<std::string>{"2"});
    talk().on_giver_enter(r);
    EXPECT_NE(r->button, 0u);
    EXPECT_NE(r->press_callback, 0u);
    EXPECT_EQ(engine_calls("quest_add_press_callback"), std::vector<std::string>{"SQUARE_PRESSED"});
    talk().on_talk_pressed(r);
    const std::vector<std::string> opened = engine_calls("quest_conversation_open");
    EXPECT_EQ(opened.size(), k.opens ? 1u : 0u);
    if (k.opens) {
      // After the address the log says whether the giver was new or already met. The first talk
      // marks the giver as met, so the second one below must say met, even where the quest was
      // declined.
      EXPECT_EQ(opened[0], pointer_arg(r->conversation) + " new 1");
      EXPECT_EQ(talk().conversation_partner, g1.handle);
      EXPECT_EQ(r->button, 0u) << "every prompt goes while the menu is open";
      // Runs between opening and ending, when the real menu would send its choices; declining
      // sends nothing.
      k.menu(talk());
      talk().end_conversation();
      EXPECT_EQ(talk().conversation_partner, 0u);
      talk().on_talk_pressed(r);
      EXPECT_EQ(engine_calls("quest_conversation_open").back(), pointer_arg(r->conversation) + " met 1")
          << "the second talk with the same giver";
      talk().end_conversation();
    }
    EXPECT_EQ(state("q_punch"), k.punch_after);
    EXPECT_EQ(state("q_series"), quest_manager::quest_active) << "not this giver's";
  }
}

// A quest moves from available to active to awaiting turn-in to completed, and turning in works
// only from the third of these. Too early it leaves the quest available, and once completed the
// quest cannot be accepted again.
TEST_F(QuestTalk, TurnInFinishesOnlyAQuestAwaitingIt) {
  load();
  const int32_t punch = qm->find_quest_index("q_punch");
  talk().turn_in_from_conversation("q_punch");
  EXPECT_EQ(state("q_punch"), quest_manager::quest_available);
  talk().accept_from_conversation("q_punch");
  qm->on_quest_event(5, "punch", 1);
  qm->on_quest_event(5, "punch", 2);
  qm->frame(0.1f);
  ASSERT_EQ(qm->quests[punch].progress, quest_manager::quest_awaiting_turn_in);
  // Cleared so that the reward found below can only have come from the turn-in.
  platform::call_log_clear();
  talk().turn_in_from_conversation("q_punch");
  EXPECT_EQ(state("q_punch"), quest_manager::quest_completed);
  EXPECT_FALSE(engine_calls("quest_rpg_reward").empty()) << "its rewards are paid";
  talk().accept_from_conversation("q_punch");
  EXPECT_EQ(state("q_punch"), quest_manager::quest_completed) << "a finished quest is not taken again";
  // An unknown name must simply be ignored; there is nothing to compare, the call just has to
  // return.
  talk().turn_in_from_conversation("no_such_quest");
}

TEST_F(QuestTalk, ASecondAttachHasTheMenuDropTheOldConversationFirst) {
  load();
  entity g1(string_hash("g1"), 0);
  talk().register_quest_giver_entity(&g1, 0);
  talk().attach_quest_conversation(&g1, quest_kit::conversation, 1);
  quest_giver_entity_record* r = talk().find_record(&g1);
  quest_conversation* first = r->conversation;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->caller_flag, 1);
  // Not owned: the caller keeps it, so it must outlive the replacement.
  first->owned = 0;
  // Attaching the same name again still builds a new conversation, so the new flag takes effect
  // instead of the old one being kept.
  talk().attach_quest_conversation(&g1, quest_kit::conversation, 0);
  EXPECT_EQ(engine_calls("quest_conversation_drop"), std::vector<std::string>{pointer_arg(first)});
  ASSERT_NE(r->conversation, nullptr);
  // The first conversation is still allocated at this point, so different addresses do prove that
  // a second one was built.
  EXPECT_NE(r->conversation, first);
  EXPECT_EQ(r->conversation->caller_flag, 0);
  EXPECT_EQ(first->items.size(), r->conversation->items.size()) << "still readable";
  delete first;
  // An owned one is dropped and deleted (the sanitizer build sees a leak or
  // a double delete otherwise), here by unregistering.
  quest_conversation* second = r->conversation;
  talk().unregister_quest_giver_entity(&g1);
  // The conversation is already deleted; its old address is used as text for the comparison and is
  // not read through.
  EXPECT_EQ(engine_calls("quest_conversation_drop").back(), pointer_arg(second));
  EXPECT_EQ(talk().find_record(&g1), nullptr);
}

// The light-melee command is switched off on entering even when a fighting giver suppresses the
// prompt, so leaving has to switch it on again in both cases, while a button is removed only if
// one was shown.
TEST_F(QuestTalk, TheTriggerPromptsUnlessTheGiverFightsAndLeavingUndoesIt) {
  load();
  entity g1(string_hash("g1"), 0);
  talk().register_quest_giver_entity(&g1, 0);
  quest_giver_entity_record* r = talk().find_record(&g1);
  g_fighting = true;
  talk().on_giver_enter(r);
  EXPECT_EQ(engine_calls("quest_set_hero_value"), std::vector<std::string>{"ENABLE_PLR_CMD_COMBAT_LIGHT_MELEE 0"});
  EXPECT_TRUE(engine_calls("quest_show_game_button").empty());
  EXPECT_EQ(r->button, 0u);
  talk().on_giver_leave(r);
  EXPECT_EQ(engine_calls("quest_set_hero_value").back(), "ENABLE_PLR_CMD_COMBAT_LIGHT_MELEE 1");
  EXPECT_TRUE(engine_calls("quest_remove_game_button").empty());

  g_fighting = false;
  talk().on_giver_enter(r);
  EXPECT_EQ(engine_calls("quest_show_game_button"), std::vector<std::string>{"2 -1 0"});
  // Copied first, because leaving sets both ids in the record to 0.
  const uint32_t button = r->button, press = r->press_callback;
  talk().on_giver_leave(r);
  EXPECT_EQ(engine_calls("quest_remove_game_button"), std::vector<std::string>{std::to_string(button)});
  EXPECT_EQ(engine_calls("quest_remove_press_callback"), std::vector<std::string>{std::to_string(press)});
  EXPECT_EQ(r->button, 0u);
  EXPECT_EQ(r->press_callback, 0u);

  // Unregistering while inside takes the trigger, the prompt and the
  // callback and gives the punch back.
  talk().on_giver_enter(r);
  // Copied because unregistering destroys the record, after which r must not be used.
  const uint32_t trigger = r->trigger;
  platform::call_log_clear();
  talk().unregister_quest_giver_entity(&g1);
  EXPECT_EQ(engine_calls("quest_sphere_trigger_delete"), std::vector<std::string>{std::to_string(trigger)});
  EXPECT_EQ(engine_calls("quest_remove_game_button").size(), 1u);
  EXPECT_EQ(engine_calls("quest_remove_press_callback").size(), 1u);
  EXPECT_EQ(engine_calls("quest_set_hero_value"), std::vector<std::string>{"ENABLE_PLR_CMD_COMBAT_LIGHT_MELEE 1"});
  EXPECT_TRUE(talk().giver_entities.empty());
  talk().unregister_quest_giver_entity(&g1);  // none left: nothing happens
  talk().register_quest_giver_entity(nullptr, 0);
  EXPECT_TRUE(talk().giver_entities.empty());
}

// Attaching reads the record and keeps the flag in the quest conversations:
// the record's fixed part (its vectors' extents among it) stays as loaded,
// so its release at unload frees nothing that lies in its block.
TEST_F(QuestTalk, AttachingLeavesTheConversationRecordAsLoaded) {
  load();
  const quest_conversation_record* record = find_quest_conversation_record(quest_kit::conversation);
  ASSERT_NE(record, nullptr);
  // The ui's full type is used to read the line vector, which the quest side's view keeps as an
  // opaque slot. The cast works because both types have the same layout.
  const auto* real = reinterpret_cast<const conversation*>(record);
  ASSERT_EQ(real->entries.count, 2u);
  ASSERT_EQ(real->lines.count, 1u);
  // Copies the whole fixed part, 68 bytes, so a write to any field or vector extent shows up in
  // the comparison after attaching.
  uint8_t before[sizeof(quest_conversation_record)];
  std::memcpy(before, record, sizeof before);

  auto g1 = std::make_unique<entity>(string_hash("g1"), 0);
  talk().register_quest_giver_entity(g1.get(), 0);
  EXPECT_EQ(attach_conversation_entity(g1->handle, quest_kit::conversation, 1), record);
  quest_giver_entity_record* r = talk().find_record(g1.get());
  ASSERT_NE(r->conversation, nullptr);
  EXPECT_EQ(r->conversation->caller_flag, 1);
  EXPECT_EQ(r->conversation->source_id, 1u);
  EXPECT_EQ(std::memcmp(before, record, sizeof before), 0);
  EXPECT_EQ(attach_conversation_entity(g1->handle, "no_such_conversation", 1), nullptr);
  talk().unregister_quest_giver_entity(g1.get());

  // Opened just before the unload so that a complaint while the record is released fails the test.
  debug_capture errors;
  scope.reset();
  pack->slot.unload_step(nullptr);
  // Tells TearDown that the pack is already unloaded, so it does not run the unload step twice.
  loaded = false;
  EXPECT_EQ(errors.text(), "");
}

TEST_F(QuestTalk, AGoneGiverCountsAsNone) {
  load();
  auto g1 = std::make_unique<entity>(string_hash("g1"), 0);
  talk().register_quest_giver_entity(g1.get(), 0);
  talk().attach_quest_conversation(g1.get(), quest_kit::conversation, 1);
  quest_giver_entity_record* r = talk().find_record(g1.get());
  // Destroyed without unregistering, so the record remains and its handle no longer resolves to an
  // entity.
  g1.reset();
  EXPECT_EQ(r->giver(), nullptr);
  // Makes the faked AI answer that the giver stands still, leaving the missing entity as the only
  // reason not to turn it.
  g_still = true;
  talk().face_hero_frame();
  EXPECT_TRUE(g_faces.empty());
  talk().on_talk_pressed(r);  // the conversation opens with no partner to suspend
  EXPECT_EQ(talk().conversation_partner, 0u);
  talk().on_giver_leave(r);
  // Has the same name hash as the lost giver but its own handle, which shows that records are
  // matched by handle and not by name.
  entity other(string_hash("g1"), 0);
  EXPECT_EQ(talk().find_record(&other), nullptr) << "a new entity is not the gone giver";
}

TEST_F(QuestTalk, StillGiversTurnTowardsTheHero) {
  load();
  entity g1(string_hash("g1"), 0);
  g1.set_rel_position(vector3d(1.0f, 0.0f, 1.0f));
  talk().register_quest_giver_entity(&g1, 0);
  g_hero = vector3d(1.0f, 0.0f, 9.0f);  // eight ahead: a unit vector along z
  // Goes through the manager's frame instead of calling face_hero_frame, so it also checks that
  // the manager runs the turning each frame.
  qm->frame(0.1f);
  EXPECT_TRUE(g_faces.empty()) << "a walking giver keeps its way";
  g_still = true;
  qm->frame(0.1f);
  ASSERT_EQ(g_faces.size(), 1u);
  EXPECT_EQ(g_faces[0].x, 0.0f);
  EXPECT_EQ(g_faces[0].z, 1.0f);
}

TEST_F(QuestTalk, TheGiversOwnAiAnswersFightingAndFacing) {
  load();
  // The AI's own answers; the fixture puts its fakes back.
  mission_game.reset(&mission_game_services::giver_fighting);
  mission_game.reset(&mission_game_services::giver_standing_still);
  mission_game.reset(&mission_game_services::face_direction);
  swift_test::swift_actor giver("g1");
  giver.a.core->add_inode(new ai_basic_inode());  // holds the AI's variables
  talk().register_quest_giver_entity(&giver.a, 0);
  quest_giver_entity_record* r = talk().find_record(&giver.a);
  ai_set_var(&giver.a, "currently_fighting", 1.0f);
  talk().on_giver_enter(r);
  EXPECT_EQ(r->button, 0u) << "a fighting giver shows no prompt";
  ai_set_var(&giver.a, "currently_fighting", 0.0f);
  // Leaving first clears the state of the first visit, so the prompt after the second enter is due
  // to the changed variable.
  talk().on_giver_leave(r);
  talk().on_giver_enter(r);
  EXPECT_NE(r->button, 0u);
  // A surface layer that last asked for no speed: the animation's base
  // layer gets request 143 with the way to the hero.
  g_hero = vector3d(0.0f, 0.0f, 8.0f);
  // Called directly and once, so exactly one request is expected in the animation layer.
  talk().face_hero_frame();
  ASSERT_EQ(giver.anim.base.vector_writes.size(), 1u);
  EXPECT_EQ(giver.anim.base.vector_writes[0].first, 143u);
  EXPECT_EQ(giver.anim.base.vector_writes[0].second.z, 1.0f);
  talk().unregister_quest_giver_entity(&giver.a);
}

}  // namespace

namespace {

// Despawning through the giver's own record must take the full unregistering path: the menu drops
// the conversation and the trigger sphere is deleted, one call each, instead of the talk record
// being left with a dead handle.
TEST_F(QuestTalk, ADespawnedGiverIsUnregistered) {
  load();
  entity g1(string_hash("g1"), 0);
  talk().register_quest_giver_entity(&g1, 0);
  talk().attach_quest_conversation(&g1, quest_kit::conversation, 1);
  quest_giver_record* record = qm->givers[0]->record;
  ASSERT_NE(record, nullptr);
  record->set_giver_entity(&g1);
  record->despawn_entity();
  EXPECT_EQ(talk().find_record(&g1), nullptr);
  EXPECT_EQ(engine_calls("quest_conversation_drop").size(), 1u);
  EXPECT_EQ(engine_calls("quest_sphere_trigger_delete").size(), 1u);
}

}  // namespace
