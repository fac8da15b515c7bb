/*
 * Tests the objective registry both directly, where each call names its owner, and through the
 * script functions, which take the owner from the running mission. The fixture builds the event
 * registry, the mission manager and a new objective registry for every test. run_mission and
 * end_mission set the manager's state and raise the two mission events, so launches and
 * terminations reach the registry through its real callbacks.
 */
#include "world/missions/objectives/mission_objective_registry.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>

#include "core/strings/string_hash.h"
#include "entity/handles/entity_handle.h"
#include "entity/events/event_registry.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/game_data/lang_writer.h"
#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"
#include "world/missions/objectives/mission_script_functions.h"
#include "world/missions/mission_manager.h"

namespace {


// Owns the mission manager that the global pointer refers to during a test, and the buffer behind
// any installed texts.
class MissionObjectives : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handle table and the event registry are set up first, because the objective registry
    // attaches its callbacks as it is constructed.
    entity_handle_table_init();
    event_registry_setup();
    g_mission_manager = &manager;
    mission_objective_forget_owner();
    // Drops any registry left from before, so that instance() constructs a new one whose callbacks
    // go to the event registry just set up.
    mission_objective_registry::destroy();
    reg = mission_objective_registry::instance();
    ASSERT_NE(reg, nullptr);
  }
  void TearDown() override {
    // Done while texts_buffer_ still holds its data; the buffer is freed only with the fixture,
    // after TearDown.
    if (texts_ != nullptr) texts_->release_members();
    // Has to come before event_registry_shutdown, since the destructor removes its callbacks from
    // the event registry.
    mission_objective_registry::destroy();
    mission_objective_forget_owner();
    g_mission_manager = nullptr;
    global_text_table_set(nullptr);
    event_registry_shutdown();
    entity_handle_table_free();
  }
  // State and script index are set before the event is raised, because the launch handler reads
  // the running index at that moment.
  void run_mission(uint32_t script) {
    manager.state = ms_in_mission;
    manager.running.script_index = static_cast<int32_t>(script);
    raise_event(string_hash("MISSION_LAUNCHED").value, 0);
  }
  // Raises the event while the manager is still in its mission state. The script index is left as
  // it was, so code that fetched it afterwards would still get the old mission.
  void end_mission() {
    raise_event(string_hash("MISSION_TERMINATED").value, 0);
    manager.state = ms_between_missions;
  }
  // The current language's table with these texts, released at tear-down.
  void install_texts(std::initializer_list<std::pair<int32_t, const char*>> rows) {
    lang_writer w;
    for (const auto& [id, text] : rows) w.set_id_text(id, text);
    // Held in a member because the table is used long after this function returns.
    texts_buffer_ = std::make_unique<fixture_buffer>(w.finish());
    texts_ = localized_string_table_fixup(texts_buffer_->data(), texts_buffer_->size());
    ASSERT_NE(texts_, nullptr);
    global_text_table_set(texts_);
  }
  mission_manager manager;
  mission_objective_registry* reg = nullptr;
  std::unique_ptr<fixture_buffer> texts_buffer_;
  localized_string_table* texts_ = nullptr;
};

TEST_F(MissionObjectives, RegistrationIsRefusedWithoutOwnerOrWithMinusOneOrTwice) {
  // Each of the first three calls has one forbidden argument, so each refusal is tested by itself.
  EXPECT_FALSE(reg->register_objective(0, 3, 10));
  EXPECT_FALSE(reg->register_objective(5, 0xFFFFFFFFu, 10));
  EXPECT_FALSE(reg->register_objective(5, 3, -1));
  EXPECT_TRUE(reg->register_objective(5, 3, 10));
  // A different text id does not replace the record; the check of text_id at the end still finds
  // 10.
  EXPECT_FALSE(reg->register_objective(5, 3, 11));
  EXPECT_TRUE(reg->register_objective(6, 3, 11));  // another owner may use the id
  const mission_objective_record* r = reg->find(5, 3);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->state, mission_objective_record::open);
  EXPECT_EQ(r->target, 1.0f);
  EXPECT_EQ(r->actual, 0.0f);
  EXPECT_EQ(r->initial, 0.0f);
  EXPECT_EQ(r->text_id, 10);
}

TEST_F(MissionObjectives, RecordsKeepAscendingIdsAndUnregisterRemovesOne) {
  // This order covers each insertion case: 7 into an empty list, 2 at the front, 9 at the end and
  // 4 between 2 and 7.
  for (uint32_t id : {7u, 2u, 9u, 4u}) ASSERT_TRUE(reg->register_objective(1, id, 0));
  std::vector<uint32_t> ids;
  for (const auto& r : reg->find_group(1)->records) ids.push_back(r.id);
  EXPECT_EQ(ids, (std::vector<uint32_t>{2, 4, 7, 9}));
  EXPECT_TRUE(reg->unregister_objective(1, 4));
  // Fails because the record is gone, while the next line fails because owner 2 has no group.
  EXPECT_FALSE(reg->unregister_objective(1, 4));
  EXPECT_FALSE(reg->unregister_objective(2, 7));
  EXPECT_FALSE(reg->is_registered(1, 4));
  EXPECT_TRUE(reg->is_registered(1, 7));
}

TEST_F(MissionObjectives, ActualEqualToTargetCompletesAndOnlyWithdrawingReopens) {
  // Makes 12 the owner for the script functions below, which are given no owner.
  run_mission(12);
  // Registers id 3 with text id 50 and a target of 4. The script functions report success as 1.0
  // and failure as 0.0.
  ASSERT_EQ(register_mission_objective(3, 50, 4.0f), 1.0f);
  EXPECT_EQ(set_mission_objective_actual(3, 4.5f), 1.0f);
  EXPECT_EQ(mission_objective_is_complete(3), 0.0f);  // passing the target is not reaching it
  EXPECT_EQ(set_mission_objective_actual(3, 4.0f), 1.0f);
  EXPECT_EQ(mission_objective_is_complete(3), 1.0f);
  // Moving actual away from the target changes the number but not the state.
  set_mission_objective_actual(3, 0.0f);
  EXPECT_EQ(mission_objective_is_complete(3), 1.0f);  // stays complete
  EXPECT_EQ(mission_objective_actual(3), 0.0f);

  // An argument of 0 withdraws completion; calling it without one, as further down, completes the
  // record.
  EXPECT_EQ(set_mission_objective_complete(3, 0.0f), 1.0f);
  EXPECT_EQ(mission_objective_is_complete(3), 0.0f);
  EXPECT_EQ(mission_objective_actual(3), 0.0f);  // the initial value
  EXPECT_EQ(set_mission_objective_complete(3), 1.0f);
  EXPECT_EQ(mission_objective_is_complete(3), 1.0f);
  EXPECT_EQ(mission_objective_actual(3), 4.0f);  // completion sets actual to the target

  // Missing records: queries answer false or 0, setters do nothing and answer false.
  EXPECT_EQ(mission_objective_is_registered(8), 0.0f);
  EXPECT_EQ(mission_objective_is_complete(8), 0.0f);
  EXPECT_EQ(mission_objective_actual(8), 0.0f);
  EXPECT_EQ(set_mission_objective_actual(8, 1.0f), 0.0f);
  EXPECT_EQ(set_mission_objective_complete(8, 1.0f), 0.0f);
  EXPECT_EQ(unregister_mission_objective(8), 0.0f);
}

TEST_F(MissionObjectives, SettingATargetThatEqualsTheActualCompletes) {
  ASSERT_TRUE(reg->register_objective(4, 1, 0));
  // The target is still the 1.0 set at registration, so 3 is past it without equalling it. Raising
  // the target to 3 then makes the two equal and completes the record.
  reg->set_actual(4, 1, 3.0f);
  EXPECT_FALSE(reg->is_complete(4, 1));
  EXPECT_TRUE(reg->set_target(4, 1, 3.0f));
  EXPECT_TRUE(reg->is_complete(4, 1));
  EXPECT_FALSE(reg->set_target(4, 2, 3.0f));
  // A target of 0 completes at once a record whose actual is still 0.
  run_mission(4);
  ASSERT_EQ(register_mission_objective(2, 0, 0.0f), 1.0f);
  EXPECT_EQ(mission_objective_is_complete(2), 1.0f);
}

TEST_F(MissionObjectives, CallOwnerIsTheRunningScriptAndIsRememberedAfterwards) {
  // Owner 0 is refused, and as 0 is not kept as a remembered owner, the missions started below are
  // still picked up.
  EXPECT_EQ(register_mission_objective(1, 0), 0.0f);  // no mission ever ran: owner 0
  run_mission(21);
  EXPECT_EQ(reg->current_owner(), 21u);
  EXPECT_EQ(register_mission_objective(1, 0), 1.0f);
  EXPECT_EQ(mission_objective_is_registered(1), 1.0f);
  EXPECT_TRUE(reg->is_registered(21, 1));
  EXPECT_EQ(set_mission_objective_complete(1), 1.0f);
  end_mission();
  // The registry's current owner is cleared on termination, while the owner remembered for script
  // calls is still 21.
  EXPECT_EQ(reg->current_owner(), 0u);
  // Outside a mission the remembered owner still answers.
  EXPECT_EQ(mission_objective_is_registered(1), 1.0f);
  EXPECT_EQ(mission_objective_is_complete(1), 1.0f);
  // Termination moved the record to the second completed state, which is_complete reports as
  // complete too.
  EXPECT_EQ(reg->find(21, 1)->state, mission_objective_record::complete_mission_over);
  // A new mission replaces the remembered owner with 30. The record with id 1 still exists, but
  // under owner 21.
  run_mission(30);
  EXPECT_EQ(mission_objective_is_registered(1), 0.0f);  // another mission's records
}

TEST_F(MissionObjectives, TerminationPromotesOnlyCompletedRecordsOfTheCurrentOwner) {
  run_mission(9);
  ASSERT_TRUE(reg->register_objective(9, 1, 0));
  ASSERT_TRUE(reg->register_objective(9, 2, 0));
  // The same id under an owner that is not current: it gets completed but must not be promoted.
  ASSERT_TRUE(reg->register_objective(8, 1, 0));
  reg->set_complete(9, 1, true);
  reg->set_complete(8, 1, true);
  end_mission();
  EXPECT_EQ(reg->find(9, 1)->state, mission_objective_record::complete_mission_over);
  // An open record of the current owner is left open when the mission ends.
  EXPECT_EQ(reg->find(9, 2)->state, mission_objective_record::open);
  EXPECT_EQ(reg->find(8, 1)->state, mission_objective_record::complete);
  // Withdrawing completion works from either completed state.
  EXPECT_TRUE(reg->set_complete(9, 1, false));
  EXPECT_EQ(reg->find(9, 1)->state, mission_objective_record::open);
}

TEST_F(MissionObjectives, DestroyedRegistryHearsNoMoreEvents) {
  mission_objective_registry::destroy();
  // The destructor has detached both callbacks by now, and on_event also ignores events while
  // there is no registry.
  run_mission(3);  // must not reach the deleted registry
  end_mission();
  // Constructs a new registry, whose current owner starts at 0.
  reg = mission_objective_registry::instance();
  EXPECT_EQ(reg->current_owner(), 0u);
}

TEST_F(MissionObjectives, RecordTextsComeFromTheTableAndShowTheTarget) {
  install_texts({{5, "Collect %d of them (%f)"}});
  ASSERT_TRUE(reg->register_objective(2, 1, 5));
  // No target has been set yet, so the text shows the 1.0 from registration, as "1" and as
  // "1.000".
  EXPECT_STREQ(reg->find(2, 1)->text.c_str(), "Collect 1 of them (1.000)");
  // Shows that the text is made again with the new target: 7.9 is cut to 7 for "%d" and printed as
  // 7.900 for "%f".
  reg->set_target(2, 1, 7.9f);
  EXPECT_STREQ(reg->find(2, 1)->text.c_str(), "Collect 7 of them (7.900)");
  // Text id -1 never reaches the table, so the result is "N/A" even though a table is installed.
  mission_objective_record none(1, -1, 1.0f, 0.0f, 0);
  EXPECT_STREQ(none.text.c_str(), "N/A");
}

// The constructor stores its arguments with initial = actual and formats the
// text at once; a copy carries every field, its text a copy of its own.
TEST_F(MissionObjectives, RecordConstructorAndCopyKeepEveryField) {
  install_texts({{8, "Hit %d"}});
  // An actual of 2.5 rather than 0 shows that initial is taken from the argument and is not a
  // fixed zero.
  mission_objective_record r(77, 8, 4.0f, 2.5f, 1);
  EXPECT_EQ(r.state, mission_objective_record::open);
  EXPECT_EQ(r.id, 77u);
  EXPECT_EQ(r.text_id, 8);
  EXPECT_EQ(r.target, 4.0f);
  EXPECT_EQ(r.actual, 2.5f);
  EXPECT_EQ(r.initial, 2.5f);
  EXPECT_EQ(r.reserved, 1u);
  EXPECT_STREQ(r.text.c_str(), "Hit 4");

  // Changing state and actual before copying makes actual (4) differ from initial (2.5). A copy
  // built again from the constructor's arguments would come out open, with both values equal.
  r.state = mission_objective_record::complete;
  r.actual = 4.0f;
  mission_objective_record c(r);
  // Starts with other values in nearly every field, so any field the assignment missed would show
  // in the loop.
  mission_objective_record assigned(1, -1, 1.0f, 0.0f, 0);
  assigned = r;
  for (const mission_objective_record* k : {&c, &assigned}) {
    EXPECT_EQ(k->state, mission_objective_record::complete);
    EXPECT_EQ(k->id, 77u);
    EXPECT_EQ(k->text_id, 8);
    EXPECT_EQ(k->target, 4.0f);
    EXPECT_EQ(k->actual, 4.0f);
    EXPECT_EQ(k->initial, 2.5f);
    EXPECT_EQ(k->reserved, 1u);
    EXPECT_STREQ(k->text.c_str(), "Hit 4");
  }
  // Writes to one copy only; the source and the other copy must keep their own text.
  c.text = "changed";
  EXPECT_STREQ(r.text.c_str(), "Hit 4");
  EXPECT_STREQ(assigned.text.c_str(), "Hit 4");
}

}  // namespace
