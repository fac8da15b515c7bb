/*
 * Tests the progression objects and registry, first on their own and then through the lines they
 * send to the heads-up display. Each test gets a fresh entity handle table and a fresh registry.
 * The display fixture adds callbacks that write every removal and every added line into a record,
 * so a test changes flags or scores, triggers a refresh and compares the recorded texts, looks and
 * order. Tests of localised text build a small language table in memory and install it as the
 * global one.
 */
#include "world/missions/objectives/mission_progression_data.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "entity/handles/entity_handle.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/game_data/lang_writer.h"
#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"
#include "fixtures/support/debug_capture.h"
#include "world/missions/objectives/mission_script_functions.h"
#include "world/missions/mission_hud.h"
#include "world/missions/objectives/objective_display.h"

namespace {

class MissionProgression : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handle table comes first, since the objects a test creates get entity handles.
    entity_handle_table_init();
    // Drops a registry that earlier code in the same process may have left, so ids, strings and
    // the refresh count start afresh.
    mission_progression_registry::destroy();
    reg = mission_progression_registry::instance();
  }
  void TearDown() override {
    // The objects go while the handle table still exists. The global text table is only unset
    // here; releasing it is up to the test or fixture that built it.
    mission_progression_registry::destroy();
    global_text_table_set(nullptr);
    entity_handle_table_free();
  }
  mission_progression_registry* reg = nullptr;
};

TEST_F(MissionProgression, ConstructionFlagsAndTexts) {
  // Built on the stack with no parent: progression objects work outside the registry too.
  mission_progression_data d(5, true, false, true, false);
  EXPECT_EQ(d.id, 5u);
  EXPECT_EQ(d.flags, 0x02u | 0x20u);
  EXPECT_STREQ(d.description.c_str(), "N/A");
  EXPECT_TRUE(d.is_mission_progression_data());
  EXPECT_FALSE(d.is_mission_objective_data());
  mission_stage_data s(0, vector3d(1, 2, 3), vector3d(0, 0, 1));
  // 0x02 required + 0x10 displayable + 0x20 autocompleted + 0x40 autoactivated = 0x72.
  EXPECT_EQ(s.flags, 0x72u);
  EXPECT_TRUE(s.is_mission_stage_data());
  mission_objective_data o(1, false, true, false, true);
  // Autoactivated 0x40 and displayable 0x10. The activated bit 0x4 is not set by autoactivated.
  EXPECT_EQ(o.flags, 0x50u);
  EXPECT_STREQ(o.short_description.c_str(), "N/A");
  EXPECT_EQ(o.actual_score, 0.0f);
  EXPECT_EQ(o.target_score, 0.0f);
  // 0 is kept apart from real handles; a later test passes it as a handle that resolves to
  // nothing.
  EXPECT_NE(o.handle, 0u);
}

TEST_F(MissionProgression, IdsCountFromZeroAndStartAgainAfterClear) {
  vector3d z(0, 0, 0);
  EXPECT_EQ(reg->create_stage_data(z, z)->id, 0u);
  EXPECT_EQ(reg->create_stage_data(z, z)->id, 1u);
  // Two stages exist by now, yet the first global objective still gets 0, as the two maps count
  // separately.
  EXPECT_EQ(reg->create_global_objective_data(true, true, true, true)->id, 0u);
  EXPECT_TRUE(reg->has_stage_data(1));
  EXPECT_FALSE(reg->has_stage_data(2));
  EXPECT_EQ(reg->retrieve_stage_data(2), nullptr);
  EXPECT_EQ(reg->stages.size(), 2u);  // a lookup adds nothing
  EXPECT_TRUE(reg->has_global_objective_data(0));
  EXPECT_NE(reg->retrieve_global_objective_data(0), nullptr);
  EXPECT_EQ(reg->retrieve_global_objective_data(1), nullptr);

  mission_objective_data* parent = reg->retrieve_global_objective_data(0);
  mission_objective_data* child = parent->create_child_data(false, false, false, false);
  EXPECT_EQ(child->id, 0u);
  EXPECT_TRUE(parent->has_child_data(0));
  EXPECT_EQ(parent->retrieve_child_data(1), nullptr);
  EXPECT_EQ(parent->children.size(), 1u);
  // Copied now because clear() deletes the child, after which its handle field can no longer be
  // read.
  uint32_t child_handle = child->handle;

  // Set before clear(), which copies the current string into the last one.
  reg->success_string = "WELL DONE";
  reg->clear();
  EXPECT_STREQ(reg->last_success_string.c_str(), "WELL DONE");
  EXPECT_TRUE(reg->stages.empty());
  EXPECT_TRUE(reg->global_objectives.empty());
  EXPECT_EQ(entity_from_handle(child_handle), nullptr);  // children went with their parent
  EXPECT_EQ(reg->create_stage_data(z, z)->id, 0u);
}

TEST_F(MissionProgression, RestartClearsStateBitsAndScores) {
  mission_objective_data* o = reg->create_global_objective_data(true, false, false, true);
  // Together with required and displayable this makes 0x1f, so the restart has all three state
  // bits to clear.
  o->flags |= mission_progression_data::flag_failed | mission_progression_data::flag_activated |
              mission_progression_data::flag_completed;
  o->init_tracking_scores(2.0f, 5.0f);
  // Moves the actual score off the initial 2, so that the restart's return to 2 can be seen.
  o->set_actual_score(4.0f);
  o->set_awarded_points(10.0f, 20.0f, true);
  mission_objective_data* child = o->create_child_data(true, true, true, true);
  // Set through the field, which triggers no refresh.
  child->flags |= mission_progression_data::flag_completed;
  // Read after set_actual_score(), which refreshes as well, so the difference below counts the
  // restart alone.
  uint32_t refreshes = reg->display_refreshes();
  o->restart();
  EXPECT_EQ(o->flags, 0x12u);  // required and displayable stay
  EXPECT_EQ(o->actual_score, 2.0f);
  EXPECT_EQ(o->awarded_points_a, 0.0f);
  EXPECT_EQ(o->awarded_points_b, 0.0f);
  EXPECT_EQ(o->awarded_flag, 1);
  EXPECT_EQ(o->target_score, 5.0f);
  EXPECT_TRUE(child->has_flag(mission_progression_data::flag_completed));  // children are not restarted
  // Exactly one more: the objective's restart must not also run the base's refresh.
  EXPECT_EQ(reg->display_refreshes(), refreshes + 1);
}

TEST_F(MissionProgression, ActualScoreScriptFunctionAndDescriptions) {
  mission_objective_data* o = reg->create_global_objective_data(true, true, true, true);
  uint32_t handle = o->handle;
  uint32_t refreshes = reg->display_refreshes();
  // Goes through the script function, so the handle lookup is tested along with the setter.
  mission_objective_data_set_actual_score(handle, 3.5f);
  EXPECT_EQ(o->actual_score, 3.5f);
  EXPECT_EQ(reg->display_refreshes(), refreshes + 1);
  mission_objective_data_set_actual_score(0, 9.0f);  // a dead handle changes nothing
  EXPECT_EQ(o->actual_score, 3.5f);

  lang_writer w;
  w.set_id_text(2, "Beat %d thugs");
  fixture_buffer buf(w.finish());
  localized_string_table* table = localized_string_table_fixup(buf.data(), buf.size());
  ASSERT_NE(table, nullptr);
  global_text_table_set(table);
  // The target must be in place before the text is set, because the number is written into the
  // text at that moment; 7.9 is cut to 7.
  o->init_tracking_scores(0.0f, 7.9f);
  o->set_short_description(2);
  EXPECT_STREQ(o->short_description.c_str(), "Beat 7 thugs");
  // Gives the fixed text without needing an entry in the language table.
  o->set_description(-1);
  EXPECT_STREQ(o->description.c_str(), "INVALID TEXT ID");
  table->release_members();
}

// The two text setters are virtual slots: a call through the base reaches
// the objective's, replaces what was there and leaves the other text alone,
// while a stage keeps its text.
TEST_F(MissionProgression, TextSettersThroughTheBaseReplaceOnlyTheirOwnText) {
  lang_writer w;
  w.set_id_text(4, "Reach %d points");
  w.set_id_text(6, "Points");
  fixture_buffer buf(w.finish());
  localized_string_table* table = localized_string_table_fixup(buf.data(), buf.size());
  ASSERT_NE(table, nullptr);
  global_text_table_set(table);

  mission_objective_data o(0, true, false, false, true);
  // 12 is the number that "%d" in text 4 turns into below.
  o.init_tracking_scores(0.0f, 12.0f);
  mission_progression_data* base = &o;
  // Called through a base pointer on purpose: if the setters were not virtual, the base's empty
  // bodies would run and both texts would stay "N/A".
  base->set_description(4);
  base->set_short_description(6);
  EXPECT_STREQ(o.description.c_str(), "Reach 12 points");
  EXPECT_STREQ(o.short_description.c_str(), "Points");
  // Checks replacement: "Points" gives way to the error text while the long description keeps its
  // 12.
  base->set_short_description(-1);
  EXPECT_STREQ(o.short_description.c_str(), "INVALID TEXT ID");
  EXPECT_STREQ(o.description.c_str(), "Reach 12 points");

  mission_stage_data stage(0, vector3d(0, 0, 0), vector3d(0, 0, 1));
  mission_progression_data* stage_base = &stage;
  // Text 4 exists in the installed table, so the unchanged "N/A" comes from the stage ignoring the
  // call, not from a failed lookup.
  stage_base->set_description(4);
  EXPECT_STREQ(stage.description.c_str(), "N/A");
  table->release_members();
}

// ---- the heads-up objective lines ----

struct recorded_line {
  // A copy of the text, since the pointer in the display line is valid only during the add call.
  std::string text;
  float number, indent, size;
  uint32_t kind, sequence;
  uint8_t b, g, r, a;
};

// The recording callbacks capture nothing, so they reach the running test's record through this
// pointer. It must be set whenever a refresh can happen.
struct display_record {
  std::vector<std::string> calls;  // "remove <kind>" and "add <text>" in order
  std::vector<recorded_line> lines;
} *g_display = nullptr;

class ObjectiveDisplay : public MissionProgression {
 protected:
  void SetUp() override {
    MissionProgression::SetUp();
    g_display = &record;
    // Starts from the current services and replaces only the two calls that
    // refresh_objective_display() uses.
    mission_ui_services s = mission_ui();
    s.remove_lines_of_kind = [](uint32_t kind) { g_display->calls.push_back("remove " + std::to_string(kind)); };
    s.add_line = [](const objective_display_line* l) {
      g_display->calls.push_back(std::string("add ") + l->text);
      g_display->lines.push_back({l->text, l->number, l->indent, l->size, l->kind, l->sequence, l->colour.b,
                                  l->colour.g, l->colour.r, l->colour.a});
    };
    display.emplace(mission_ui, s);
  }
  void TearDown() override {
    if (table != nullptr) table->release_members();
    // The callbacks are taken out before g_display becomes null, because they write through it
    // without a check.
    display.reset();
    g_display = nullptr;
    MissionProgression::TearDown();
  }

  // Global text 931 of the current language.
  void scored_line_format(const char* format) {
    lang_writer w;
    w.set_text(931, format);
    // Kept in a member, not a local, so the bytes the table was built from last until the fixture
    // is destroyed, after TearDown has released the table.
    text_buffer.emplace(w.finish());
    table = localized_string_table_fixup(text_buffer->data(), text_buffer->size());
    ASSERT_NE(table, nullptr);
    global_text_table_set(table);
  }
  // Shown: displayable and activated, with its description and scores.
  static mission_objective_data* shown(mission_objective_data* o, const char* text, float actual = 0.0f,
                                       float target = 1.0f) {
    // Sets the fields directly and triggers no refresh. With the default target of 1 the line is
    // the bare text, so tests that leave the scores alone need no text table.
    o->set_flag(mission_progression_data::flag_activated, true);
    o->short_description = text;
    o->init_tracking_scores(actual, target);
    return o;
  }
  mission_objective_data* global(bool required, const char* text) {
    return shown(reg->create_global_objective_data(required, false, false, true), text);
  }
  static mission_objective_data* child(mission_progression_data* parent, bool required, const char* text) {
    return shown(parent->create_child_data(required, false, false, true), text);
  }
  std::vector<std::string> refresh() {
    // Emptied first, so the returned texts come from this refresh alone, in the order they were
    // added.
    record = {};
    reg->refresh_objective_display();
    std::vector<std::string> texts;
    for (const recorded_line& l : record.lines) texts.push_back(l.text);
    return texts;
  }

  display_record record;
  std::optional<scoped_install<mission_ui_services>> display;
  std::optional<fixture_buffer> text_buffer;
  localized_string_table* table = nullptr;
};

TEST_F(ObjectiveDisplay, AScoredObjectiveShowsText931WithItsWholeScores) {
  scored_line_format("%s: %d of %d");
  mission_objective_data* o = global(true, "Beat thugs");
  // Truncation runs towards zero, so -1.5 shows as -1 and 2.9 as 2. The last case shows that only
  // a target of exactly 1 drops the scores: 1.0001 prints "0 of 1".
  struct score_case {
    float actual, target;
    const char* line;
  } cases[] = {
      {2.0f, 5.0f, "Beat thugs: 2 of 5"},
      {2.9f, 5.7f, "Beat thugs: 2 of 5"},  // truncated, not rounded
      {-1.5f, 3.0f, "Beat thugs: -1 of 3"},
      {0.3f, 1.0f, "Beat thugs"},  // a target of exactly 0 or 1 shows the description alone
      {4.0f, 0.0f, "Beat thugs"},
      {0.0f, 1.0001f, "Beat thugs: 0 of 1"},
  };
  for (const score_case& c : cases) {
    // Written directly, as set_actual_score() would add a refresh before the target is changed.
    o->actual_score = c.actual;
    o->target_score = c.target;
    EXPECT_EQ(refresh(), std::vector<std::string>{c.line}) << c.actual << " of " << c.target;
  }
}

TEST_F(ObjectiveDisplay, RequiredAndOptionalLinesHaveTheirSizesColoursAndSequence) {
  // Created before the required one and so given the lower id, which shows that the order of lines
  // comes from the passes and not from creation. Both children carry the opposite required bit to
  // their parent's.
  mission_objective_data* optional = global(false, "optional");
  child(optional, true, "required child under optional");
  mission_objective_data* required = global(true, "required");
  child(required, false, "optional child under required");

  // One removal before any line is added. Each child follows its parent directly, before the next
  // top objective.
  const std::vector<std::string> expected_calls = {
      "remove 23876", "add required", "add optional child under required", "add optional",
      "add required child under optional"};
  refresh();
  EXPECT_EQ(record.calls, expected_calls);
  ASSERT_EQ(record.lines.size(), 4u);
  // Children are at depth 2, which gives an indent of (2 - 1) * 10 = 10.
  struct look {
    float indent, size;
    uint8_t b, g, r, a;
  } expected[] = {
      {0.0f, 4.0f, 0x3f, 0xd0, 0xe6, 0xff},
      {10.0f, 4.0f, 0x3f, 0xd0, 0xe6, 0xff},  // a child takes its parent's look, whatever its own bit
      {0.0f, 3.0f, 0x00, 0x7f, 0xff, 0xff},
      {10.0f, 3.0f, 0x00, 0x7f, 0xff, 0xff},
  };
  for (uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(record.lines[i].text);
    EXPECT_EQ(record.lines[i].number, 10.0f);
    EXPECT_EQ(record.lines[i].kind, 23876u);
    // Starts at 0 because the registry is new and nothing before this refresh has added a line.
    EXPECT_EQ(record.lines[i].sequence, i);
    EXPECT_EQ(record.lines[i].indent, expected[i].indent);
    EXPECT_EQ(record.lines[i].size, expected[i].size);
    EXPECT_EQ(record.lines[i].b, expected[i].b);
    EXPECT_EQ(record.lines[i].g, expected[i].g);
    EXPECT_EQ(record.lines[i].r, expected[i].r);
    EXPECT_EQ(record.lines[i].a, expected[i].a);
  }
  // The sequence goes on rising across refreshes.
  refresh();
  ASSERT_EQ(record.lines.size(), 4u);
  EXPECT_EQ(record.lines[0].sequence, 4u);
  // Two refreshes of four lines each; the counter holds the number the next line would take.
  EXPECT_EQ(reg->display_sequence, 8u);
}

TEST_F(ObjectiveDisplay, AnObjectiveThatIsNotShownHidesItsChildren) {
  // Each case names the bits to set and the bits to clear; 0 in either place leaves the flags as
  // they are.
  struct gate_case {
    const char* name;
    uint32_t set, clear;
  } cases[] = {
      {"completed", mission_progression_data::flag_completed, 0},
      {"not activated", 0, mission_progression_data::flag_activated},
      {"not displayable", 0, mission_progression_data::flag_displayable},
  };
  for (const gate_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the previous case's tree, so each case has just one parent, child and grandchild.
    reg->clear();
    mission_objective_data* parent = global(true, "parent");
    mission_objective_data* kid = child(parent, true, "child");
    child(kid, true, "grandchild");
    EXPECT_EQ(refresh(), (std::vector<std::string>{"parent", "child", "grandchild"}));
    parent->set_flag(c.set, true);
    parent->set_flag(c.clear, false);
    EXPECT_EQ(refresh(), std::vector<std::string>{});
    // Puts the parent back in order before the child is hidden, so the last check sees the child's
    // effect alone: the grandchild goes with it and the parent stays.
    parent->set_flag(c.set, false);
    parent->set_flag(c.clear, true);
    kid->set_flag(c.set, true);
    kid->set_flag(c.clear, false);
    EXPECT_EQ(refresh(), std::vector<std::string>{"parent"});
  }
}

TEST_F(ObjectiveDisplay, StagesShowTheirObjectivesUntilCompleted) {
  mission_stage_data* first = reg->create_stage_data(vector3d(0, 0, 0), vector3d(0, 0, 1));
  mission_stage_data* second = reg->create_stage_data(vector3d(0, 0, 0), vector3d(0, 0, 1));
  child(first, false, "first optional");
  child(first, true, "first required");
  child(second, true, "second required");
  child(second, false, "second optional");
  // Required and displayable but not activated, so it must be missing from the lists below.
  mission_objective_data* waiting = child(second, true, "second waiting");
  waiting->set_flag(mission_progression_data::flag_activated, false);
  global(false, "global optional");
  global(true, "global required");

  // Required globals, required stage objectives, optional globals, optional stage objectives.
  EXPECT_EQ(refresh(), (std::vector<std::string>{"global required", "first required", "second required",
                                                 "global optional", "first optional", "second optional"}));
  first->set_flag(mission_progression_data::flag_failed, true);  // a failed stage still shows
  EXPECT_EQ(refresh().size(), 6u);
  // Completing the stage removes both of its lines, six becoming four, though its objectives are
  // not completed themselves.
  first->set_flag(mission_progression_data::flag_completed, true);
  EXPECT_EQ(refresh(), (std::vector<std::string>{"global required", "second required", "global optional",
                                                 "second optional"}));
}

TEST_F(ObjectiveDisplay, ChangesThatRefreshRebuildTheLines) {
  mission_objective_data* o = global(true, "Beat thugs");
  scored_line_format("%s %d/%d");
  o->init_tracking_scores(0.0f, 5.0f);
  // Nothing before this call refreshes, so the lines in the record come from the setter alone,
  // with no explicit refresh() by the test.
  mission_objective_data_set_actual_score(o->handle, 3.0f);
  ASSERT_FALSE(record.lines.empty());
  EXPECT_EQ(record.lines.back().text, "Beat thugs 3/5");
  // Leaves only what the restart sends for the last check.
  record = {};
  o->restart();  // no longer activated: only the removal
  EXPECT_EQ(record.calls, std::vector<std::string>{"remove 23876"});
}

TEST_F(ObjectiveDisplay, Text931IsNeverReadAsACFormat) {
  // Made before the refresh so that it can catch the message reported while the line is formatted.
  debug_capture report;
  // Conversions other than %s, %d, %d in that order would read arguments
  // that were never passed (or write through %n): they stay text.
  scored_line_format("%n%x %d %s %s %d %d %5d %d %p %");
  mission_objective_data* o = global(true, "Beat thugs");
  o->init_tracking_scores(2.0f, 5.0f);
  // The description fills the first %s and the scores fill the next two plain %d after it. The %d
  // before that %s, the second %s, the third %d after it and the lone % at the end stay as
  // written, as do %n, %x, %5d and %p.
  EXPECT_EQ(refresh(), std::vector<std::string>{"%n%x %d Beat thugs %s 2 5 %5d %d %p %"});
  EXPECT_TRUE(report.contains("kept as text"));
}

}  // namespace
