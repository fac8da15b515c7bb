/*
 * Drives a quest_manager through frames, quest events, damage, mission notices and save blocks,
 * then checks its records, its counters and the calls it left in the call log. The fixture fixes
 * up a small group of quests and the list that refers to it, and puts its own managers behind the
 * global pointers for the length of a test. Events change counters at once, while offers,
 * withdrawals and completions are read after a frame. The log keeps growing until it is cleared,
 * so a test clears it just before the action it measures. The last fixture loads the same data
 * through two packs to check who owns the conditions.
 */
#include "world/missions/quests/quest_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/call_log.h"
#include "entity/model/entity_test_support.h"
#include "hero/progression/progression_messages.h"
#include "fixtures/entities/meters_writer.h"
#include "fixtures/missions/quest_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/support/debug_capture.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/handlers/resource_handler.h"
#include "resources/mash/mash_object.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"
#include "world/missions/mission_manager.h"
#include "world/missions/mission_manager_hooks.h"
#include "world/missions/quests/quest_resources.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"
#include "world/peds/spawn_tables/tables/state_condition.h"

namespace {

// Returns the argument strings of the matching calls in the order they were logged. Both the
// channel and the name must match, so a call of the same name on another channel is left out.
std::vector<std::string> engine_calls(const char* call) {
  std::vector<std::string> out;
  for (const platform::call_record& r : platform::call_log_snapshot())
    if (r.channel == "engine" && r.call == call) out.push_back(r.args);
  return out;
}

TEST(QuestManager, AQuestIsFinishedAwaitingItsTurnInOrCompletedAndOnlyByItsExactName) {
  quest_manager qm;
  const uint32_t states[] = {quest_manager::quest_locked,    quest_manager::quest_available,
                             quest_manager::quest_active,    quest_manager::quest_awaiting_turn_in,
                             quest_manager::quest_completed, quest_manager::quest_failed,
                             quest_manager::quest_retired};
  // The records are pushed by hand with no list loaded, so the answer can come from name and
  // progress alone. Each name ends in the state's number, which ties a failing line to its state.
  for (uint32_t s : states) qm.quests.push_back({"q_" + std::to_string(s), s});
  for (uint32_t s : states)
    EXPECT_EQ(qm.is_finished(("q_" + std::to_string(s)).c_str()),
              s == quest_manager::quest_awaiting_turn_in || s == quest_manager::quest_completed)
        << s;
  EXPECT_FALSE(qm.is_finished("Q_16")) << "names compare exactly";
  EXPECT_FALSE(qm.is_finished("q_unknown"));
  EXPECT_FALSE(qm.is_finished(nullptr));
}

TEST(QuestManager, StartedCombatMovesRaiseGameEventThreeOnceAtTheNextFrame) {
  quest_manager quests;
  platform::call_log_clear();
  // Two notes before a frame must give one event. The notes only leave a mark, the next frame
  // raises the event at the hero, and the second frame finds the mark gone and raises nothing
  // more.
  quests.note_combat_move();
  quests.note_combat_move();
  EXPECT_TRUE(engine_calls("quest_raise_at_hero").empty());
  quests.frame(0.033f);
  quests.frame(0.033f);
  EXPECT_EQ(engine_calls("quest_raise_at_hero"), std::vector<std::string>{"MOVE_FINISHED"});
}

// The quest kit's group and list fixed up on their own, the group handed
// to the list as its pack would, with a spawn table manager and a mission
// manager between missions.
class QuestKit : public entity_test::world_fixture {
 protected:
  // Puts the fixture's managers behind the globals and remembers the old pointers. Some tests call
  // TearDown and SetUp by hand for each row of a table, so the pair has to work repeatedly on one
  // fixture object.
  void SetUp() override {
    entity_test::world_fixture::SetUp();
    // A function-local static is initialised once per process, so the classes are bound a single
    // time however often SetUp runs.
    static const bool ready = [] {
      bind_quest_mash_classes();
      register_mash_classes();
      return true;
    }();
    (void)ready;
    saved_missions = g_mission_manager;
    saved_tables = g_spawn_table_manager;
    saved_quests = g_quest_manager;
    // Act index 0 is the first act. The state matters as well: the reset after the final quest
    // waits until no mission runs.
    missions.current_act = 0;
    missions.state = ms_between_missions;
    g_mission_manager = &missions;
    g_spawn_table_manager = &tables;
    g_quest_manager = &qm;
    platform::call_log_clear();
  }
  // The order matters: the manager's records point at descriptors inside the group, so it shuts
  // down before the list and the group release their members. Clearing both pointers keeps a
  // second TearDown from releasing them again.
  void TearDown() override {
    qm.shutdown();
    if (list != nullptr) list->release_members();
    if (group != nullptr) group->release_members();
    list = nullptr;
    group = nullptr;
    g_quest_manager = saved_quests;
    g_spawn_table_manager = saved_tables;
    g_mission_manager = saved_missions;
    entity_test::world_fixture::TearDown();
  }
  // Loads the kit with the quests and list given (the kit's by default).
  void load(std::vector<quest_desc> quests = quest_kit_quests(), quest_list_desc l = quest_kit_list()) {
    // The images are members so that they outlive the objects fixed up from them. A second load
    // replaces them, so a test that loads again runs TearDown first, while the old group and list
    // can still be released.
    group_image = std::make_unique<fixture_buffer>(quest_descriptions_image(0, quests));
    list_image = std::make_unique<fixture_buffer>(quest_list_image(l));
    group = mash_fixup_resource<quest_descriptions>(group_image->data(), group_image->size());
    list = mash_fixup_resource<quest_list>(list_image->data(), list_image->size());
    ASSERT_NE(group, nullptr);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->groups.count, 1u);
    list->groups.data[0].descriptions = group;
    // The list must already point at its group here, since the manager builds its records from the
    // quests it reaches through the list.
    qm.init_with_list(list);
  }
  // These three look a quest up by name in the fixture's own manager. counter() uses the index on
  // the vector unchecked, so the name must be that of a loaded quest.
  int32_t index(const char* name) const { return qm.find_quest_index(name); }
  uint32_t state(const char* name) const { return qm.quest_progress(index(name)); }
  int32_t counter(const char* name, int k = 0) const { return qm.quests[index(name)].counter[k]; }

  mission_manager missions;
  spawn_table_manager tables;
  quest_manager qm;
  mission_manager* saved_missions = nullptr;
  spawn_table_manager* saved_tables = nullptr;
  quest_manager* saved_quests = nullptr;
  // Backing bytes for group and list, which are plain pointers into them and are never deleted on
  // their own.
  std::unique_ptr<fixture_buffer> group_image, list_image;
  quest_descriptions* group = nullptr;
  quest_list* list = nullptr;
};

// The kit's order is q_punch, q_mission, q_mission_restart, q_series, and other tests change
// quests by these positions. Loading alone offers nothing; the first frame makes the first three
// available and takes q_series, which has no giver.
TEST_F(QuestKit, TheListBuildsLockedRecordsAndTheFirstFrameOffersThem) {
  load();
  ASSERT_EQ(qm.quests.size(), 4u);
  for (const auto& q : qm.quests) EXPECT_EQ(q.progress, quest_manager::quest_locked) << q.name;
  EXPECT_EQ(qm.giver_states.size(), 1u);
  EXPECT_EQ(qm.collected.size(), 5u);
  // -1 means that no loaded quest carries the name the manager looks for as the final one.
  EXPECT_EQ(qm.final_quest, -1);
  qm.frame(0.1f);
  EXPECT_EQ(state("q_punch"), quest_manager::quest_available) << "a giver offers it";
  EXPECT_EQ(state("q_series"), quest_manager::quest_active) << "no giver: taken at once";
  EXPECT_TRUE(qm.giver_offers_quest(list->givers.data[0]));
  quest_manager_install_giver_offer_test();
  EXPECT_TRUE(quest_giver_offers_quest(list->givers.data[0])) << "the spawn side hears the manager's answer";
  // Takes the installed test away again, so that later tests do not ask a manager that is gone.
  quest_giver_set_offer_test(nullptr);
  // Queries by mask; silent kinds would need a negative mask.
  EXPECT_EQ(qm.count_quests(quest_manager::quest_available), 3);
  // The mask is a union of state bits: three quests are available and q_series is active, so both
  // bits together give 4.
  EXPECT_EQ(qm.count_quests(quest_manager::quest_available | quest_manager::quest_active), 4);
  // Positions count backwards among the quests that match. q_series at index 3 is active and does
  // not match, so position 0 is the quest at index 2; three matches leave position 3 with null.
  EXPECT_EQ(qm.get_quest(quest_manager::quest_available, 0), qm.quests[2].desc) << "counted from the last";
  EXPECT_EQ(qm.get_quest(quest_manager::quest_available, 3), nullptr);
  EXPECT_EQ(qm.count_quests(quest_manager::all_quests_mask), 4);
}

// Two gates are compared: a condition, which is tested again at each refresh and can withdraw an
// offer, and the quest's act, which is tested only when the offer is made.
TEST_F(QuestKit, AvailabilityFollowsTheConditionAndTheActAndRetires) {
  std::vector<quest_desc> quests = quest_kit_quests();
  // Conditions count acts from 1 while current_act counts from 0, so \"2\" with \">=\" holds when
  // current_act is 1 or more.
  quests[0].condition = condition_node("act", "2", ">=");  // holds from the second act (index 1)
  quests[1].act = 2;                                       // offered only in act index 1
  load(quests);
  struct step {
    int32_t act;
    uint32_t punch, mission;
  } steps[] = {
      {0, quest_manager::quest_locked, quest_manager::quest_locked},
      {1, quest_manager::quest_available, quest_manager::quest_available},
      {0, quest_manager::quest_locked, quest_manager::quest_available},  // condition fails: withdrawn
  };
  for (const step& s : steps) {
    SCOPED_TRACE(s.act);
    missions.current_act = s.act;
    // Setting current_act tells the manager nothing. Without this mark the next frame would skip
    // the refresh and both states would stay as they were.
    qm.mark_availability_dirty();
    qm.frame(0.1f);
    EXPECT_EQ(state("q_punch"), s.punch);
    EXPECT_EQ(state("q_mission"), s.mission) << "the act is checked only when offering";
  }
  // An active quest whose condition fails is retired and offered again
  // once it holds.
  missions.current_act = 1;
  // In act index 1 the condition holds, so q_punch is on offer and can be activated. Going back to
  // index 0 then retires it, where a quest that was merely on offer would go back to locked.
  qm.mark_availability_dirty();
  qm.frame(0.1f);
  qm.activate_quest(index("q_punch"));
  missions.current_act = 0;
  qm.mark_availability_dirty();
  qm.frame(0.1f);
  EXPECT_EQ(state("q_punch"), quest_manager::quest_retired);
  missions.current_act = 1;
  qm.mark_availability_dirty();
  qm.frame(0.1f);
  EXPECT_EQ(state("q_punch"), quest_manager::quest_available);
}

TEST_F(QuestKit, QuestEventsAreUpperCasedAndCompleteTheQuest) {
  load();
  qm.frame(0.1f);
  qm.activate_quest(index("q_punch"));
  // The arguments are the objective kind, the name and the entity. The name is given in lower case
  // while the objective holds \"PUNCH\", so this counts only because the manager folds the case.
  qm.on_quest_event(5, "punch", 0);
  EXPECT_EQ(counter("q_punch"), 1);
  qm.on_quest_event(4, "PUNCH", 0);
  qm.on_quest_event(5, "PUNC", 0);
  EXPECT_EQ(counter("q_punch"), 1) << "the kind and the whole name must match";
  qm.on_quest_event(5, "Punch", 0);
  EXPECT_EQ(counter("q_punch"), 2);
  // The target is 2, so this third match must leave the counter alone instead of running past it.
  qm.on_quest_event(5, "PUNCH", 0);
  EXPECT_EQ(counter("q_punch"), 2) << "a finished objective takes no more";
  qm.frame(0.1f);
  EXPECT_EQ(state("q_punch"), quest_manager::quest_awaiting_turn_in) << "it waits for its turn-in giver";
  EXPECT_TRUE(engine_calls("quest_page_refresh").empty());
  // Turning the quest in is what pays the reward and refreshes the page; reaching the awaiting
  // state does neither.
  qm.finish_quest(index("q_punch"));
  EXPECT_EQ(state("q_punch"), quest_manager::quest_completed);
  // 100 points in five portions of 20.
  EXPECT_EQ(engine_calls("quest_rpg_reward").size(), 5u);
  EXPECT_EQ(engine_calls("quest_page_refresh").size(), 1u) << "the pause menu's quest page shows it done";
}

// The availability refresh moves the progression messages on, one at most
// each time it runs; a frame with nothing to refresh leaves them.
TEST_F(QuestKit, TheAvailabilityRefreshMovesTheProgressionMessagesOn) {
  fixture_buffer image(progression_messages_image({"a", "b", "c", "d", "e", "f", "g", "h"}));
  progression_messages* messages = mash_fixup_resource<progression_messages>(image.data(), image.size());
  ASSERT_NE(messages, nullptr);
  // Starts from the hooks in place and replaces one function, so the rest of the services keep
  // working. The scoped install puts the old set back when the test ends.
  scoped_install<hero_hud_services> free_dialog{hero_hud, [] {
                                                  hero_hud_services s = hero_hud();
                                                  s.dialog_free = [] { return true; };
                                                  return s;
                                                }()};
  scoped_install<hero_world_services> conditions_hold{hero_world, [] {
                                                        hero_world_services s = hero_world();
                                                        s.condition_holds = [](const void*) { return true; };
                                                        return s;
                                                      }()};
  progression_message_tracker* tracker = g_progression_message_tracker;
  ASSERT_NE(tracker, nullptr);
  // The tracker is global, so the whole of it is copied here and written back at the end of the
  // test.
  const progression_message_tracker saved = *tracker;
  tracker->messages = messages;
  tracker->next = 0;
  load();
  // The first frames refresh while the offers they make change the quests.
  for (int i = 0; i < 3; ++i) qm.frame(0.1f);
  const uint32_t settled = tracker->next;
  EXPECT_GE(settled, 1u) << "the first frame refreshes";
  ASSERT_LT(settled, 6u);
  qm.frame(0.1f);
  EXPECT_EQ(tracker->next, settled) << "nothing to refresh";
  qm.mark_availability_dirty();
  // This frame has one reason to refresh, the mark just set, so next grows by exactly one.
  qm.frame(0.1f);
  EXPECT_EQ(tracker->next, settled + 1) << "one message each refresh";
  *tracker = saved;
  messages->release_members();
}

// The sound events posted since the call log was last cleared.
std::vector<std::string> posted_quest_sounds() {
  std::vector<std::string> out;
  for (const platform::call_record& r : platform::call_log_snapshot())
    if (r.call == "sound_post_event") out.push_back(r.args);
  return out;
}

// A quest done with its notify flag set posts the completion sound, both
// when it waits for its turn-in giver and when it is finished at once; a
// silent kind or a quest without the flag posts none.
TEST_F(QuestKit, ANotifiedQuestDonePostsTheCompletionSound) {
  // One row: the quest's notify flag and kind, whether it keeps its turn-in giver, the state
  // expected afterwards and the number of sounds. Kind 3 is the silent one.
  struct sound_case {
    uint8_t notify;
    int32_t kind;
    bool turn_in;
    uint32_t after;
    size_t sounds;
  };
  const sound_case cases[] = {
      {1, 1, true, quest_manager::quest_awaiting_turn_in, 1},
      {1, 1, false, quest_manager::quest_completed, 1},
      {0, 1, true, quest_manager::quest_awaiting_turn_in, 0},
      {0, 1, false, quest_manager::quest_completed, 0},
      {1, 3, false, quest_manager::quest_completed, 0},
  };
  for (const sound_case& c : cases) {
    SCOPED_TRACE(std::to_string(c.notify) + " " + std::to_string(c.kind) + " " + std::to_string(c.turn_in));
    // Each row needs its own data, so the fixture is rebuilt by hand; loading over a live list
    // would free the images it still uses.
    TearDown();
    SetUp();
    std::vector<quest_desc> quests = quest_kit_quests();
    quests[0].notify = c.notify;
    quests[0].kind = c.kind;
    if (!c.turn_in) quests[0].turn_in_giver.clear();
    load(quests);
    qm.frame(0.1f);
    qm.activate_quest(index("q_punch"));
    // Cleared after the activation, so that what remains in the log comes from finishing the quest
    // and not from offering or taking it.
    platform::call_log_clear();
    // completion_sounds is a running count, so the test compares the growth since this point with
    // the sounds in the log.
    const uint32_t counted = qm.completion_sounds;
    // Two events reach the target of 2; the frame that follows then moves the quest to its next
    // state.
    qm.on_quest_event(5, "PUNCH", 0);
    qm.on_quest_event(5, "PUNCH", 0);
    qm.frame(0.1f);
    EXPECT_EQ(state("q_punch"), c.after);
    const std::vector<std::string> sounds = posted_quest_sounds();
    EXPECT_EQ(sounds.size(), c.sounds);
    EXPECT_EQ(qm.completion_sounds - counted, c.sounds) << "the summary's count";
    for (const std::string& name : sounds) EXPECT_NE(name.find("ui_quest_complete"), std::string::npos) << name;
  }
}

// A quest's map points are named by its objectives, letter case aside; an
// empty slot names nothing and a quest is found by its exact name only.
TEST_F(QuestKit, AQuestsMapPointsAreItsObjectivesNames) {
  std::vector<quest_desc> quests = quest_kit_quests();
  // Fills the third objective slot, which shows that the search goes beyond the first objective.
  // The name is stored in upper case and asked for in lower case.
  quests[0].objectives[2] = quest_objective_desc{5, "DOCKS_FIGHT", 1, "DOCKS"};
  load(quests);
  const struct {
    const char* quest;
    const char* point;
    bool belongs;
  } cases[] = {
      {"q_punch", "PUNCH", true},        {"q_punch", "punch", true},     {"q_punch", "docks_fight", true},
      {"q_punch", "PUNC", false},        {"q_punch", "M_TEST", false},   {"q_mission", "M_TEST", true},
      {"Q_PUNCH", "PUNCH", false},       {"q_nobody", "PUNCH", false},   {"q_punch", "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(qm.name_belongs_to_quest(c.quest, c.point), c.belongs) << c.quest << " / " << c.point;
  EXPECT_FALSE(qm.name_belongs_to_quest(nullptr, "PUNCH"));
  EXPECT_FALSE(qm.name_belongs_to_quest("q_punch", nullptr));
}

TEST_F(QuestKit, WithoutTheSpawnTableManagerQuestEventsDoNothing) {
  load();
  qm.frame(0.1f);
  qm.activate_quest(index("q_punch"));
  // An event that arrives now is dropped, not queued: the counter is still 0 after the pointer is
  // put back.
  g_spawn_table_manager = nullptr;
  qm.on_quest_event(5, "PUNCH", 0);
  g_spawn_table_manager = &tables;
  EXPECT_EQ(counter("q_punch"), 0);
}

TEST_F(QuestKit, OncePerEntityCountsAnEntityOnceUntilAResetAndRemembersSixtyFour) {
  // q_series suits this test because it has no giver: the first frame activates it and it can take
  // events at once. The counter climbs to 68 here, so its target must not be lower than that.
  std::vector<quest_desc> quests = quest_kit_quests();
  quests[3].once_per_entity = 1;
  quests[3].reset_event = 7;
  load(quests);
  qm.frame(0.1f);
  ASSERT_EQ(state("q_series"), quest_manager::quest_active);
  qm.on_quest_event(5, "series", 42);
  qm.on_quest_event(5, "series", 42);
  EXPECT_EQ(counter("q_series"), 1) << "the same entity twice counts once";
  qm.on_game_event(8);
  EXPECT_EQ(counter("q_series"), 1) << "another reset event leaves it";
  // Event 7 matches reset_event, so the counter goes back to 0 and the entities remembered for
  // this quest are forgotten with it.
  qm.on_game_event(7);
  EXPECT_EQ(counter("q_series"), 0);
  EXPECT_EQ(qm.counted_count, 0u) << "the reset drops the quest's entries";
  qm.on_quest_event(5, "series", 42);
  EXPECT_EQ(counter("q_series"), 1) << "after the reset the entity counts again";
  // 64 entities are remembered; the 65th counts but is not remembered.
  for (uint32_t e = 100; e < 164; ++e) qm.on_quest_event(5, "series", e);
  EXPECT_EQ(qm.counted_count, 64u);
  EXPECT_EQ(counter("q_series"), 65);
  qm.on_quest_event(5, "series", 42);
  EXPECT_EQ(counter("q_series"), 65) << "the first entity is still remembered";
  qm.on_quest_event(5, "series", 163);
  EXPECT_EQ(counter("q_series"), 66) << "the 65th entity was counted but not remembered";
  qm.on_quest_event(5, "series", 500);
  qm.on_quest_event(5, "series", 500);
  EXPECT_EQ(counter("q_series"), 68) << "beyond the table the same entity counts every time";
  EXPECT_EQ(qm.counted_count, 64u);
}

TEST_F(QuestKit, DamageAndDefeatsCountByKindAndOncePerEntity) {
  // One row: the objective's kind, the two flag words of the damage, whether the victim was
  // defeated, and the counter after two equal hits.
  struct damage_case {
    int32_t kind;
    uint32_t flags, flags2;
    bool defeated;
    int32_t expected;  // after the same victim twice
  };
  // Kinds 8 and 15 appear both with and without a defeat, so a hit that leaves the victim standing
  // must keep them at 0. Bits 18 and 19 stay out of this table because they raise an event at the
  // victim, and this one is no real entity.
  const damage_case cases[] = {
      {7, 0, 0, false, 1},              // any damage
      {8, 0, 0, false, 0},              // a defeat is needed
      {8, 0, 0, true, 1},               // the same victim defeated twice counts once
      {9, 1u << 17, 0, false, 1},       // damage of the type of bit 17
      {10, 1u << 17, 0, false, 0},      // bit 15 wanted
      {15, 1u << 17, 0, false, 0},      // a defeat by it wanted
      {15, 1u << 17, 0, true, 1},
      {26, 0, 1u << 4, true, 1},        // defeat with bit 4 of the second word
  };
  int victim_a = 0;
  // The victim serves as an identity here: passing the same pointer twice means the same entity
  // twice.
  auto* victim = reinterpret_cast<entity_base*>(&victim_a);
  for (const damage_case& c : cases) {
    SCOPED_TRACE(c.kind);
    TearDown();
    SetUp();
    std::vector<quest_desc> quests = quest_kit_quests();
    quests[3].once_per_entity = 1;
    // The target of 5 keeps the objective open after the first hit. A second hit that does not
    // count is therefore refused for its entity, not because the objective is finished.
    quests[3].objectives[0] = quest_objective_desc{c.kind, "", 5, "HITS"};
    load(quests);
    qm.frame(0.1f);
    quest_damage d;
    d.flags = c.flags;
    d.flags2 = c.flags2;
    qm.on_damage(&d, victim, 10, c.defeated, false);
    qm.on_damage(&d, victim, 10, c.defeated, false);
    EXPECT_EQ(counter("q_series"), c.expected);
  }
  // A kind that tests flags fails without a damage record.
  qm.on_damage(nullptr, reinterpret_cast<entity_base*>(&victim_a + 1), 10, true, false);
  EXPECT_EQ(counter("q_series"), 1);
}

// The events a victim heard, by name.
std::vector<std::string>& victim_heard() {
  static std::vector<std::string> heard;
  return heard;
}
void note_swing_kicked(event*, uint32_t, uint32_t) { victim_heard().push_back("SWING_KICKED"); }
void note_momentum(event*, uint32_t, uint32_t) { victim_heard().push_back("HIT_WITH_MOMENTUM"); }

// A swing kick (bit 19) or a momentum hit (bit 18) is told to the victim,
// the kick first; whether or not any quest counted the damage.
TEST_F(QuestKit, ASwingKickOrAMomentumHitIsRaisedAtTheVictim) {
  struct raise_case {
    uint32_t flags;
    std::vector<std::string> heard;
  };
  // With both bits set the victim hears the kick alone, not the kick followed by the momentum hit.
  const raise_case cases[] = {
      {0, {}},
      {1u << 17, {}},
      {1u << 18, {"HIT_WITH_MOMENTUM"}},
      {1u << 19, {"SWING_KICKED"}},
      {(1u << 18) | (1u << 19), {"SWING_KICKED"}},
  };
  load();
  qm.frame(0.1f);
  const uint32_t counted = qm.victim_events;
  entity_base victim(string_hash("quest_victim"), entity_base::flag_visible);
  // The callbacks are tied to this victim's handle and stay registered after firing, so one
  // registration serves the whole loop.
  add_event_callback(string_hash("SWING_KICKED").value, victim.handle, note_swing_kicked, 0, false);
  add_event_callback(string_hash("HIT_WITH_MOMENTUM").value, victim.handle, note_momentum, 0, false);
  for (const raise_case& c : cases) {
    SCOPED_TRACE(c.flags);
    victim_heard().clear();
    quest_damage d;
    d.flags = c.flags;
    qm.on_damage(&d, &victim, 10, false, false);
    EXPECT_EQ(victim_heard(), c.heard);
  }
  victim_heard().clear();
  qm.on_damage(nullptr, &victim, 10, true, false);
  EXPECT_TRUE(victim_heard().empty()) << "no damage record, nothing to tell";
  // Three of the rows raise one event each: bit 18, bit 19, and both together. The rows without
  // these bits and the null record add nothing.
  EXPECT_EQ(qm.victim_events - counted, 3u) << "the summary's count";
}

TEST_F(QuestKit, CountedSeriesThinTheirProgressMessages) {
  // A target of 120 shows every tenth step and one of 60 every fifth, twelve lines either way; a
  // target of 30 shows every step.
  struct series_case {
    int32_t target;
    std::vector<int32_t> shown;
  };
  const series_case cases[] = {
      {120, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120}},
      {60, {5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60}},
      {30, {}},  // every step: filled below
  };
  for (const series_case& c : cases) {
    SCOPED_TRACE(c.target);
    TearDown();
    SetUp();
    std::vector<quest_desc> quests = quest_kit_quests();
    quests[3].objectives[0]->target = c.target;
    load(quests);
    qm.frame(0.1f);
    platform::call_log_clear();
    for (int32_t i = 0; i < c.target; ++i) qm.on_quest_event(5, "SERIES", 0);
    std::vector<int32_t> expected = c.shown;
    if (expected.empty())
      for (int32_t i = 1; i <= c.target; ++i) expected.push_back(i);
    const std::vector<std::string> lines = engine_calls("quest_hud_message");
    // Fatal, because the loop below uses one index for both vectors.
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t k = 0; k < lines.size(); ++k) {
      // The leading space keeps numbers apart: \" 10/120\" is not found in a line that ends in \"
      // 110/120\", though \"10/120\" would be.
      const std::string count = " " + std::to_string(expected[k]) + "/" + std::to_string(c.target);
      EXPECT_NE(lines[k].find(count), std::string::npos) << lines[k];
      EXPECT_NE(lines[k].find("FFFF7F00"), std::string::npos) << "the series colour";
    }
  }
}

TEST_F(QuestKit, ARepeatCounterAtObjectiveOneMakesTheFirstBeDoneAgain) {
  std::vector<quest_desc> quests = quest_kit_quests();
  quests[3].kind = 1;
  quests[3].objectives[0] = quest_objective_desc{5, "SERIES", 1, "ONE"};
  // Kind 6 is the repeat counter. When objective 0 reaches its target this one goes up, and as
  // long as it is below 3 objective 0 is set back to 0.
  quests[3].objectives[1] = quest_objective_desc{6, "", 3, "AGAIN"};
  load(quests);
  qm.frame(0.1f);
  platform::call_log_clear();
  for (int32_t round = 1; round <= 2; ++round) {
    qm.on_quest_event(5, "SERIES", 0);
    EXPECT_EQ(counter("q_series", 0), 0) << "round " << round;
    EXPECT_EQ(counter("q_series", 1), round);
  }
  // The third round brings the repeat counter to its target, so objective 0 keeps its 1 and both
  // objectives now stand finished together.
  qm.on_quest_event(5, "SERIES", 0);
  EXPECT_EQ(counter("q_series", 0), 1);
  EXPECT_EQ(counter("q_series", 1), 3);
  EXPECT_EQ(engine_calls("quest_hud_message").size(), 3u) << "only the repeat counter's lines show";
  qm.frame(0.1f);
  // Completed and awaiting turn-in are both fine here; what matters is that the quest has left the
  // active state.
  EXPECT_NE(state("q_series"), quest_manager::quest_active);
}

TEST_F(QuestKit, AFailedMissionObjectiveSendsTheQuestsBackToTheRestartQuest) {
  std::vector<quest_desc> quests = quest_kit_quests();
  // The restart quest ahead of the quest that fails, one quest between.
  std::swap(quests[0], quests[2]);  // q_mission_restart, q_mission, q_punch, q_series
  std::swap(quests[1], quests[2]);  // q_mission_restart, q_punch, q_mission, q_series
  load(quests);
  qm.frame(0.1f);
  qm.activate_quest(index("q_mission"));
  qm.activate_quest(index("q_punch"));
  EXPECT_EQ(counter("q_mission"), 0);
  // The mission name matches whatever its case. A start sets the objective of the active q_mission
  // to 1, while q_mission_restart is merely available and stays at 0.
  qm.on_mission_started("m_test");
  EXPECT_EQ(counter("q_mission"), 1);
  EXPECT_EQ(counter("q_mission_restart"), 0) << "only active quests hear it";
  // The change happens inside this call, with no frame in between. The restart quest at index 0
  // becomes active, and q_punch at index 1 and q_mission at index 2 are locked.
  qm.on_mission_failed("M_TEST");
  EXPECT_EQ(state("q_mission"), quest_manager::quest_locked);
  EXPECT_EQ(state("q_punch"), quest_manager::quest_locked) << "the quest between goes back too";
  EXPECT_EQ(state("q_mission_restart"), quest_manager::quest_active);
  // Success completes the restart quest's mission objective.
  qm.on_mission_started("M_TEST");
  // The counter of a mission objective marks a stage rather than a tally: 1 after the start and 3
  // after the success, which finishes it.
  qm.on_mission_succeeded("m_test");
  EXPECT_EQ(counter("q_mission_restart"), 3);
  qm.frame(0.1f);
  EXPECT_EQ(state("q_mission_restart"), quest_manager::quest_awaiting_turn_in);
}

TEST_F(QuestKit, RewardsPayAtMostSixtyFourPortionsTheLastTakingTheRest) {
  struct reward_case {
    float reward;
    std::vector<int32_t> first_and_last;  // count, first, last
  };
  // Portions are 20 points and the first takes the odd part: 45 is paid as 5, 20, 20. With 64
  // portions the last takes what is left: 2000 is 63 times 20, or 1260, then 740, and 2005 is 5,
  // then 62 times 20, then 760.
  const reward_case cases[] = {{100.0f, {5, 20, 20}}, {45.0f, {3, 5, 20}}, {2000.0f, {64, 20, 740}}, {2005.0f, {64, 5, 760}}};
  for (const reward_case& c : cases) {
    SCOPED_TRACE(c.reward);
    TearDown();
    SetUp();
    std::vector<quest_desc> quests = quest_kit_quests();
    quests[0].rpg_reward = c.reward;
    load(quests);
    platform::call_log_clear();
    // Called directly on a quest that was never offered or taken, so just the split of the reward
    // is measured.
    qm.grant_rewards(index("q_punch"));
    const std::vector<std::string> paid = engine_calls("quest_rpg_reward");
    ASSERT_EQ(static_cast<int32_t>(paid.size()), c.first_and_last[0]);
    int32_t total = 0;
    // stoi reads the number at the front of the logged arguments, which is the size of the
    // portion.
    for (const std::string& p : paid) total += std::stoi(p);
    EXPECT_EQ(total, static_cast<int32_t>(c.reward)) << "every point is paid";
    EXPECT_EQ(std::stoi(paid.front()), c.first_and_last[1]);
    EXPECT_EQ(std::stoi(paid.back()), c.first_and_last[2]);
  }
}

TEST_F(QuestKit, TheSaveBlockRoundTripsAndRefusesWhatDoesNotFit) {
  load();
  qm.frame(0.1f);
  qm.activate_quest(index("q_punch"));
  qm.on_quest_event(5, "PUNCH", 0);
  qm.take_collectible(3, 1);
  qm.giver_states[0].met = 1;
  const uint32_t size = qm.save_data_size();
  // 40 bytes for each of the four quests, 8 more, and 2500 for the collectibles, 2668 in all. The
  // list has only five collectibles, so 2500 is a floor and not their count.
  EXPECT_EQ(size, 4u * 40u + 8u + 2500u);
  // Filled with a value other than zero, so the check on the last byte shows that the writer
  // clears the collectible bytes nobody uses.
  std::vector<uint8_t> block(size, 0xEE);
  qm.write_save_data(block.data());
  EXPECT_EQ(block[size - 1], 0) << "the block is zero-filled";

  quest_manager fresh;
  g_quest_manager = &fresh;
  fresh.init_with_list(list);
  // The list is loaded first, so the block applies during this call. index() still asks qm, which
  // is valid because both managers were built from the same list in the same order.
  fresh.read_save_data(block.data(), size);
  EXPECT_EQ(fresh.quest_progress(index("q_punch")), quest_manager::quest_active);
  EXPECT_EQ(fresh.quests[index("q_punch")].counter[0], 1);
  EXPECT_EQ(fresh.quest_progress(index("q_mission")), quest_manager::quest_available);
  EXPECT_EQ(fresh.giver_states[0].met, 1);
  EXPECT_EQ(fresh.collected_count, 1) << "recounted";
  EXPECT_EQ(fresh.is_collected(3), 1);

  // A short block keeps the fresh state and says so.
  quest_manager other;
  g_quest_manager = &other;
  other.init_with_list(list);
  {
    debug_capture capture;
    // Four bytes short refuses the whole block: q_punch stays locked although its own record lies
    // well within the bytes given.
    other.read_save_data(block.data(), size - 4);
    EXPECT_TRUE(capture.contains("the quests start afresh")) << capture.text();
  }
  EXPECT_EQ(other.quest_progress(index("q_punch")), quest_manager::quest_locked);

  // A state that is not one of the seven bits becomes unavailable; the
  // upper 24 bits are dropped first.
  const int32_t punch = index("q_punch");
  const int32_t mission = index("q_mission");
  // 3 has two state bits set and is therefore no single state. The other value keeps its low 8
  // bits once the 0x100 is dropped, and those are the completed state.
  const uint32_t odd = 3, high = 0x100 | quest_manager::quest_completed;
  // The state is the 32-bit word at offset 32 of a 40-byte record: byte 32 for q_punch at index 0
  // and byte 72 for q_mission at index 1. memcpy avoids any need for alignment.
  std::memcpy(block.data() + punch * 40 + 32, &odd, 4);
  std::memcpy(block.data() + mission * 40 + 32, &high, 4);
  {
    debug_capture capture;
    other.read_save_data(block.data(), size);
    EXPECT_TRUE(capture.contains("it is unavailable again")) << capture.text();
  }
  EXPECT_EQ(other.quest_progress(punch), quest_manager::quest_locked);
  EXPECT_EQ(other.quest_progress(mission), quest_manager::quest_completed);
  // Bytes read before the list loads are kept and apply once it does.
  quest_manager early;
  g_quest_manager = &early;
  early.read_save_data(block.data(), size);
  // Until a list arrives the size reported is that of the kept bytes, so saving again now would
  // hand back the same block.
  EXPECT_EQ(early.save_data_size(), size);
  early.init_with_list(list);
  EXPECT_EQ(early.quest_progress(punch), quest_manager::quest_locked) << "the odd state, as above";
  EXPECT_EQ(early.quest_progress(mission), quest_manager::quest_completed);
  // The kept bytes are dropped once applied; from here on the size and the contents come from the
  // records.
  EXPECT_TRUE(early.saved_quest_data.empty());
  // The global goes back to qm before the local managers end. They shut down here, while the list
  // they were built from still exists.
  g_quest_manager = &qm;
  early.shutdown();
  other.shutdown();
  fresh.shutdown();
}

TEST_F(QuestKit, MoreThanTwoThousandFiveHundredCollectiblesSizeTheBlockByTheirCount) {
  quest_list_desc l = quest_kit_list();
  l.collectibles.assign(2601, {0.0f, 0.0f, 0.0f});
  load(quest_kit_quests(), l);
  EXPECT_EQ(qm.collected.size(), 2601u) << "every collectible keeps its byte";
  const uint32_t size = qm.save_data_size();
  // Above 2500 the collectible part follows the count, rounded up to a multiple of 4: 2601 becomes
  // 2604.
  EXPECT_EQ(size, 4u * 40u + 8u + 2604u);
  // The byte is set without going through take_collectible, so the count of 1 checked below must
  // come from recounting during the read. It is cleared again before the read so that the block
  // has to bring it back.
  qm.collected[2600] = 1;
  std::vector<uint8_t> block(size);
  qm.write_save_data(block.data());
  qm.collected[2600] = 0;
  qm.read_save_data(block.data(), size);
  EXPECT_EQ(qm.collected[2600], 1);
  EXPECT_EQ(qm.collected_count, 1);
}

TEST_F(QuestKit, ALoadResetsQuestsWithAResetEventAndSetsTheNarrationVariables) {
  std::vector<quest_desc> quests = quest_kit_quests();
  // Any reset event will do: game event 7 wiped only the quest that named 7, whereas a load counts
  // as event 10 and wipes this quest, which names 6.
  quests[3].reset_event = 6;
  quests[0].name = "Vorrel Fight";
  load(quests);
  qm.frame(0.1f);
  qm.on_quest_event(5, "SERIES", 0);
  // Written straight into the record, so that the block holds a completed quest without playing it
  // through.
  qm.quests[0].progress = quest_manager::quest_completed;
  std::vector<uint8_t> block(qm.save_data_size());
  qm.write_save_data(block.data());
  platform::call_log_clear();
  qm.read_save_data(block.data(), static_cast<uint32_t>(block.size()));
  EXPECT_EQ(counter("q_series"), 0) << "reset event 10 wipes every quest with a reset event";
  // The whole list is compared, so exactly one variable may be set, the one that goes with the
  // completed quest.
  EXPECT_EQ(engine_calls("quest_set_game_variable"), std::vector<std::string>{"gv_end_bridge_narration 1"});
}

// The objective lines a load shows for the active quests are held back
// while a menu is busy (the pause menu's load), and shown otherwise.
TEST_F(QuestKit, ALoadHoldsTheObjectiveLinesBackWhileAMenuIsBusy) {
  // Static because the hook is a lambda without captures, and a local of the test would need one.
  static bool busy;
  mission_ui_services hooks = mission_ui();
  hooks.menu_busy = [] { return busy; };
  scoped_install<mission_ui_services> with_menu(mission_ui, hooks);
  load();
  qm.frame(0.1f);
  // With every quest active, the load has objective lines to show for each quest that has any left
  // to tell.
  for (quest_manager::quest_record& q : qm.quests) q.progress = quest_manager::quest_active;
  std::vector<uint8_t> block(qm.save_data_size());
  qm.write_save_data(block.data());

  // An objective line is the message box's five-second entry with the
  // timing pair 0.0 and 2.0.
  const auto objective_lines = [] {
    std::vector<std::string> lines;
    // Other messages use the same call, so the objective lines are picked out by their timing and
    // not counted from the raw log.
    for (const std::string& m : engine_calls("quest_hud_message"))
      if (m.find("\" 5 0 0 2 ") != std::string::npos) lines.push_back(m);
    return lines;
  };
  busy = false;
  platform::call_log_clear();
  const uint32_t counted = qm.objective_lines_shown;
  qm.read_save_data(block.data(), static_cast<uint32_t>(block.size()));
  const size_t shown = objective_lines().size();
  // Without this the second half could pass by comparing zero with zero.
  ASSERT_GT(shown, 0u);
  EXPECT_EQ(qm.objective_lines_held, 0u);
  EXPECT_EQ(qm.objective_lines_shown - counted, shown) << "the summary's count";

  busy = true;
  platform::call_log_clear();
  qm.read_save_data(block.data(), static_cast<uint32_t>(block.size()));
  EXPECT_TRUE(objective_lines().empty());
  // The same block is read twice, so the lines held back now must equal the lines shown before;
  // none is lost from the count.
  EXPECT_EQ(qm.objective_lines_held, shown);
}

TEST_F(QuestKit, TheFinalQuestDoneBetweenMissionsResetsTheGameAndEveryQuest) {
  std::vector<quest_desc> quests = quest_kit_quests();
  // The final quest is recognised by its name when the list loads, which gives final_quest the
  // index 2.
  quests[2].name = "Fight Mega Murkhal 4";
  load(quests);
  ASSERT_EQ(qm.final_quest, 2);
  qm.frame(0.1f);
  qm.activate_quest(index("q_punch"));
  // Set directly to skip the quest's objectives. The awaiting state is enough; the reset does not
  // need the quest to be turned in.
  qm.quests[2].progress = quest_manager::quest_awaiting_turn_in;
  missions.state = ms_in_mission;
  qm.frame(0.1f);
  EXPECT_EQ(state("q_punch"), quest_manager::quest_active) << "not while a mission runs";
  missions.state = ms_between_missions;
  // This frame finds the quest done and no mission running, so it resets the game variables and
  // locks all quests, the active q_punch among them. It leaves the dirty mark set for the next
  // frame.
  qm.frame(0.1f);
  for (const auto& q : qm.quests) EXPECT_EQ(q.progress, quest_manager::quest_locked) << q.name;
  EXPECT_EQ(missions.game_vars_reset, 1);
  EXPECT_EQ(qm.availability_dirty, 1) << "the quests are offered again next frame";
}

TEST_F(QuestKit, TheMissionManagerMarksAvailabilityAndResetsTheQuests) {
  load();
  qm.frame(0.1f);
  qm.frame(0.1f);  // the first frame's activation asks for one more pass
  ASSERT_EQ(qm.availability_dirty, 0);
  // Even zero points mark the availability. The mark reaches qm because the fixture made it the
  // global manager.
  missions.award_meter_points(0);
  EXPECT_EQ(qm.availability_dirty, 1);
  qm.frame(0.1f);
  // Resetting the game variables takes the quests along within the call, so no frame is needed
  // before the check.
  missions.reset_game_vars();
  for (const auto& q : qm.quests) EXPECT_EQ(q.progress, quest_manager::quest_locked) << q.name;
}

TEST_F(QuestKit, WithoutAListTheSaveBytesAreKeptAsGiven) {
  const uint8_t bytes[] = {1, 2, 3};
  qm.read_save_data(bytes, 3);
  // Fatal, because write_save_data below writes as many bytes as this size says and the array has
  // room for three. With no list the bytes are not checked against a layout, so even three are
  // kept.
  ASSERT_EQ(qm.save_data_size(), 3u);
  uint8_t out[3] = {};
  qm.write_save_data(out);
  EXPECT_EQ(std::memcmp(out, bytes, 3), 0);
}


// The kit's quests and its list in packs of their own, as the game streams
// them, the list naming a condition for "q_punch" in place of the quest's
// own. Each pack releases what it loaded and nothing of the other's,
// whichever goes first; the slot a pack leaves is freed at once, as the
// next pack read into it would overwrite it.
class QuestKitPacks : public QuestKit {
 protected:
  void SetUp() override {
    QuestKit::SetUp();
    install_quest_resource_handlers();
  }
  // The manager lets go first, since its records point into the packs. The list's pack goes next
  // because its directory has the group's directory as parent, and the handler table is reset only
  // once both packs have used it to unload.
  void TearDown() override {
    qm.shutdown();
    unload(list_pack);
    unload(group_pack);
    resource_handler_table_reset();
    QuestKit::TearDown();
  }
  // Two alternatives, each carrying a name (kept, though its kind never
  // reads it) so that their release shows.
  static std::shared_ptr<condition_desc> either(std::shared_ptr<condition_desc> a, const char* a_name,
                                                std::shared_ptr<condition_desc> b, const char* b_name) {
    a->name = a_name;
    b->name = b_name;
    // Takes ownership of the second condition and returns the first as the head; the pair holds
    // when either one holds.
    a->or_next = std::move(b);
    return a;
  }
  std::unique_ptr<pack_test::loaded_pack> load_pack(const char* name, uint32_t type, const std::vector<uint8_t>& bytes,
                                                    pack_directory* parent) {
    pack_writer w;
    w.add(name, type, bytes);
    auto pack = std::make_unique<pack_test::loaded_pack>(w);
    if (pack->slot.directory == nullptr) return nullptr;
    // Set before the load step, because the list looks for its group while it loads and finds it
    // through the parent directory. The group's own pack is given null.
    pack->slot.directory->parent = parent;
    resource_context_scope loading(&pack->slot);
    // A true result means the step has not finished the load, which is treated as a failure here:
    // the function returns null and the pack is freed.
    if (pack->slot.load_step(nullptr)) return nullptr;
    return pack;
  }
  // The group first, then the list that finds it, then the manager's tables.
  void load_packs() {
    std::vector<quest_desc> quests = quest_kit_quests();
    // Holds in act 0: the quest would be offered on its own condition.
    quests[0].condition =
        either(condition_node("act", "1", ">="), "own_act", condition_node("hood1", "0", ">="), "own_hood");
    quest_list_desc l = quest_kit_list();
    // Fails in act 0.
    l.availability = {{"punch_gate", "q_punch", "", either(condition_node("act", "3", ">="), "listed_act",
                                                           condition_node("hood2", "5", ">="), "listed_hood")}};
    group_pack = load_pack(quest_kit::group, quest_descriptions_resource_type, quest_descriptions_image(0, quests),
                           nullptr);
    ASSERT_NE(group_pack, nullptr);
    list_pack = load_pack(quest_kit::list, quest_list_resource_type, quest_list_image(l), group_pack->slot.directory);
    ASSERT_NE(list_pack, nullptr);
    {
      // Makes the list's pack the context for both lookups: the list is found in it directly and
      // the group through its parent.
      resource_context_scope here(&list_pack->slot);
      group = static_cast<quest_descriptions*>(
          resource_find(resource_key(compute_string_hash(quest_kit::group), quest_descriptions_resource_type), nullptr,
                        nullptr));
      list = static_cast<quest_list*>(resource_find(
          resource_key(compute_string_hash(quest_kit::list), quest_list_resource_type), nullptr, nullptr));
    }
    ASSERT_NE(group, nullptr);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->groups.count, 1u);
    ASSERT_EQ(list->groups.data[0].descriptions, group) << "the list finds the group in its parent pack";
    ASSERT_EQ(list->availability.count, 1u);
    qm.init_with_list(list);
  }
  // Releases the pack's resources and frees its block.
  void unload(std::unique_ptr<pack_test::loaded_pack>& pack) {
    if (pack == nullptr) return;
    // The resources release their members while the pack's block still exists; the reset then
    // frees the block. Clearing the pointer makes a second call harmless.
    pack->slot.unload_step(nullptr);
    pack.reset();
  }
  // The tree of two alternatives is still whole: its owner has not let it go.
  static void expect_whole(const state_condition* c, const char* first, const char* second) {
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->name.c_str(), first);
    ASSERT_NE(c->or_next, nullptr);
    EXPECT_STREQ(c->or_next->name.c_str(), second);
  }

  std::unique_ptr<pack_test::loaded_pack> group_pack, list_pack;
};

TEST_F(QuestKitPacks, EachPackReleasesOnlyItsOwnConditionsWhicheverUnloadsFirst) {
  for (const bool list_first : {false, true}) {
    SCOPED_TRACE(list_first ? "the list's pack first" : "the group's pack first");
    // Taken before anything loads. Ending above this count means a name was never released, ending
    // below it means one was released twice.
    const int live = mString::live_count();
    // A fatal assertion inside the helper returns from the helper alone, so this wrapper is what
    // stops the test when loading fails.
    ASSERT_NO_FATAL_FAILURE(load_packs());
    qm.frame(0.1f);
    // In act 0 the quest's own condition would offer it and the listed one refuses, so the locked
    // state shows that the listed one counts.
    EXPECT_EQ(state("q_punch"), quest_manager::quest_locked) << "the list's condition stands for the quest's own";
    EXPECT_EQ(state("q_mission"), quest_manager::quest_available) << "a quest the list does not name keeps its own";
    // Both pointers are taken while both packs are loaded, so each tree can still be reached after
    // the other pack has gone.
    quest_descriptor* punch = group->quests.data[0];
    state_condition* listed = list->availability.data[0]->condition;
    if (list_first) {
      unload(list_pack);
      list = nullptr;
      // The list's pack is freed, yet the condition that came with the group's pack is intact,
      // even though the list had put another in its place.
      expect_whole(punch->condition, "own_act", "own_hood");
      unload(group_pack);
    } else {
      unload(group_pack);
      group = nullptr;
      // The reverse order: the group's pack is freed together with the quest, and the condition
      // named by the list must not have gone with it.
      expect_whole(listed, "listed_act", "listed_hood");
      unload(list_pack);
    }
    // Both pointers must be null before the base TearDown, which releases the members of whatever
    // they still point at; the packs have already done that.
    group = nullptr;
    list = nullptr;
    qm.shutdown();
    EXPECT_EQ(mString::live_count(), live) << "every condition's names are released once";
  }
}

}  // namespace
