// Scripted states and categories: their evaluations over references and
// sets, the category's entry-state choice and the playback rate with attack
// regions and the rate table.

#include <gtest/gtest.h>

#include <vector>

#include "anim/als/definition/als_scripted_records.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/machine/als_test_records.h"
#include "core/strings/string_hash.h"
#include "resources/params/param_list.h"

namespace {

using namespace als;
using als_test::arena;
using als_test::g_evaluated;

// The arena is declared before the machine, so it is destroyed after it and the machine's
// definition pointer never outlives its storage.
class ScriptedBehaviour : public ::testing::Test {
 protected:
  void SetUp() override {
    // The list of evaluated rule ids is a global shared by the tests. Ids left by an earlier test
    // would break the exact comparison against {1} further down.
    g_evaluated.clear();
    definition = a.object<state_machine_shared>();
    machine.definition = definition;
  }
  arena a;
  state_machine_shared* definition = nullptr;
  base_state_machine machine;
  transition_result result{};
};

// One result is reused for all three evaluations, so each call must overwrite what the last one
// left: check_category goes from 1 to 0 in the second, and fired from 0 to 1 in the third. The
// logic system is null throughout, since these transitions need none.
TEST_F(ScriptedBehaviour, AStateThatFiresNothingConsultsItsCategoryUnlessItFailsAsTheDefault) {
  scripted_state* s = a.object<scripted_state>();
  // A kind-3 transition stops the walk; the state still asks for its category.
  a.fill(s->sets, {a.set(0, {a.transition(TRANSITION_STOP, {})})});
  s->evaluate_transitions(&result, nullptr, &machine);
  EXPECT_EQ(result.fired, 0);
  EXPECT_EQ(result.check_category, 1);
  // A kind-2 transition asks for it, but failing as the default overrides.
  s->sets[0]->transitions[0]->kind = TRANSITION_CHECK_CATEGORY;
  s->flags = FAIL_AS_DEFAULT;
  s->evaluate_transitions(&result, nullptr, &machine);
  EXPECT_EQ(result.check_category, 0);
  // A fired transition leaves check_category as written.
  s->sets[0]->transitions[0]->kind = TRANSITION_TO_STATE;
  s->sets[0]->transitions[0]->target_count = 1;
  // Room for exactly one target, a 32-bit name hash and a float, in step with the target_count of
  // 1 above.
  s->sets[0]->transitions[0]->targets = reinterpret_cast<transition_target*>(a.bytes(8));
  s->sets[0]->transitions[0]->targets[0] = {0x42, 1.0f};
  // With the flag lowered, FAIL_AS_DEFAULT can't be the reason check_category reads 0 after the
  // third call.
  s->flags = 0;
  s->evaluate_transitions(&result, nullptr, &machine);
  EXPECT_EQ(result.fired, 1);
  EXPECT_EQ(result.check_category, 0);
  EXPECT_EQ(result.target, 0x42u);
}

// The reference and the set both carry order 4, so only the tie rule decides. Their rules have ids
// 1 and 2; finding just 1 in g_evaluated shows that the set's rule was never asked once the group
// had fired, not merely that its target lost.
TEST_F(ScriptedBehaviour, AReferenceTiedWithASetWalksItsGroupFirst) {
  scripted_trans_group* g = a.object<scripted_trans_group>();
  a.fill(g->sets, {a.set(0, {a.transition(TRANSITION_TO_STATE, {{0x600D, 1.0f}})})});
  als_test::set_groups(a, definition, {g});
  scripted_state* s = a.object<scripted_state>();
  a.fill(s->group_refs, {a.link(0, 4, a.rule(true, 1))});
  a.fill(s->sets, {a.set(4, {a.transition(TRANSITION_TO_STATE, {{0xBAD, 1.0f}})}, a.rule(true, 2))});
  s->evaluate_transitions(&result, nullptr, &machine);
  EXPECT_EQ(result.target, 0x600Du);
  EXPECT_EQ(g_evaluated, (std::vector<uint32_t>{1}));

  // The targeted evaluation walks the targeted sets and the group in its mode.
  a.fill(s->targeted_sets, {a.targeted(0xC0, 4, {a.transition(TRANSITION_TO_CATEGORY, {{0xC0, 1.0f}})})});
  s->evaluate_targeted_transitions(&result, nullptr, &machine, 0xC0);
  EXPECT_EQ(result.fired, 1);
  EXPECT_EQ(result.to_category, 1);
  EXPECT_EQ(result.target, 0xC0u);
  // Nothing here leads to 0xC1, so the fired flag of the previous call has to drop back to 0 and
  // the state passes the question to its category.
  s->evaluate_targeted_transitions(&result, nullptr, &machine, 0xC1);
  EXPECT_EQ(result.fired, 0);
  EXPECT_EQ(result.check_category, 1);
}

// The same kind-3 set that made a state raise check_category leaves it at 0 here: a category has
// no further category to consult.
TEST_F(ScriptedBehaviour, ACategoryLeavesCheckCategoryAsWrittenAndChoosesItsEntryByBlock) {
  scripted_category* c = a.object<scripted_category>();
  a.fill(c->sets, {a.set(0, {a.transition(TRANSITION_STOP, {})})});
  c->evaluate_transitions(&result, nullptr, &machine);
  EXPECT_EQ(result.fired, 0);
  EXPECT_EQ(result.check_category, 0);

  scripted_state* current = a.object<scripted_state>();
  current->name = 0x10;
  current->category = 0x20;
  machine.current_state = current;
  // Blocks are tried in list order against the current state 0x10 in category 0x20. 0x99 matches
  // neither, 0x20 matches the category but its only rule fails, and 0x10 matches the state and
  // gives 0x3. The block for 0 would also apply, but comes too late.
  a.fill(c->entry_blocks, {a.entry_block(0x99, false, {a.transition(0, {{0x1, 1.0f}})}),
                           a.entry_block(0x20, true, {a.transition(0, {{0x2, 1.0f}}, a.rule(false, 5))}),
                           a.entry_block(0x10, false, {a.transition(0, {{0x3, 1.0f}})}),
                           a.entry_block(0, false, {a.transition(0, {{0x4, 1.0f}})})});
  c->choose_entry_state(&result, nullptr, &machine, true);
  EXPECT_EQ(result.fired, 1);
  EXPECT_EQ(result.target, 0x3u) << "a block whose transitions all fail gives nothing";
  // Cutting the list to its first two blocks leaves one that doesn't match and one that fails, so
  // the 0x3 chosen before must be wiped to 0.
  c->entry_blocks.count = 2;
  c->choose_entry_state(&result, nullptr, &machine, false);
  EXPECT_EQ(result.fired, 0);
  EXPECT_EQ(result.target, 0u);
  machine.current_state = nullptr;
}

TEST_F(ScriptedBehaviour, PlaybackRateFollowsTheAttackRegionsThenTheRateTable) {
  scripted_state* s = a.object<scripted_state>();
  param_list params;
  params.set_float(compute_string_hash("attack_windup_region_duration"), 0.25f);
  params.set_float(compute_string_hash("attack_region_duration"), 0.5f);
  params.set_float(compute_string_hash("attack_followthru_region_duration"), 4.0f);
  // The rate table is stored as raw words, three floats to an entry: rate, start, end. The copy
  // keeps the float bits, so the first entry plays at 3.0 within [0, 0.1) and the second at 0.5
  // within [0.7, 1.2).
  uint32_t words[6];
  const float table[6] = {3.0f, 0.0f, 0.1f, 0.5f, 0.7f, 1.2f};
  std::memcpy(words, table, sizeof words);
  s->windup_end = 0.5f;
  s->attack_end = 1.0f;

  struct row {
    bool with_params;
    float windup_end, t, length, rate;
  };
  // The region's rate and the table's rate multiply. At t 0.05 the windup gives 0.5 / 0.25 = 2 and
  // the first entry 3, which makes 6.
  const row rows[] = {
      {true, 0.5f, 0.2f, 2.0f, 2.0f},    // 0.5 / 0.25
      {true, 0.5f, 0.05f, 2.0f, 6.0f},   // and the table's first entry
      {true, 0.5f, 0.6f, 2.0f, 1.0f},    // (min(1, 2) - 0.5) / 0.5
      {true, 0.5f, 0.6f, 0.8f, 0.6f},    // (min(1, 0.8) - 0.5) / 0.5
      {true, 0.5f, 1.5f, 3.0f, 0.5f},    // (3 - 1) / 4
      {true, 0.5f, 1.5f, 1.0f, 1.0f},    // length not past the attack end
      {true, -1.0f, 0.2f, 2.0f, 1.0f},   // no attack regions, no table entry
      {true, -1.0f, 0.8f, 2.0f, 0.5f},   // the second entry, [0.7, 1.2)
      {false, 0.5f, 0.2f, 2.0f, 1.0f},   // no parameter list
  };
  s->rate_words.count = 6;
  s->rate_words.data = words;
  for (const row& r : rows) {
    s->parameters = r.with_params ? &params : nullptr;
    s->windup_end = r.windup_end;
    EXPECT_FLOAT_EQ(s->get_time_scale(r.t, r.length), r.rate) << r.t << " " << r.length << " " << r.windup_end;
  }
  // A missing duration leaves the region's rate at 1.
  param_list sparse;
  // At 0.2 the time lies in the windup but outside both table entries, so the missing duration
  // alone decides the result.
  s->parameters = &sparse;
  s->windup_end = 0.5f;
  EXPECT_FLOAT_EQ(s->get_time_scale(0.2f, 2.0f), 1.0f);
  // Words after the last whole entry are not read.
  s->rate_words.count = 5;
  EXPECT_FLOAT_EQ(s->get_time_scale(0.8f, 2.0f), 1.0f);
  // The parameter lists and the words are locals of this test while the state lives in the arena,
  // so the pointers are dropped before the locals go away.
  s->parameters = nullptr;
  s->rate_words.count = 0;
  s->rate_words.data = nullptr;
}

TEST_F(ScriptedBehaviour, MotionCompensatorAndAnimationName) {
  scripted_state* s = a.object<scripted_state>();
  base_layer_scripted_state* b = a.object<base_layer_scripted_state>();
  b->mocomp_class_hash = 0x1234;
  EXPECT_EQ(s->get_mocomp_class_hash(), 0u);
  EXPECT_EQ(b->get_mocomp_class_hash(), 0x1234u);
  s->anim_name.hash = 0xFEED;
  // Five bytes take the terminator along with the four letters.
  std::memcpy(s->anim_name.text, "walk", 5);
  hashed_name out;
  s->get_anim_name(&out);
  EXPECT_EQ(std::memcmp(&out, &s->anim_name, sizeof out), 0);
}

}  // namespace
