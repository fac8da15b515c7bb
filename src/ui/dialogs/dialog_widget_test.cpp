/*
 * Drives the dialog widgets through their public calls, mostly with no model bound, and checks
 * what a player or a script would notice: events, sounds, pauses, visible lines and results. Time
 * passes only through Update, so each test picks its steps to land before or after the 0.5 s fade
 * or the 1.5 s results delay. The DialogWidget fixture records raised events in one global list
 * and counts sounds from the platform call log, and both start empty for each test. DialogBinding
 * instead sets up a world holding a named model, for the one test that binds assets. The reward
 * helpers are checked as plain functions, without a dialog.
 */
#include "ui/dialogs/dialog_widget.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "common/call_log.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_names.h"
#include "ui/dialogs/dialog_test_support.h"
#include "ui/text/text.h"
#include "ui/hud/hud_input_test_support.h"
#include "ui/text/text_test_support.h"
#include "ui/widgets/widget_model_test_support.h"
#include "core/strings/string_hash.h"
#include "resources/text/language.h"
#include "twl/twl_control.h"
#include "world/missions/objectives/mission_progression_data.h"

namespace {

// Holds the id of each event raised since SetUp, in order. It is global because the callback is a
// plain function with no fixture to reach.
std::vector<uint32_t> g_events;
// Stores only the callback's data word. SetUp registers every event with its own id as that word,
// which is how one function can serve all five events.
void record_event(event*, uint32_t, uint32_t data) { g_events.push_back(data); }

// The text tests' fonts lay the lines out, so they type at their own speed.
class DialogWidget : public ui_text_test::text_fixture {
 protected:
  // The base fixture comes first, and TearDown undoes the steps in reverse order. The call log is
  // cleared last so that nothing logged during the set-up is counted by a test.
  void SetUp() override {
    text_fixture::SetUp();
    entity_handle_table_init();
    event_registry_setup();
    g_events.clear();
    for (uint32_t id : {event_id::DIALOG_3D_ENTERED, event_id::DIALOG_3D_EXITED, event_id::DIALOG_3D_SELECTION,
                        event_id::DIALOG_3D_RESULTS_COMPLETED, event_id::DIALOG_3D_FADED})
      add_global_event_callback(id, record_event, id, false);
    platform::call_log_clear();
  }
  void TearDown() override {
    event_registry_shutdown();
    entity_handle_table_free();
    text_fixture::TearDown();
  }
  // Counts over the whole test, since the list is emptied only in SetUp. A test that loops over
  // several dialogs would see the sum.
  int events_of(uint32_t id) const {
    int n = 0;
    for (uint32_t e : g_events) n += e == id;
    return n;
  }
  // Counts since the last call_log_clear, and the logged arguments must equal the name exactly.
  // Tests that loop over cases clear the log at the start of each turn.
  static int sounds(const char* name) {
    int n = 0;
    for (const platform::call_record& c : platform::call_log_snapshot())
      n += c.call == "sound_post_event" && c.args == name;
    return n;
  }
  // Open, then past the 0.5 s in which buttons are ignored.
  void open_settled(IGO3DDialogWidget& d, int32_t mode) {
    // The two steps add up to 0.6 s, past the 0.5 s fade. A failing ASSERT here returns only from
    // this helper, so the calling test would still run on.
    d.Open(mode);
    d.Update(0.3f);
    d.Update(0.3f);
    ASSERT_TRUE(d.IsIdle());
  }
  // Supplies the pause and unpause counts read through dialog_game::now(). As a fixture member it
  // is made anew for each test and outlives TearDown.
  dialog_game_scope game;
};

TEST_F(DialogWidget, ScriptDialogOptionCases) {
  // The selection and the confirm result are separate answers. With both options offered, confirm
  // and cancel each leave result 1, and only confirm_result (1 or 0) tells them apart. Without any
  // option GetResult falls back to the result code, hence 0 after cancel and 1 after confirm in
  // the last two rows.
  struct row {
    bool option1, option2;
    bool cancel;  // else confirm
    bool closes;
    int32_t result, confirm_result;
    int ok_sounds, cancel_sounds;
  } cases[] = {
      {true, false, true, false, 1, 0, 0, 0},   // only the first: cancel does nothing
      {true, false, false, true, 1, 1, 1, 0},   // confirm closes
      {false, true, false, true, 2, 1, 0, 0},   // only the second: confirm closes silently
      {false, true, true, true, 2, 0, 0, 1},    // cancel closes with its sound
      {true, true, false, true, 1, 1, 1, 0},
      {true, true, true, true, 1, 0, 0, 1},
      {false, false, true, false, 0, 0, 0, 0},  // no option: cancel does nothing
      {false, false, false, true, 1, 1, 0, 0},  // confirm closes with the result
  };
  for (const row& r : cases) {
    platform::call_log_clear();
    IGO3DPauselessDialogWidget d;
    d.Clear();
    d.ShowOption1(r.option1);
    d.ShowOption2(r.option2);
    open_settled(d, 2);
    // The qualified call switches off virtual dispatch, so the base class's confirm is tested here
    // and not the pauseless override, which first finishes the typing and raises the selection
    // event.
    if (r.cancel)
      d.OnCancel();
    else
      d.IGO3DDialogWidget::OnConfirm();
    // Closing is read from the active flag because the dialog stays visible until its fade out has
    // run.
    EXPECT_EQ(!d.IsActive(), r.closes) << r.option1 << r.option2 << r.cancel;
    EXPECT_EQ(d.GetResult(), r.result) << r.option1 << r.option2 << r.cancel;
    EXPECT_EQ(d.GetConfirmResult(), r.confirm_result) << r.option1 << r.option2 << r.cancel;
    EXPECT_EQ(sounds("ui_button_ok"), r.ok_sounds) << r.option1 << r.option2 << r.cancel;
    EXPECT_EQ(sounds("ui_button_cancel"), r.cancel_sounds) << r.option1 << r.option2 << r.cancel;
  }
}

TEST_F(DialogWidget, OpenPausesAndTheHiddenDialogResumesWhatItPaused) {
  IGO3DPauselessDialogWidget d;
  d.Open(2);
  EXPECT_EQ(dialog_game::now().pauses, 1);
  EXPECT_EQ(events_of(event_id::DIALOG_3D_ENTERED), 1);
  d.Open(2);
  EXPECT_EQ(dialog_game::now().pauses, 1) << "a second open changes nothing";
  EXPECT_EQ(events_of(event_id::DIALOG_3D_ENTERED), 1);
  // Completes the opening fade, so that the steps after Close measure the closing fade alone: 0.4
  // s is short of 0.5 s, and the further 0.1 s reaches it.
  d.Update(0.6f);
  d.Close();
  EXPECT_EQ(events_of(event_id::DIALOG_3D_EXITED), 1);
  d.Update(0.4f);
  EXPECT_TRUE(d.IsVisible()) << "closing takes 0.5 s";
  EXPECT_EQ(dialog_game::now().unpauses, 0);
  d.Update(0.1f);
  EXPECT_FALSE(d.IsVisible());
  EXPECT_FLOAT_EQ(d.GetAlpha(), 0.0f);
  EXPECT_EQ(dialog_game::now().unpauses, 1);
  EXPECT_EQ(events_of(event_id::DIALOG_3D_FADED), 1);

  // The same widget is opened again, so whether play was already paused has to be noted afresh at
  // each opening. The counts carry on from the first half, and staying at 1 means neither call was
  // made this time.
  g_game_state.paused = true;
  d.Open(2);
  d.Update(0.6f);
  d.Close();
  d.Update(0.6f);
  EXPECT_FALSE(d.IsVisible());
  EXPECT_EQ(dialog_game::now().pauses, 1) << "already paused: not paused again";
  EXPECT_EQ(dialog_game::now().unpauses, 1) << "and not resumed";
}

TEST_F(DialogWidget, ButtonsAreIgnoredWhileOpeningAndClosing) {
  IGO3DPauselessDialogWidget d;
  d.ShowOption1(true);
  d.Open(1);
  d.Update(0.3f);
  d.IGO3DDialogWidget::OnConfirm();
  EXPECT_TRUE(d.IsActive()) << "0.3 s into the open fade";
  d.Update(0.3f);
  d.IGO3DDialogWidget::OnConfirm();
  EXPECT_FALSE(d.IsActive());
  // With only option 1 offered a cancel does nothing anyway. Offering option 2 leaves the closing
  // state as the sole reason for the refusal, and a cancel that got through would turn the confirm
  // result from 1 to 0.
  d.ShowOption2(true);
  d.OnCancel();
  EXPECT_EQ(d.GetConfirmResult(), 1) << "a closing dialog takes no cancel";
}

TEST_F(DialogWidget, ChoiceModeSelectsOfferedOptionsOnly) {
  IGO3DPauselessDialogWidget d;
  d.ShowOption2(true);
  open_settled(d, 1);
  EXPECT_EQ(d.GetSelection(), 2) << "opens on the only option";
  d.OnButton4(0);
  EXPECT_EQ(d.GetSelection(), 2) << "option 1 is not offered";
  d.ShowOption1(true);
  d.OnButton4(0);
  EXPECT_EQ(d.GetSelection(), 1);
  // Two left presses have been made but only one sound is logged, so the refused press was silent
  // as well.
  EXPECT_EQ(sounds("ui_button_down"), 1);
  d.OnButton5(0);
  EXPECT_EQ(d.GetSelection(), 2);

  IGO3DPauselessDialogWidget script;
  // Both options are offered, so mode 2 alone can be why the right press leaves the selection at
  // 1.
  script.ShowOption1(true);
  script.ShowOption2(true);
  open_settled(script, 2);
  script.OnButton5(0);
  EXPECT_EQ(script.GetSelection(), 1) << "a script dialog ignores the directions";
}

TEST_F(DialogWidget, ObjectiveLinesAndPrefixes) {
  IGO3DPauselessDialogWidget d;
  mission_objective_data o(0, true, false, false, true);
  o.description = mString("Beat them");
  o.set_flag(mission_progression_data::flag_activated, true);
  o.init_tracking_scores(0.0f, 5.0f);
  o.set_awarded_points(45.0f, 0.0f, false);
  d.AddObjective(o, false);
  // The object is changed and added again, while the earlier lines keep their text and reward: a
  // line takes its values when it is added. At a score of 0 the prefix is the total alone, "(5)",
  // and at 2 it becomes "(2/5)".
  o.set_actual_score(2.0f);
  d.AddObjective(o, true);
  // A total of 0 removes the count prefix, and the failed flag set next turns the reward of 45
  // into 0.
  o.init_tracking_scores(0.0f, 0.0f);
  o.set_flag(mission_progression_data::flag_failed, true);
  d.AddObjective(o, false);
  o.set_flag(mission_progression_data::flag_displayable, false);
  d.AddObjective(o, false);
  ASSERT_EQ(d.lines.size(), 3u) << "an objective that is not displayable adds no line";
  EXPECT_STREQ(d.lines[0]->GetText().c_str(), "- (5) Beat them");
  EXPECT_STREQ(d.lines[1]->GetText().c_str(), "-   -(2/5) Beat them");
  EXPECT_STREQ(d.lines[2]->GetText().c_str(), "- Beat them");
  EXPECT_EQ(d.line_rewards, (std::vector<int32_t>{45, 45, 0}));
  EXPECT_FALSE(d.line_flags[0]) << "a required objective";
}

TEST_F(DialogWidget, OnlyTheSelectedOfferedOptionDrawsItsNodes) {
  IGO3DPauselessDialogWidget d;
  // No assets are bound here, so the member indices are filled in by hand. The second member of
  // option 2 stays -1, the value for a member not found.
  d.hidden_nodes = {7};
  d.option_members[0][0] = 3;
  d.option_members[0][1] = 4;
  d.option_members[1][0] = 5;
  d.ShowOption1(true);
  d.ShowOption2(true);
  open_settled(d, 1);
  d.Update(0.0f);  // idle: the buttons show with their options
  EXPECT_FALSE(d.DrawsMember(7));
  EXPECT_TRUE(d.DrawsMember(2));
  EXPECT_TRUE(d.DrawsMember(3)) << "option 1 is selected";
  EXPECT_TRUE(d.DrawsMember(4));
  EXPECT_FALSE(d.DrawsMember(5));
  d.OnButton5(0);
  EXPECT_FALSE(d.DrawsMember(3));
  EXPECT_TRUE(d.DrawsMember(5));
  EXPECT_TRUE(d.DrawsMember(-1)) << "the model itself";
}

TEST_F(DialogWidget, RewardsArePaidInGroupsOfTwenty) {
  EXPECT_EQ(reward_orb_groups(45), (std::vector<int32_t>{5, 20, 20}));
  // An exact multiple of 20 has remainder 0, and the first group is then a full 20 rather than an
  // empty one. Zero points must still give no group at all.
  EXPECT_EQ(reward_orb_groups(40), (std::vector<int32_t>{20, 20}));
  EXPECT_EQ(reward_orb_groups(7), std::vector<int32_t>{7});
  EXPECT_TRUE(reward_orb_groups(0).empty());
}

TEST_F(DialogWidget, TheLineWindowClampsAndScrolls) {
  IGO3DPauselessDialogWidget d;
  EXPECT_FALSE(d.SetFirstVisibleLine(3)) << "no lines: stays -1";
  EXPECT_EQ(d.first_visible_line, -1);
  for (int i = 0; i < 7; ++i) d.AddTextLine(mString(0, "line %d", i));
  EXPECT_TRUE(d.SetFirstVisibleLine(9));
  EXPECT_EQ(d.first_visible_line, 6) << "the window holds line 6 alone";
  EXPECT_TRUE(d.SetFirstVisibleLine(-4));
  EXPECT_EQ(d.first_visible_line, 0);
  d.ScrollToLine(7);
  d.ScrollToLine(-1);
  EXPECT_EQ(d.first_visible_line, 0) << "a line outside the list does nothing";
  d.ScrollToLine(5);
  EXPECT_EQ(d.first_visible_line, 1);
  EXPECT_FALSE(d.lines[0]->IsVisible());
  EXPECT_TRUE(d.lines[5]->IsVisible());
  d.ScrollToLine(0);
  EXPECT_EQ(d.first_visible_line, 0);
}

TEST_F(DialogWidget, ResultsCompletedOnce1Point5SecondsAfterTheLastLine) {
  IGO3DPauselessDialogWidget d;
  d.AddLine(mString("typed"), 0, 0.0f, 0.0f, true);
  d.Open(1);
  // The frame in which the line finishes counts toward the delay: 0.5 + 0.9 = 1.4 s is still short
  // of 1.5 s, and the next 0.2 s makes 1.6 s.
  d.Update(0.5f);  // the line finishes
  d.Update(0.9f);
  EXPECT_EQ(events_of(event_id::DIALOG_3D_RESULTS_COMPLETED), 0);
  d.Update(0.2f);
  EXPECT_EQ(events_of(event_id::DIALOG_3D_RESULTS_COMPLETED), 1);
  d.Update(5.0f);
  EXPECT_EQ(events_of(event_id::DIALOG_3D_RESULTS_COMPLETED), 1) << "once";
  d.OnConfirm();
  EXPECT_EQ(events_of(event_id::DIALOG_3D_SELECTION), 1);
  EXPECT_FALSE(d.IsActive());
}

TEST_F(DialogWidget, NoResultsEventAfterTheSelection) {
  IGO3DPauselessDialogWidget d;
  d.AddLine(mString("typed"), 0, 0.0f, 0.0f, true);
  d.Open(1);
  // At 0.6 s the fade is over and the line has typed, so a single confirm selects. The delay has
  // not run out yet, and the 2 s that follow would pass it if the selection did not stop the
  // event.
  d.Update(0.6f);
  d.OnConfirm();
  EXPECT_EQ(events_of(event_id::DIALOG_3D_SELECTION), 1);
  d.Update(2.0f);
  EXPECT_EQ(events_of(event_id::DIALOG_3D_RESULTS_COMPLETED), 0);
}

TEST_F(DialogWidget, AnEarlyConfirmFinishesEveryLineAndPaysOnce) {
  IGO3DPauselessDialogWidget d;
  for (int i = 0; i < 3; ++i) d.AddLine(mString("a long line that types slowly"), 10, 0.0f, 0.0f, true);
  d.Open(1);
  // Long enough for the buttons to be taken but too short for the three lines to type, which is
  // the state an early confirm needs.
  d.Update(0.6f);
  ASSERT_FALSE(d.AreAllLinesRevealed());
  d.OnConfirm();
  EXPECT_TRUE(d.IsActive()) << "the first press only finishes the typing";
  // A paid line's reward is set to 0, and that is what keeps a later finish of the same line from
  // paying it again.
  EXPECT_EQ(d.line_rewards, (std::vector<int32_t>{0, 0, 0})) << "every reward paid";
  EXPECT_EQ(d.first_visible_line, 0);
  d.OnConfirm();
  EXPECT_FALSE(d.IsActive());
  EXPECT_EQ(events_of(event_id::DIALOG_3D_SELECTION), 1);
}

TEST_F(DialogWidget, RewardTotalsSplitByWeight) {
  // The limits make a group's weight sum leave the i32 range: top + 1 is 2^31. The small line of
  // that group gets 1 x 4e9 / 2^31 = 1.86, truncated to 1, while its large neighbour gets nearly
  // 4e9 and is held at top.
  constexpr int32_t top = std::numeric_limits<int32_t>::max();
  constexpr int32_t bottom = std::numeric_limits<int32_t>::min();
  // Weights 1 and 3 with a total of 100 give 1 x 100 / 4 = 25 and 3 x 100 / 4 = 75. Truncation can
  // lose points: three equal lines sharing 100 get 33 each, 99 in all. Weights 2 and -2 add up to
  // 0, so that group gets 0 instead of a division by zero.
  struct row {
    const char* what;
    std::vector<int32_t> weights;
    std::vector<bool> groups;
    float first, second;
    std::vector<int32_t> expected;
  } cases[] = {
      {"three equal set lines", {1, 1, 1}, {true, true, true}, 0.0f, 100.0f, {33, 33, 33}},
      {"by weight, each group its own total", {1, 3, 2, 0}, {false, false, true, true}, 100.0f, 10.0f,
       {25, 75, 10, 0}},
      {"all 0: the total over the group's line count", {0, 0, 0, 0}, {false, true, true, true}, 7.0f, 100.0f,
       {7, 33, 33, 33}},
      {"a group summing to 0 gives 0", {2, -2, 5}, {false, false, true}, 100.0f, 50.0f, {0, 0, 50}},
      {"mixed signs keep their sign", {3, -1}, {true, true}, 0.0f, 10.0f, {15, -5}},
      {"huge parts held in the i32 range", {top, 1, -1, 2}, {false, false, true, true}, 4e9f, 4e9f,
       {top, 1, bottom, top}},
      {"no quest: every part 0", {4, 5}, {false, true}, 0.0f, 0.0f, {0, 0}},
  };
  for (const row& r : cases) {
    // A copy, because the split overwrites the weights it is given.
    std::vector<int32_t> values = r.weights;
    split_line_rewards(values, r.groups, r.first, r.second);
    EXPECT_EQ(values, r.expected) << r.what;
  }
}

TEST_F(DialogWidget, MissionSuccessLinesListGlobalsThenStagesWithTheirSubObjectives) {
  // The registry is shared by the whole process. Destroying it first gives an empty one even if an
  // earlier failed ASSERT skipped the clean-up at the end of a test.
  mission_progression_registry::destroy();
  mission_progression_registry* reg = mission_progression_registry::instance();
  // Returns the objective so that a creation call can be wrapped and the result kept as a parent.
  // The activated flag is needed, since an objective without it adds no line.
  auto listed = [](mission_objective_data* o, const char* text, float points) {
    o->description = mString(text);
    o->set_flag(mission_progression_data::flag_activated, true);
    o->set_awarded_points(points, 0.0f, false);
    return o;
  };
  mission_stage_data* stage = reg->create_stage_data(vector3d(0, 0, 0), vector3d(0, 0, 1));
  mission_objective_data* main = listed(stage->create_child_data(true, false, false, true), "main", 2.0f);
  listed(main->create_child_data(false, false, false, true), "sub", 1.0f);
  // Created after the stage yet expected as the first line, so the order comes from the listing
  // and not from creation.
  listed(reg->create_global_objective_data(false, false, false, true), "global", 3.0f);
  listed(reg->create_global_objective_data(false, false, false, false), "hidden", 3.0f);

  IGO3DPauselessDialogWidget d;
  d.FillMissionSuccessLines();
  ASSERT_EQ(d.lines.size(), 3u) << "an objective that is not displayable adds no line";
  EXPECT_STREQ(d.lines[0]->GetText().c_str(), "- global");
  EXPECT_STREQ(d.lines[1]->GetText().c_str(), "- main");
  EXPECT_STREQ(d.lines[2]->GetText().c_str(), "-   -sub");
  // A required objective has its flag clear, an optional one has it set. This picks which of the
  // two reward totals the line shares.
  EXPECT_EQ(d.line_flags, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(d.line_rewards, (std::vector<int32_t>{0, 0, 0})) << "no quest of the mission: no totals to share";
  mission_progression_registry::destroy();
}

TEST_F(DialogWidget, ScrollingMovesTheWindowWithItsSoundsAndNeverInMode2) {
  for (int count : {4, 5, 6, 12}) {
    for (int32_t mode : {1, 2}) {
      platform::call_log_clear();
      IGO3DPauselessDialogWidget d;
      d.Clear();
      // In list mode Update shows the whole window at once, so the visibility check below does not
      // depend on how far the typing has got.
      d.list_mode = 1;
      for (int i = 0; i < count; ++i) d.AddTextLine(mString(0, "line %d", i));
      open_settled(d, mode);
      for (int i = 0; i < count + 2; ++i) d.OnButton3(0);
      // The top can go down to the last line even when all lines fit: with 4 lines, 6 presses move
      // it from 0 to 3 and the other three do nothing. The same number serves as the expected
      // count of sounds.
      const int32_t bottom = mode == 2 ? 0 : count - 1;
      EXPECT_EQ(d.first_visible_line, bottom) << count << " lines, mode " << mode;
      EXPECT_EQ(sounds("ui_button_down"), bottom) << "one sound per move, none at the end";
      d.Update(0.0f);
      for (int i = 0; i < count; ++i)
        EXPECT_EQ(d.lines[i]->IsVisible(), i >= bottom && i < bottom + IGO3DDialogWidget::window_lines)
            << count << " lines, mode " << mode << ", line " << i;
      d.OnButton2(0);
      EXPECT_EQ(sounds("ui_button_up"), mode == 2 ? 0 : 1);
    }
  }
}

TEST_F(DialogWidget, ScrollingIsIgnoredWhileAFadeRuns) {
  IGO3DPauselessDialogWidget d;
  // Seven lines leave the window room to move, so the running fade is the only reason for the
  // press to be ignored.
  for (int i = 0; i < 7; ++i) d.AddTextLine(mString(0, "line %d", i));
  d.Open(1);
  d.Update(0.3f);
  d.OnButton3(0);
  EXPECT_EQ(d.first_visible_line, 0);
  EXPECT_EQ(sounds("ui_button_down"), 0);
}

TEST_F(DialogWidget, TheListModeByteChoosesTheWindowStepOverTheLineByLineReveal) {
  for (uint8_t list : {uint8_t{0}, uint8_t{1}}) {
    IGO3DPauselessDialogWidget d;
    d.Clear();
    for (int i = 0; i < 7; ++i) d.AddTextLine(mString(0, "a long line that types slowly %d", i));
    d.list_mode = list;
    d.Open(1);
    // Too short a step to type a long line. The reveal is therefore still on its first line, while
    // the list step shows a full window of 5 out of 7.
    d.Update(0.01f);
    int shown = 0;
    for (IGO3DText* l : d.lines) shown += l->IsVisible();
    EXPECT_EQ(shown, list != 0 ? 5 : 1) << "list mode " << int(list);
  }
}

TEST_F(DialogWidget, InListModeAnObjectiveCountsNothingDone) {
  IGO3DPauselessDialogWidget d;
  mission_objective_data o(0, true, false, false, true);
  o.description = mString("Beat them");
  o.set_flag(mission_progression_data::flag_activated, true);
  o.init_tracking_scores(2.0f, 5.0f);
  // The mode is read when the line is added, so switching it off afterwards does not change the
  // first line. Its current score of 2 is stored as 0, giving "(5)" instead of "(2/5)".
  d.list_mode = 1;
  d.AddObjective(o, false);
  d.list_mode = 0;
  d.AddObjective(o, false);
  EXPECT_STREQ(d.lines[0]->GetText().c_str(), "- (5) Beat them");
  EXPECT_STREQ(d.lines[1]->GetText().c_str(), "- (2/5) Beat them");
  EXPECT_EQ(d.line_counts[0], std::make_pair(0.0f, 5.0f));
}

TEST_F(DialogWidget, TheWindowDrawsLinesInItsRowsAndATopOfMinusOneStartsARowDown) {
  IGO3DPauselessDialogWidget d;
  d.Clear();
  for (int i = 0; i < 7; ++i) d.AddTextLine(mString(0, "line %d", i));
  d.ShowLineWindow();
  EXPECT_EQ(d.WindowLineAt(0), -1);
  for (int k = 1; k < 5; ++k) EXPECT_EQ(d.WindowLineAt(k), k - 1) << "line k in row k + 1";
  EXPECT_FALSE(d.lines[4]->IsVisible());
  EXPECT_TRUE(d.SetFirstVisibleLine(d.first_visible_line + 1));
  EXPECT_EQ(d.first_visible_line, 0) << "the first scroll down";
  EXPECT_EQ(d.WindowLineAt(0), 0);
  EXPECT_TRUE(d.SetFirstVisibleLine(6));
  EXPECT_EQ(d.WindowLineAt(0), 6);
  EXPECT_EQ(d.WindowLineAt(1), -1) << "the last line alone";
  d.lines[6]->SetVisible(false);
  EXPECT_EQ(d.WindowLineAt(0), -1) << "a hidden line is not drawn";
}

// Separate from DialogWidget because binding needs a world with a model in it. No events are
// recorded here.
class DialogBinding : public ui_text_test::text_fixture {
 protected:
  widget_model_world world;
  dialog_game_scope game;
};

TEST_F(DialogBinding, TheModelsMembersAreFoundByLanguageAndTheConversationPartsHidden) {
  const std::vector<std::string> names = {
      "Ui_hud_convo_select_1", "ui_hud_convo_select_1_alt", "Ui_hud_convo_select_1_text", "Ui_hud_convo_select_2",
      "Ui_hud_convo_select_2_alt", "Ui_hud_convo_select_2_text", "Ui_hud_convo_char_0", "Ui_hud_convo_char_1",
      "Ui_hud_convo_char_2", "Ui_hud_convo_char_3", "Ui_hud_convo_char_4", "Ui_hud_convo_char_5",
      "Ui_hud_convo_char_stroke", "ui_point_up", "ui_point_down"};
  world.add_model("ui_hud_conversation", names);
  for (const char* code : {"en", "es", "it", "de"}) {
    // The language is switched and its index reset before the widget is made, because BindAssets
    // chooses the second option's plate by language.
    twl_control_set_language(code);
    language_index_reset();
    IGO3DPauselessDialogWidget d;
    d.BindAssets();
    ASSERT_NE(d.model, 0u) << code;
    auto at = [&d](const char* name) { return d.FindMemberIndex(compute_string_hash(name)); };
    const bool wide = std::string(code) == "es" || std::string(code) == "it";
    EXPECT_EQ(d.option_members[0][0], at("Ui_hud_convo_select_1")) << code;
    EXPECT_EQ(d.option_members[1][0], at(wide ? "Ui_hud_convo_select_2_alt" : "Ui_hud_convo_select_2")) << code;
    EXPECT_EQ(d.option_members[1][1], -1);
    // The 11 are the first option's alternative plate, whichever plate of the second option is not
    // in use, six characters, the stroke and the two pointers.
    ASSERT_EQ(d.hidden_nodes.size(), 11u);
    EXPECT_EQ(d.hidden_nodes[0], at("ui_hud_convo_select_1_alt"));
    EXPECT_EQ(d.hidden_nodes[1], at(wide ? "ui_hud_convo_select_2" : "ui_hud_convo_select_2_alt")) << code;
    EXPECT_EQ(d.hidden_nodes[10], at("ui_point_down"));
    EXPECT_FALSE(d.DrawsMember(at("Ui_hud_convo_char_stroke")));
    EXPECT_EQ(d.free_texts.size(), 3u) << "title, message and the line anchor";
    EXPECT_EQ(d.free_widgets.size(), 2u) << "the two prompts";
    // A repeated bind must not append again, which would double the hidden nodes to 22 and the
    // texts to 6.
    d.BindAssets();
    EXPECT_EQ(d.hidden_nodes.size(), 11u) << "bound once per model";
    EXPECT_EQ(d.free_texts.size(), 3u);
  }
}

TEST_F(DialogWidget, TheMessageNamesTheKeysWhileTheKeyboardIsInUse) {
  hud_test::input_in_use input;
  IGO3DPauselessDialogWidget d;
  // The same key binding is used in both halves, so only the keyboard flag differs. The text is
  // given again after the switch because SetSubtitle is where "~confirm" is replaced by the key's
  // name, code 3 becoming "[K3]".
  input.use(false, {{"~confirm", 3}}, [](int code) { return "K" + std::to_string(code); });
  d.SetSubtitle("Press ~confirm to go on");
  EXPECT_STREQ(d.subtitle->GetText().c_str(), "Press ~confirm to go on") << "a pad keeps its glyph";
  input.use(true, {{"~confirm", 3}}, [](int code) { return "K" + std::to_string(code); });
  d.SetSubtitle("Press ~confirm to go on");
  EXPECT_STREQ(d.subtitle->GetText().c_str(), "Press [K3] to go on");
}

}  // namespace
