/*
 * Checks the natives for mission stages and objectives, mostly by direct calls with raw argument
 * words, and at the end through table rows run as scripts. Each test starts with a new registry,
 * creates records through it or through the natives, and then compares the returned words with the
 * records' own fields. The tests pin down the flag bits, how ids are counted, what a restart
 * keeps, which natives rebuild the objective list, and the neutral answers for handles that are
 * gone or of the wrong kind.
 */
#include "natives/missions/progress/mission_natives.h"

#include <gtest/gtest.h>

#include "entity/handles/entity_handle.h"
#include "natives/native_call_test_support.h"
#include "natives/native_case_table_test_support.h"
#include "natives/missions/progress/mission_objective_natives.h"
#include "core/strings/string_hash.h"
#include "entity/model/keld_base.h"
#include "world/missions/objectives/mission_progression_data.h"

namespace {

// Gives each test an empty registry and handle table, so ids start at 0 and no record of an
// earlier test can be found.
class MissionNatives : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handle table has to exist before records are created, since each record carries a
    // handle. TearDown keeps the matching order and destroys the records before it frees the
    // table.
    entity_handle_table_init();
    mission_progression_registry::destroy();
    reg = mission_progression_registry::instance();
  }
  void TearDown() override {
    mission_progression_registry::destroy();
    entity_handle_table_free();
  }
  std::vector<uint32_t> call(const char* name, std::initializer_list<uint32_t> args) {
    return call_listed_native(mission_natives(), name, args);
  }
  // Valid only until TearDown destroys the registry; SetUp fetches it anew for each test.
  mission_progression_registry* reg = nullptr;
};

TEST_F(MissionNatives, FlagSettersSetAndClearTheirBitOnly) {
  // The bits are written as numbers rather than by their constants' names, so that a changed
  // constant shows up here.
  const struct {
    const char* name;
    uint32_t bit;
  } setters[] = {
      {"slf__mission_objective_data__set_required__num__t", 0x2},
      {"slf__mission_objective_data__set_displayable__num__t", 0x10},
      {"slf__mission_objective_data__set_autocompleted__num__t", 0x20},
      {"slf__mission_objective_data__set_autoactivated__num__t", 0x40},
  };
  mission_objective_data* o = reg->create_global_objective_data(false, false, false, false);
  // The objective is created with its four flags off and then gets one bit that no setter here
  // owns. It must survive both the setting and the clearing.
  o->flags |= mission_progression_data::flag_completed;
  for (const auto& s : setters) {
    SCOPED_TRACE(s.name);
    call(s.name, {o->handle, float_word(1)});
    // An exact comparison also catches a setter that touches a neighbouring bit. After
    // set_displayable, for example, only completed and 0x10 may be set.
    EXPECT_EQ(o->flags, mission_progression_data::flag_completed | s.bit);
    call(s.name, {o->handle, float_word(0)});
    EXPECT_EQ(o->flags, mission_progression_data::flag_completed);
  }
}

TEST_F(MissionNatives, ScoresPointsAndRestartPlace) {
  mission_objective_data* o = reg->create_global_objective_data(true, true, true, true);
  call("slf__mission_objective_data__init_tracking_scores__num__num__t", {o->handle, float_word(2), float_word(9)});
  EXPECT_EQ(o->initial_score, 2.0f);
  // The starting score of 2 goes into the actual score as well, so progress begins there and not
  // at 0.
  EXPECT_EQ(o->actual_score, 2.0f);
  EXPECT_EQ(o->target_score, 9.0f);
  call("slf__mission_objective_data__set_awarded_points__num__num__num__t",
       {o->handle, float_word(10), float_word(20), float_word(1)});
  EXPECT_EQ(o->awarded_points_a, 10.0f);
  EXPECT_EQ(o->awarded_points_b, 20.0f);
  // The third argument is stored as a truth value, so the float 1 ends up as the integer 1.
  EXPECT_EQ(o->awarded_flag, 1);

  mission_stage_data* s = reg->create_stage_data(vector3d(0, 0, 0), vector3d(0, 0, 1));
  // Seven words: the handle, three for the position and three for the facing. The components
  // checked, y of the first vector and z of the second, would be wrong if the offsets were off by
  // a slot.
  call("slf__mission_stage_data__set_restart_data__vector3d__vector3d__t",
       {s->handle, float_word(1), float_word(2), float_word(3), float_word(0), float_word(0), float_word(-1)});
  EXPECT_EQ(s->restart_position.y, 2.0f);
  EXPECT_EQ(s->facing_direction.z, -1.0f);

  // A stage handle is no objective, and a dead handle is nothing.
  call("slf__mission_objective_data__init_tracking_scores__num__num__t", {s->handle, float_word(5), float_word(5)});
  call("slf__mission_stage_data__set_restart_data__vector3d__vector3d__t",
       {o->handle, float_word(1), float_word(2), float_word(3), float_word(0), float_word(0), float_word(-1)});
  call("slf__mission_objective_data__set_required__num__t", {0, float_word(1)});
  // The target is still 9 from the first call. The later one with 5 was given the stage's handle
  // and so did not land on this objective.
  EXPECT_EQ(o->target_score, 9.0f);
}

// A wrong number of results turns into 0xDEAD, because 0 is a valid answer here: the null handle.
uint32_t handle_result(const std::vector<uint32_t>& out) { return out.size() == 1 ? out[0] : 0xDEADu; }
// -99 marks a wrong result count, since -1 is already the answer for a record that is gone.
float num_result(const std::vector<uint32_t>& out) { return out.size() == 1 ? word_float(out[0]) : -99.0f; }

// Ids count per container from 0: stages, global objectives, a stage's
// objectives and an objective's children each on their own.
TEST_F(MissionNatives, IdsRunByCountInEachContainer) {
  // The creator takes two vectors, hence six words. Zeros will do, because this test looks only at
  // ids and flags.
  const uint32_t v0[] = {0, 0, 0, 0, 0, 0};
  auto stage = [&] {
    return handle_result(call_listed_native(mission_natives(), "slf__create_stage_data__vector3d__vector3d__t", v0));
  };
  const uint32_t yes = float_word(1), no = float_word(0);
  // The two initializers run from left to right, so s0 is the first stage with id 0 and s1 the
  // second with id 1.
  const uint32_t s0 = stage(), s1 = stage();
  const uint32_t g0 = handle_result(call("slf__create_global_objective_data__num__num__num__num__t", {yes, no, no, yes}));
  // The objectives are added to the second stage after a global objective exists. They still count
  // from 0, so neither the stage's own id nor the global list plays a part.
  const uint32_t o0 = handle_result(call("slf__mission_stage_data__create_objective_data__num__num__num__num__t",
                                         {s1, yes, yes, no, no}));
  const uint32_t o1 = handle_result(call("slf__mission_stage_data__create_objective_data__num__num__num__num__t",
                                         {s1, no, no, no, no}));
  // The child hangs on o1, whose id is 1, and still gets id 0 as the first in its own container.
  const uint32_t c0 = handle_result(call("slf__mission_objective_data__create_child_data__num__num__num__num__t",
                                         {o1, no, no, no, yes}));
  const struct {
    const char* name;
    uint32_t handle;
    float id;
  } ids[] = {
      {"slf__mission_stage_data__get_id__t", s0, 0.0f}, {"slf__mission_stage_data__get_id__t", s1, 1.0f},
      {"slf__mission_objective_data__get_id__t", g0, 0.0f}, {"slf__mission_objective_data__get_id__t", o0, 0.0f},
      {"slf__mission_objective_data__get_id__t", o1, 1.0f}, {"slf__mission_objective_data__get_id__t", c0, 0.0f},
      {"slf__mission_objective_data__get_id__t", 0, -1.0f},
  };
  // Four different objectives are covered, three of which answer 0. An id is therefore unique only
  // within its container, and the handle is what tells records apart.
  for (const auto& r : ids) EXPECT_EQ(num_result(call(r.name, {r.handle})), r.id) << r.name << " " << r.handle;

  // The fraction is dropped, not rounded: 1.7 finds stage 1, where rounding would have looked for
  // stage 2.
  EXPECT_EQ(handle_result(call("slf__retrieve_stage_data__num__t", {float_word(1.7f)})), s1);
  EXPECT_EQ(num_result(call("slf__has_stage_data__num__t", {float_word(2)})), 0.0f);
  EXPECT_EQ(handle_result(call("slf__retrieve_global_objective_data__num__t", {float_word(0)})), g0);
  // As an unsigned key, -1 becomes the largest value, which no objective has, so the lookup
  // answers no.
  EXPECT_EQ(num_result(call("slf__has_global_objective_data__num__t", {float_word(-1)})), 0.0f);
  EXPECT_EQ(handle_result(call("slf__mission_stage_data__retrieve_objective_data__num__t", {s1, float_word(1)})), o1);
  EXPECT_EQ(num_result(call("slf__mission_stage_data__has_objective_data__num__t", {s1, float_word(0)})), 1.0f);
  // A child never made is none, and asking adds nothing.
  EXPECT_EQ(handle_result(call("slf__mission_objective_data__retrieve_child_data__num__t", {o1, float_word(5)})), 0u);
  // Asked after the retrieval of the same id 5, this would answer 1 if that retrieval had created
  // the child.
  EXPECT_EQ(num_result(call("slf__mission_objective_data__has_child_data__num__t", {o1, float_word(5)})), 0.0f);
  EXPECT_EQ(handle_result(call("slf__mission_objective_data__retrieve_child_data__num__t", {o1, float_word(0)})), c0);
  // The creation flags, in the order required, auto-activated,
  // auto-completed, displayable; a stage starts required, displayable and
  // auto, not activated.
  EXPECT_EQ(reg->retrieve_global_objective_data(0)->flags,
            mission_progression_data::flag_required | mission_progression_data::flag_displayable);
  EXPECT_EQ(num_result(call("slf__mission_objective_data__is_autoactivated__t", {o0})), 1.0f);
  EXPECT_EQ(num_result(call("slf__mission_objective_data__is_autocompleted__t", {o0})), 0.0f);
  // 0x72 is 0x2 + 0x10 + 0x20 + 0x40: required, displayable, auto-completed and auto-activated.
  EXPECT_EQ(reg->retrieve_stage_data(0)->flags, 0x72u);
  EXPECT_EQ(num_result(call("slf__mission_stage_data__is_activated__t", {s0})), 0.0f);
  call("slf__mission_stage_data__set_activated__t", {s0});
  EXPECT_EQ(num_result(call("slf__mission_stage_data__is_activated__t", {s0})), 1.0f);
}

TEST_F(MissionNatives, RestartPutsTheScoresBackAndClearsTheOutcome) {
  mission_objective_data* o = reg->create_global_objective_data(true, false, false, true);
  const uint32_t h = o->handle;
  call("slf__mission_objective_data__init_tracking_scores__num__num__t", {h, float_word(5), float_word(10)});
  // The setter for the actual score belongs to another list of natives, so it is called through
  // that list and not through the fixture's call. Moving the score from 5 to 7 gives the restart
  // something to undo.
  call_listed_native(mission_objective_natives(), "slf__mission_objective_data__set_actual_score__num__t",
                     {h, float_word(7)});
  call("slf__mission_objective_data__set_awarded_points__num__num__num__t", {h, float_word(3), float_word(4), float_word(1)});
  call("slf__mission_objective_data__set_failed__t", {h});
  call("slf__mission_objective_data__set_completed__t", {h});
  EXPECT_EQ(num_result(call("slf__mission_objective_data__get_actual_score__t", {h})), 7.0f);
  EXPECT_EQ(num_result(call("slf__mission_objective_data__is_failed__t", {h})), 1.0f);
  call("slf__mission_objective_data__restart__t", {h});
  // The actual score returns from 7 to the starting 5, not to 0, while the target of 10 is kept.
  EXPECT_EQ(num_result(call("slf__mission_objective_data__get_actual_score__t", {h})), 5.0f);
  EXPECT_EQ(num_result(call("slf__mission_objective_data__get_target_score__t", {h})), 10.0f);
  EXPECT_EQ(num_result(call("slf__mission_objective_data__is_failed__t", {h})), 0.0f);
  EXPECT_EQ(num_result(call("slf__mission_objective_data__is_completed__t", {h})), 0.0f);
  // Required was set at creation and is part of the objective's setup, not of its outcome, so it
  // stays.
  EXPECT_EQ(num_result(call("slf__mission_objective_data__is_required__t", {h})), 1.0f);
  // The awarded points drop from 3 to 0 but the flag passed along with them stays 1: a restart
  // does not undo the whole set_awarded_points call.
  EXPECT_EQ(o->awarded_points_a, 0.0f);
  EXPECT_EQ(o->awarded_flag, 1);

  mission_stage_data* s = reg->create_stage_data(vector3d(1, 2, 3), vector3d(0, 0, 1));
  call("slf__mission_stage_data__set_failed__t", {s->handle});
  call("slf__mission_stage_data__set_completed__t", {s->handle});
  call("slf__mission_stage_data__restart__t", {s->handle});
  // Equal to a new stage's flags, so the restart cleared failed and completed and left the four
  // starting bits alone.
  EXPECT_EQ(s->flags, 0x72u);
  const std::vector<uint32_t> at = call("slf__mission_stage_data__get_restart_position__t", {s->handle});
  // The restart place is what a restart needs, so it has to come through unchanged.
  EXPECT_EQ(at, (std::vector<uint32_t>{float_word(1), float_word(2), float_word(3)}));
}

// Only objective activation, completion, displayability, the actual score
// and both restarts rebuild the HUD's objective list, and the first four do
// so for a gone objective too.
TEST_F(MissionNatives, OnlyTheListedNativesRefreshTheObjectiveList) {
  mission_objective_data* o = reg->create_global_objective_data(true, false, false, true);
  mission_stage_data* s = reg->create_stage_data(vector3d(0, 0, 0), vector3d(0, 0, 1));
  const uint32_t one = float_word(1);
  // The rows with handle 0, and the one that hands the stage to set_completed, still expect one
  // refresh: those natives rebuild the list whether or not they found an objective.
  const struct {
    const char* name;
    std::vector<uint32_t> args;
    uint32_t refreshes;
  } rows[] = {
      {"slf__mission_objective_data__set_activated__t", {o->handle}, 1},
      {"slf__mission_objective_data__set_completed__t", {o->handle}, 1},
      {"slf__mission_objective_data__set_displayable__num__t", {o->handle, one}, 1},
      {"slf__mission_objective_data__set_activated__t", {0}, 1},
      {"slf__mission_objective_data__set_completed__t", {s->handle}, 1},
      {"slf__mission_objective_data__set_displayable__num__t", {0, one}, 1},
      {"slf__mission_objective_data__restart__t", {o->handle}, 1},
      {"slf__mission_stage_data__restart__t", {s->handle}, 1},
      {"slf__mission_objective_data__set_failed__t", {o->handle}, 0},
      {"slf__mission_stage_data__set_failed__t", {s->handle}, 0},
      {"slf__mission_stage_data__set_activated__t", {s->handle}, 0},
      {"slf__mission_stage_data__set_completed__t", {s->handle}, 0},
      {"slf__mission_objective_data__set_required__num__t", {o->handle, one}, 0},
      {"slf__mission_objective_data__set_autoactivated__num__t", {o->handle, one}, 0},
      {"slf__mission_objective_data__set_autocompleted__num__t", {o->handle, one}, 0},
      {"slf__mission_objective_data__init_tracking_scores__num__num__t", {o->handle, one, one}, 0},
      {"slf__mission_objective_data__set_description__num__t", {o->handle, float_word(-1)}, 0},
  };
  for (const auto& r : rows) {
    // The counter runs on through all rows and the records' creation, so each row is measured by
    // its difference.
    const uint32_t before = reg->display_refreshes();
    // The fixture's call takes an initializer list, which cannot be made from a row's vector, so
    // the words are passed as a span.
    call_listed_native(mission_natives(), r.name, std::span<const uint32_t>(r.args));
    EXPECT_EQ(reg->display_refreshes() - before, r.refreshes) << r.name;
  }
  // The last row set the description with text id -1, and this is the text that such an id leaves
  // behind.
  EXPECT_STREQ(o->description.c_str(), "INVALID TEXT ID");
}

// A member native checks the handle's kind: a stage handed to an
// objective native, or any other object's handle, is answered as none.
TEST_F(MissionNatives, AHandleOfTheWrongKindAnswersNeutrally) {
  mission_objective_data* o = reg->create_global_objective_data(true, true, true, true);
  mission_stage_data* s = reg->create_stage_data(vector3d(1, 1, 1), vector3d(0, 0, 1));
  // Both records are marked failed beforehand. An answer of 0 from is_failed then means that the
  // handle was refused, not that the bit happened to be clear.
  s->set_flag(mission_progression_data::flag_failed, true);
  o->set_flag(mission_progression_data::flag_failed, true);
  // Has a live handle but is neither a stage nor an objective, so it shows that the record's kind
  // is checked and not just whether the handle resolves.
  keld_base other;
  for (uint32_t wrong : {s->handle, other.handle}) {
    SCOPED_TRACE(wrong);
    EXPECT_EQ(num_result(call("slf__mission_objective_data__is_valid__t", {wrong})), 0.0f);
    EXPECT_EQ(num_result(call("slf__mission_objective_data__get_id__t", {wrong})), -1.0f);
    EXPECT_EQ(num_result(call("slf__mission_objective_data__is_failed__t", {wrong})), 0.0f);
    EXPECT_EQ(num_result(call("slf__mission_objective_data__is_required__t", {wrong})), 0.0f);
    // Four zero words are four false flags. A parent of the wrong kind yields the null handle and
    // no new record.
    EXPECT_EQ(handle_result(call("slf__mission_objective_data__create_child_data__num__num__num__num__t",
                                 {wrong, 0, 0, 0, 0})),
              0u);
  }
  for (uint32_t wrong : {o->handle, other.handle}) {
    EXPECT_EQ(num_result(call("slf__mission_stage_data__is_valid__t", {wrong})), 0.0f);
    EXPECT_EQ(num_result(call("slf__mission_stage_data__is_failed__t", {wrong})), 0.0f);
    EXPECT_EQ(call("slf__mission_stage_data__get_restart_position__t", {wrong}), (std::vector<uint32_t>{0, 0, 0}));
    call("slf__mission_stage_data__set_completed__t", {wrong});
    call("slf__mission_stage_data__restart__t", {wrong});
  }
  // The stage's handle was also given to the objective's create_child_data, so an empty list shows
  // that nothing was attached to it by that route.
  EXPECT_EQ(s->children.size(), 0u);
  // The stage natives were handed this objective's handle. Had restart acted on it, failed would
  // be cleared, and had set_completed done so, the bit checked next would be set.
  EXPECT_TRUE(o->has_flag(mission_progression_data::flag_failed));
  EXPECT_FALSE(o->has_flag(mission_progression_data::flag_completed));
}

// Through compiled scripts: each member native over a gone handle takes its
// arguments and answers the neutral value of its row; the global lookups
// answer none for ids never made. (The creators are called directly above:
// what they make outlives a row's world.)
constexpr const char* gone_rows = R"(
slf__mission_objective_data__get_id__t | dead | empty | num -1 | - | 1
slf__mission_stage_data__get_id__t | null | empty | num -1 | - | 1
slf__mission_objective_data__is_valid__t | dead | empty | num 0 | - | 1
slf__mission_stage_data__is_failed__t | dead | empty | num 0 | - | 1
slf__mission_objective_data__is_autocompleted__t | dead | empty | num 0 | - | 1
slf__mission_objective_data__get_target_score__t | dead | empty | num 0 | - | 1
slf__mission_stage_data__get_facing_direction__t | dead | empty | vec 0 0 0 | - | 1
slf__mission_stage_data__create_objective_data__num__num__num__num__t | dead num 1 num 1 num 1 num 1 | empty | null | - | 1
slf__mission_objective_data__retrieve_child_data__num__t | dead num 0 | empty | null | - | 1
slf__mission_stage_data__has_objective_data__num__t | dead num 0 | empty | num 0 | - | 1
slf__mission_objective_data__set_description__num__t | dead num 3 | empty | none | - | 1
slf__mission_objective_data__set_completed__t | dead | empty | none | - | 1
slf__mission_stage_data__restart__t | dead | empty | none | - | 1
slf__retrieve_stage_data__num__t | num 4 | empty | null | - | 1
slf__has_global_objective_data__num__t | num 0 | empty | num 0 | - | 1
slf__retrieve_global_objective_data__num__t | num -1 | empty | null | - | 1
)";

// The expected answers follow the kind of result: -1 for an id, 0 for a flag or a score, a zero
// vector for a place, null for a record, and none where the native returns nothing. The row that
// looks up global objective -1 gets null as well, since a negative id matches no key.
TEST_F(MissionNatives, GoneHandlesAnswerNeutrallyFromScripts) { native_case_run_table(gone_rows, mission_natives()); }

}  // namespace
