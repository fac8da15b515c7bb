// The transition walk over links and sets, the result each kind writes, the
// weighted target choice, entry blocks and the load check of the group table.

#include "anim/als/definition/als_transitions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/als/definition/als_definition_test_support.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/machine/als_test_records.h"
#include "core/strings/string_hash.h"
#include "crt/crt.h"
#include "fixtures/anim_data/als_writer.h"
#include "fixtures/support/debug_capture.h"

namespace {

using namespace als;
using als_test::arena;
using als_test::g_evaluated;

// Builds a definition by hand in the arena and gives it to a bare machine, so no load check takes
// place and a test can set up tables that a load would refuse. Tests fill the group table through
// set_groups before walking.
class TransitionWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    // The log of evaluated rule ids is shared between tests, so ids left by an earlier one would
    // break the comparisons.
    g_evaluated.clear();
    definition = a.object<state_machine_shared>();
    machine.definition = definition;
    context = rule_context{nullptr, &machine, 0};
  }
  scripted_trans_group* group() { return a.object<scripted_trans_group>(); }

  arena a;
  state_machine_shared* definition = nullptr;
  base_state_machine machine;
  rule_context context{};
  transition_result result{};
};

TEST_F(TransitionWalk, LinksAndSetsMergeByOrderNumberWithTheLinkFirstOnTies) {
  // Every rule fails, so the walk visits everything: ids tell the order.
  scripted_trans_group* g = group();
  scripted_trans_group* empty = group();
  a.fill(g->links, {a.link(1, 1, a.rule(false, 10)), a.link(1, 3, a.rule(false, 13))});
  a.fill(g->sets, {a.set(1, {a.transition(0, {{7, 1.0f}})}, a.rule(false, 21)),
                   a.set(2, {a.transition(0, {{7, 1.0f}})}, a.rule(false, 22)),
                   a.set(5, {a.transition(0, {{7, 1.0f}})}, a.rule(false, 25))});
  als_test::set_groups(a, definition, {g, empty});
  EXPECT_FALSE(walk_transition_group(0, context, walk_mode::ordinary, 0, &result));
  // Order numbers 1, 1, 2, 3, 5 in turn: link 10 goes before set 21 on the tie at 1, and link 13
  // falls between sets 22 and 25.
  EXPECT_EQ(g_evaluated, (std::vector<uint32_t>{10, 21, 22, 13, 25}));
  EXPECT_EQ(result.fired, 0);
}

TEST_F(TransitionWalk, APassingLinkWalksItsGroupInPlaceAndItsAnswerEndsTheWalk) {
  scripted_trans_group* top = group();
  scripted_trans_group* sub = group();
  a.fill(sub->sets, {a.set(0, {a.transition(TRANSITION_TO_STATE, {{0x51, 1.0f}})})});
  a.fill(top->links, {a.link(1, 0, a.rule(true, 1))});
  a.fill(top->sets, {a.set(0, {a.transition(TRANSITION_TO_STATE, {{0x70, 1.0f}})})});
  als_test::set_groups(a, definition, {top, sub});
  ASSERT_TRUE(walk_transition_group(0, context, walk_mode::ordinary, 0, &result));
  EXPECT_EQ(result.fired, 1);
  EXPECT_EQ(result.target, 0x51u) << "the link, tied with the set, is taken first";

  // A failing link answers false and the walk goes on to the set.
  result.clear();
  top->links[0]->rules = a.rule(false, 2);
  ASSERT_TRUE(walk_transition_group(0, context, walk_mode::ordinary, 0, &result));
  EXPECT_EQ(result.target, 0x70u);
}

TEST_F(TransitionWalk, SetRulesGuardTheSetAndARulelessTransitionIsTakenAtOnce) {
  scripted_trans_group* g = group();
  long_entry* guarded = a.set(0, {a.transition(0, {{0x1, 1.0f}})}, a.rule(false, 1));
  // This set has no rules of its own. Its first transition fails on rule 2, the second has no
  // rules and is taken, so rule 4 on the third is not evaluated.
  long_entry* open = a.set(1, {a.transition(0, {{0x2, 1.0f}}, a.rule(false, 2)), a.transition(0, {{0x3, 1.0f}}),
                               a.transition(0, {{0x4, 1.0f}}, a.rule(true, 4))});
  a.fill(g->sets, {guarded, open});
  als_test::set_groups(a, definition, {g});
  ASSERT_TRUE(walk_transition_group(0, context, walk_mode::ordinary, 0, &result));
  EXPECT_EQ(result.target, 0x3u);
  EXPECT_EQ(g_evaluated, (std::vector<uint32_t>{1, 2})) << "the guarded set's transition is never tried";
}

TEST_F(TransitionWalk, EachKindWritesItsResult) {
  struct row {
    uint16_t kind;
    uint8_t fired, to_category, check_category, exit_layer;
    uint32_t target;
  };
  // Every row's transition has the target 0xAA, but just the state and category kinds copy it; the
  // others must leave `target` at 0. Kind 9 lies outside the enum and takes the default branch,
  // like a stop.
  const row rows[] = {
      {TRANSITION_TO_STATE, 1, 0, 0, 0, 0xAA},    {TRANSITION_TO_CATEGORY, 1, 1, 0, 0, 0xAA},
      {TRANSITION_CHECK_CATEGORY, 0, 0, 1, 0, 0}, {TRANSITION_STOP, 0, 0, 0, 0, 0},
      {TRANSITION_EXIT_LAYER, 1, 0, 0, 1, 0},     {9, 0, 0, 0, 0, 0},
  };
  for (const row& r : rows) {
    scripted_trans_group* g = group();
    a.fill(g->sets, {a.set(0, {a.transition(r.kind, {{0xAA, 1.0f}})})});
    als_test::set_groups(a, definition, {g});
    // Needed in each round: the check-category kind does not write `target`, so without the clear
    // the 0xAA of the row before would remain.
    result.clear();
    EXPECT_TRUE(walk_transition_group(0, context, walk_mode::ordinary, 0, &result)) << r.kind;
    EXPECT_EQ(result.fired, r.fired) << r.kind;
    EXPECT_EQ(result.to_category, r.to_category) << r.kind;
    EXPECT_EQ(result.check_category, r.check_category) << r.kind;
    EXPECT_EQ(result.exit_layer, r.exit_layer) << r.kind;
    EXPECT_EQ(result.target, r.target) << r.kind;
  }
}

TEST_F(TransitionWalk, TargetedModeTriesOnlySetsLeadingToTheRequestAndPassesItThroughLinks) {
  scripted_trans_group* top = group();
  scripted_trans_group* sub = group();
  a.fill(sub->targeted_sets, {a.targeted(0xB, 0, {a.transition(0, {{0xB1, 1.0f}})}, a.rule(true, 30))});
  a.fill(top->links, {a.link(1, 5)});
  // This ordinary set has order 0, ahead of the link at 5, yet the targeted walks must not see it;
  // the last walk shows that ordinary mode does reach it.
  a.fill(top->sets, {a.set(0, {a.transition(0, {{0x99, 1.0f}})})});
  a.fill(top->targeted_sets, {a.targeted(0xA, 0, {a.transition(0, {{0xA1, 1.0f}})}, a.rule(true, 20)),
                              a.targeted(0xB, 9, {a.transition(0, {{0xB2, 1.0f}})}, a.rule(true, 21))});
  als_test::set_groups(a, definition, {top, sub});

  ASSERT_TRUE(walk_transition_group(0, context, walk_mode::targeted, 0xB, &result));
  EXPECT_EQ(result.target, 0xB1u) << "the link (order 5) before the set (order 9)";
  EXPECT_EQ(g_evaluated, (std::vector<uint32_t>{30})) << "the set leading to 0xA is skipped untested";

  result.clear();
  ASSERT_TRUE(walk_transition_group(0, context, walk_mode::targeted, 0xA, &result));
  EXPECT_EQ(result.target, 0xA1u);
  result.clear();
  // No set leads to 0xC here or in the linked group, so the walk runs through both and gives
  // false.
  EXPECT_FALSE(walk_transition_group(0, context, walk_mode::targeted, 0xC, &result));
  result.clear();
  ASSERT_TRUE(walk_transition_group(0, context, walk_mode::ordinary, 0, &result));
  EXPECT_EQ(result.target, 0x99u);
}

TEST_F(TransitionWalk, GroupIndicesOutsideTheTableAnswerFalse) {
  scripted_trans_group* g = group();
  a.fill(g->links, {a.link(7, 0)});
  als_test::set_groups(a, definition, {g});
  // The first walk finds group 0, but its link names group 7 in a table of one; the second starts
  // outside the table; the third has no machine and so no definition to take a group from.
  EXPECT_FALSE(walk_transition_group(0, context, walk_mode::ordinary, 0, &result));
  EXPECT_FALSE(walk_transition_group(1, context, walk_mode::ordinary, 0, &result));
  rule_context no_machine{nullptr, nullptr, 0};
  EXPECT_FALSE(walk_transition_group(0, no_machine, walk_mode::ordinary, 0, &result));
}

TEST(WeightedChoice, ZeroWeightsAreNeverChosenAndTheOthersByTheirShare) {
  const transition_target targets[] = {{1, 1.0f}, {2, 0.0f}, {3, 3.0f}};
  srand(12345);
  int counts[3] = {};
  for (int i = 0; i < 4000; ++i) {
    const int32_t pick = choose_weighted_target(targets, 3, 0);
    ASSERT_GE(pick, 0);
    ++counts[pick];
  }
  EXPECT_EQ(counts[1], 0);
  // Weight 1 out of 4 gives an expected share of 0.25. Over 4000 draws its standard deviation is
  // about 0.007, so a margin of 0.03 is wide, and the fixed seed makes the draws repeat from run
  // to run.
  EXPECT_NEAR(counts[0] / 4000.0, 0.25, 0.03);

  // One draw decides: r = rand() / 32767 * 4 against the running totals 1, 4.
  srand(77);
  // Seeding again with 77 makes the choice draw the number just read, so the expected index can be
  // computed here. This holds while the choice works from the first rand() after the seed.
  const int draw = rand();
  srand(77);
  EXPECT_EQ(choose_weighted_target(targets, 3, 0), draw / 32767.0f * 4.0f <= 1.0f ? 0 : 2);
}

TEST(WeightedChoice, NoIndexWithoutPositiveWeightOrAStartInRange) {
  const transition_target zeros[] = {{1, 0.0f}, {2, 0.0f}};
  // A start equal to the count, a negative start and a count of 0 are each refused. From start 1
  // just the weight 1 remains, so any draw up to 1 gives index 1, counted from the beginning of
  // the array and not from the start.
  const transition_target one[] = {{1, 2.0f}, {2, 1.0f}};
  EXPECT_EQ(choose_weighted_target(zeros, 2, 0), -1);
  EXPECT_EQ(choose_weighted_target(one, 2, 2), -1);
  EXPECT_EQ(choose_weighted_target(one, 2, -1), -1);
  EXPECT_EQ(choose_weighted_target(one, 0, 0), -1);
  EXPECT_EQ(choose_weighted_target(one, 2, 1), 1) << "only the weights from the start count";
}

TEST(TransitionResult, TargetsWithoutWeightGiveTheFirstAndNoTargetsGiveNone) {
  arena a;
  transition_result result{};
  // Two targets are needed to reach the weighted choice, as a single one is taken without it. The
  // choice gives -1 and the writer falls back to index 0.
  write_transition_result(*a.transition(TRANSITION_TO_STATE, {{0x11, 0.0f}, {0x22, 0.0f}}), &result);
  EXPECT_EQ(result.fired, 1);
  EXPECT_EQ(result.target, 0x11u);
  // A transition stored without targets names nothing and reads nothing.
  result.clear();
  write_transition_result(*a.transition(TRANSITION_TO_CATEGORY, {}), &result);
  EXPECT_EQ(result.fired, 1);
  EXPECT_EQ(result.to_category, 1);
  EXPECT_EQ(result.target, 0u);
}

TEST_F(TransitionWalk, EntryBlocksMatchTheirComingFromNameThenTheirRules) {
  scripted_state* current = a.object<scripted_state>();
  current->name = 0x5A;
  current->category = 0xCA;
  extended_entry* from_state = a.entry_block(0x5A, false, {}, a.rule(true, 1));
  extended_entry* from_category = a.entry_block(0xCA, true, {}, a.rule(true, 2));
  extended_entry* wrong = a.entry_block(0x5B, false, {}, a.rule(true, 3));
  extended_entry* any = a.entry_block(0, false, {}, a.rule(false, 4));
  // Without a current state the coming-from name is not asked.
  EXPECT_TRUE(category_entry_block_passes(*wrong, context));
  // From here on names are compared: 0x5A with the state's own name, 0xCA with its category
  // because that block's flag is set.
  machine.current_state = current;
  EXPECT_TRUE(category_entry_block_passes(*from_state, context));
  EXPECT_TRUE(category_entry_block_passes(*from_category, context));
  EXPECT_FALSE(category_entry_block_passes(*wrong, context));
  EXPECT_FALSE(category_entry_block_passes(*any, context));
  // Rule 3 appears once, from the call without a current state; later its block is refused on the
  // name before the rule is reached. Rule 4 appears because a coming-from name of 0 lets the block
  // through to its rules.
  EXPECT_EQ(g_evaluated, (std::vector<uint32_t>{3, 1, 2, 4}));
  machine.current_state = nullptr;
}

class GroupCheck : public TransitionWalk {
 protected:
  // An empty string stands for success, so one comparison covers both the verdict and the exact
  // text. Returning std::string copies the reason out of the local buffer.
  std::string check() {
    char why[160];
    return als_transition_groups_check(*definition, why, sizeof why) ? "" : why;
  }
};

TEST_F(GroupCheck, LinksAndReferencesMustIndexTheTableAndNoGroupReachesItself) {
  // A diamond 0 -> 1, 0 -> 2, 1 -> 3, 2 -> 3 passes.
  scripted_trans_group* g[4] = {group(), group(), group(), group()};
  // Group 3 is reached twice. By the second time it is marked done rather than on the stack, so it
  // is not taken for a cycle.
  a.fill(g[0]->links, {a.link(1, 0), a.link(2, 1)});
  a.fill(g[1]->links, {a.link(3, 0)});
  a.fill(g[2]->links, {a.link(3, 0)});
  als_test::set_groups(a, definition, {g[0], g[1], g[2], g[3]});
  scripted_state* s = a.object<scripted_state>();
  s->name = 0x77;
  a.fill(s->group_refs, {a.link(3, 0)});
  scripted_category* c = a.object<scripted_category>();
  c->name = 0x88;
  a.fill(c->group_refs, {a.link(0, 0)});
  definition->states.count = 1;
  definition->states.data = reinterpret_cast<state**>(a.bytes(sizeof(void*)));
  definition->states.data[0] = s;
  definition->categories.count = 1;
  definition->categories.data = reinterpret_cast<category**>(a.bytes(sizeof(void*)));
  definition->categories.data[0] = c;
  EXPECT_EQ(check(), "");

  s->group_refs[0]->word = 4;
  EXPECT_EQ(check(), "state 0x00000077 refers to transition group 4 of 4");
  // Each fault is undone before the next is planted, because the check stops at the first it
  // finds, in the order groups, states, categories.
  s->group_refs[0]->word = 3;
  c->group_refs[0]->word = 9;
  EXPECT_EQ(check(), "category 0x00000088 refers to transition group 9 of 4");
  c->group_refs[0]->word = 0;
  g[2]->links[0]->word = 4;
  EXPECT_EQ(check(), "transition group 2 refers to transition group 4 of 4");

  // 3 -> 0 closes the cycle 0 -> 1 -> 3 -> 0; a group linking to itself too.
  g[2]->links[0]->word = 3;
  // The search starts at group 0 and goes 0 -> 1 -> 3, where the new link leads back to 0, still
  // on the stack.
  a.fill(g[3]->links, {a.link(0, 0)});
  EXPECT_EQ(check(), "transition group 0 reaches itself through its links");
  // Group 3 is on the stack while its own links are read, so the same test catches a link to
  // itself. Groups 0 and 1 are on the stack too, but they are not part of the cycle and are not
  // named.
  a.fill(g[3]->links, {a.link(3, 0)});
  EXPECT_EQ(check(), "transition group 3 reaches itself through its links");
  a.fill<short_entry>(g[3]->links, {});
  EXPECT_EQ(check(), "");
  definition->states.count = 0;
  definition->categories.count = 0;
}

}  // namespace

// Over loaded definitions: the handler refuses a definition whose groups
// fail the check, and a loaded state walks its group through the table.
namespace {

using namespace als;

uint32_t h(const char* s) { return compute_string_hash(s); }

als_entry_desc link_to(uint32_t group, int32_t order) {
  als_entry_desc e;
  e.word = group;
  e.priority = order;
  return e;
}

// Describes a short path through both kinds of indirection: Idle refers to group 0, which links to
// group 1, whose one set leads to Run. None of these entries is given a rule. The damage cases
// below count on state 0 being Idle and on the table holding two groups.
als_definition_desc two_group_desc() {
  als_definition_desc desc;
  als_state_desc idle;
  idle.name = "Idle";
  idle.flags = INITIAL_STATE;
  idle.entries.shorts = {link_to(0, 0)};
  als_state_desc run;
  run.name = "Run";
  desc.base.states = {idle, run};
  als_entry_desc to_run;
  to_run.transitions.resize(1);
  to_run.transitions[0].targets = {{h("Run"), 1.0f}};
  desc.base.groups.resize(2);
  desc.base.groups[0].entries.shorts = {link_to(1, 0)};
  desc.base.groups[1].entries.longs = {to_run};
  return desc;
}

class LoadedGroups : public ::testing::Test {
 protected:
  void SetUp() override { als_bind_definition_classes(); }
};

TEST_F(LoadedGroups, AStateReachesATransitionThroughReferenceAndLink) {
  als_loaded_definition als(als_write_definition(two_group_desc()));
  ASSERT_NE(als.definition, nullptr);
  const state_machine_shared* base = als.definition->base;
  ASSERT_NE(base, nullptr);
  base_state_machine machine;
  machine.definition = base;
  const state* idle = base->find_state(h("Idle"));
  ASSERT_NE(idle, nullptr);
  transition_result result{};
  idle->evaluate_transitions(&result, nullptr, &machine);
  EXPECT_EQ(result.fired, 1);
  EXPECT_EQ(result.target, h("Run"));
}

TEST_F(LoadedGroups, BadGroupIndicesAndLinkCyclesAreRefusedAtLoad) {
  struct damage {
    const char* report;
    void (*apply)(als_definition_desc&);
  };
  // The state case uses index 2, the first one past a table of two. The cycle case adds 1 -> 0 to
  // the existing 0 -> 1; the search begins at group 0, so group 0 is the one reported.
  const damage cases[] = {
      {"state", [](als_definition_desc& s) { s.base.states[0].entries.shorts[0].word = 2; }},
      {"transition group 0 refers to transition group 5 of 2",
       [](als_definition_desc& s) { s.base.groups[0].entries.shorts[0].word = 5; }},
      {"transition group 0 reaches itself through its links",
       [](als_definition_desc& s) { s.base.groups[1].entries.shorts = {link_to(0, 1)}; }},
  };
  for (const damage& d : cases) {
    // A fresh description for each case keeps one damage from hiding the next.
    als_definition_desc desc = two_group_desc();
    d.apply(desc);
    debug_capture capture;
    als_loaded_definition als(als_write_definition(desc));
    EXPECT_EQ(als.definition, nullptr) << d.report;
    EXPECT_NE(capture.text().find(d.report), std::string::npos) << capture.text();
  }
}

}  // namespace
