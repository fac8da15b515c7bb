/*
 * Checks what preparing a machine makes of its member array: which rules each state gets and in
 * what order, which commands join which phase, how senses are numbered, and which state is
 * initial. machine_kit lays the members out in the order of the calls, and prepare() links and
 * compiles them. After that, rules_for(machine) gives a state's rules and sense list for that one
 * machine. The numbers in a rule's code index that list, so code and list have to be read
 * together.
 */
#include "ai/slim/runtime/slim_machine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/slim/runtime/rule_code.h"
#include "ai/slim/runtime/slim_machine_test_support.h"

namespace {

using namespace slim;
using slim_test::machine_kit;

// The order is the one in which the runner tries the rules, since find_transition walks the same
// vector.
std::vector<std::string> rule_names(const slim_state* s, const slim_machine* m) {
  std::vector<std::string> names;
  for (const slim_compiled_rule* r : s->rules_for(m).rules) names.push_back(r->rule->name.c_str());
  return names;
}

using names = std::vector<std::string>;

TEST(slim_machine_linking, metastates_give_each_state_its_rules) {
  machine_kit kit("m");
  slim_state* x = kit.unplaced_state("x");
  slim_state* y = kit.unplaced_state("y");
  slim_state* z = kit.unplaced_state("z");
  slim_metastate* all = kit.unplaced_metastate("all", SLIM_METASTATE_ALL);
  slim_metastate* include_x = kit.unplaced_metastate("include_x", SLIM_METASTATE_INCLUDE);
  slim_metastate* exclude_x = kit.unplaced_metastate("exclude_x", SLIM_METASTATE_EXCLUDE);
  kit.sense("go");
  kit.rule("to_x", all, x, "go");
  kit.rule("inc", include_x, y, "go");
  kit.rule("exc", exclude_x, z, "go");
  kit.rule("self", y, y, "go");
  // The first x, y and z are the machine's own states. The x after include_x and the x after
  // exclude_x are the entries of those metastates, so moving either would change which states inc
  // and exc apply to. The casts give the list one element type.
  for (slim_base* b : {static_cast<slim_base*>(x), static_cast<slim_base*>(y), static_cast<slim_base*>(z),
                       static_cast<slim_base*>(all), static_cast<slim_base*>(include_x), static_cast<slim_base*>(x),
                       static_cast<slim_base*>(exclude_x), static_cast<slim_base*>(x)})
    kit.place(b);
  slim_machine* m = kit.prepare();

  EXPECT_EQ(rule_names(x, m), (names{"inc"}));          // never back into x
  EXPECT_EQ(rule_names(y, m), (names{"to_x", "exc"}));  // nor into y from y
  EXPECT_EQ(rule_names(z, m), (names{"to_x"}));         // exc leads into z
  EXPECT_TRUE(include_x->applies_to(x, m));
  EXPECT_FALSE(include_x->applies_to(y, m));
  EXPECT_FALSE(exclude_x->applies_to(x, m));
  EXPECT_TRUE(exclude_x->applies_to(z, m));
  // For a null state the modes differ: exclude_x does not apply although null is not in its list,
  // while all does.
  EXPECT_FALSE(exclude_x->applies_to(nullptr, m));
  EXPECT_TRUE(all->applies_to(nullptr, m));
  // One shared list, and a state listed twice (x in the metastates) is still
  // one state with one set of rules.
  EXPECT_EQ(x->rules_for(m).sense_list, m->sense_list);
  EXPECT_EQ(m->max_senses, 1u);
  EXPECT_EQ(slim_machine::initial_state(m), x);
}

TEST(slim_machine_linking, commands_join_the_vectors_of_their_phases) {
  machine_kit kit("m");
  slim_state* s = kit.state("s");
  kit.command("enter", SLIM_PHASE_ENTER);
  kit.command("both", SLIM_PHASE_ENTER | SLIM_PHASE_EXIT);
  kit.command("update", SLIM_PHASE_UPDATE);
  // A mask of 0 names no phase, so this command shows up in none of the three vectors checked
  // below.
  kit.command("none", 0);
  slim_state* t = kit.state("t");
  kit.prepare();
  auto names_of = [](const std::vector<slim_command*>& v) {
    names n;
    for (slim_command* c : v) n.push_back(c->name.c_str());
    return n;
  };
  EXPECT_EQ(names_of(s->enter_commands), (names{"enter", "both"}));
  EXPECT_EQ(names_of(s->exit_commands), (names{"both"}));
  EXPECT_EQ(names_of(s->update_commands), (names{"update"}));
  EXPECT_TRUE(t->enter_commands.empty());
}

TEST(slim_machine_linking, senses_are_found_by_hash_and_shared_by_the_rules_of_a_state) {
  machine_kit kit("m");
  kit.sense("Can_See");
  kit.sense("hurt");
  slim_state* a = kit.state("a");
  slim_state* b = kit.state("b");
  kit.prepare();
  slim_rule r1("r1", a, b, "can_see & HURT");
  slim_rule r2("r2", a, b, "hurt | can_see");
  slim_sense_list list;
  // The expressions are compiled by hand against a list of their own, and names are looked up from
  // here on. The member array is set by prepare(), so that call has to come first.
  list.first_sense = kit.machine()->members;
  slim_compiled_rule c1{&list, &r1, {}}, c2{&list, &r2, {}};
  ASSERT_TRUE(compile_sense_expression(c1));
  ASSERT_TRUE(compile_sense_expression(c2));
  EXPECT_EQ(c1.code, (std::vector<uint8_t>{0x00, 0xF0, 0x01, 0x00, 0x00}));
  // A sense gets its number at first use: r1 made can_see 0 and hurt 1. r2 names them the other
  // way round and reuses those numbers, so the list stays at two senses.
  EXPECT_EQ(c2.code, (std::vector<uint8_t>{0x01, 0xF2, 0x00, 0x00, 0x00}));
  EXPECT_EQ(list.size(), 2u);
  EXPECT_EQ(list.find("HURT"), 1u);
  // A name that is not in the list gives the list's size, here 2, which is one past the last valid
  // number.
  EXPECT_EQ(list.find("missing"), 2u);
}

TEST(slim_machine_linking, a_machine_of_233_senses_gets_a_list_per_state) {
  struct sizes_case {
    int senses;
    bool shared;
  };
  for (const sizes_case c : {sizes_case{232, true}, sizes_case{233, false}}) {
    machine_kit kit("big");
    slim_state* a = kit.unplaced_state("a");
    slim_state* b = kit.unplaced_state("b");
    for (int i = 0; i < c.senses; ++i) kit.sense(("s" + std::to_string(i)).c_str());
    kit.rule("a_to_b", a, b, "s0 & s1 & s2");
    // Either way this names the last sense declared: s231 of 232 or s232 of 233.
    kit.rule("b_to_a", b, a, c.senses == 233 ? "s232" : "s231");
    kit.place(a);
    kit.place(b);
    slim_machine* m = kit.prepare();
    if (c.shared) {
      EXPECT_EQ(a->rules_for(m).sense_list, b->rules_for(m).sense_list);
      // The shared list holds only senses that rules name: s0, s1, s2 and s231 make 4, not 232.
      EXPECT_EQ(m->max_senses, 4u);
    } else {
      EXPECT_NE(a->rules_for(m).sense_list, b->rules_for(m).sense_list);
      EXPECT_EQ(m->sense_list, nullptr);
      // Each list holds only what its state's rules name: s232 is number 0.
      EXPECT_EQ(b->rules_for(m).rules[0]->code, std::vector<uint8_t>{0});
      // The largest list sets the size: a's has s0, s1 and s2, b's has one sense.
      EXPECT_EQ(m->max_senses, 3u);
    }
  }
}

TEST(slim_machine_linking, a_state_shared_by_two_machines_keeps_rules_per_machine) {
  machine_kit first("first");
  slim_state* shared = first.unplaced_state("shared");
  slim_state* only_first = first.unplaced_state("only_first");
  slim_state* only_second = first.unplaced_state("only_second");
  first.sense("p");
  slim_rule* r1 = first.rule("r1", shared, only_first, "p");
  first.place(shared);
  first.place(only_first);
  // The first kit owns shared and only_second, which this one merely places. Declared later, it is
  // destroyed earlier, so its member array does not outlive them.
  machine_kit second("second");
  second.sense("q");
  second.sense("p");
  // p is declared after q here but named first in the condition, so it gets number 0 in the second
  // machine's list.
  slim_rule* r2 = second.rule("r2", shared, only_second, "p & q");
  second.place(shared);
  second.place(only_second);
  slim_machine* m1 = first.prepare();
  slim_machine* m2 = second.prepare();
  ASSERT_EQ(shared->rules_for(m1).rules.size(), 1u);
  ASSERT_EQ(shared->rules_for(m2).rules.size(), 1u);
  EXPECT_EQ(shared->rules_for(m1).rules[0]->rule, r1);
  EXPECT_EQ(shared->rules_for(m2).rules[0]->rule, r2);
  // Numbers index each machine's own list.
  EXPECT_EQ(shared->rules_for(m1).rules[0]->code, std::vector<uint8_t>{0});
  EXPECT_EQ(shared->rules_for(m2).rules[0]->code, (std::vector<uint8_t>{0x00, 0xF0, 0x01, 0x00, 0x00}));
  EXPECT_EQ(shared->rules_for(m2).sense_list->senses[0]->name, "p");
  // Without a machine there is no rule set to pick, and the result is empty.
  EXPECT_TRUE(shared->rules_for(nullptr).rules.empty());
}

TEST(slim_machine_linking, the_initial_state_is_the_first_state_never_a_metastate) {
  machine_kit kit("m");
  kit.sense("s");
  // The metastate comes first in the member array and still must not be chosen as the state to
  // start in.
  kit.metastate("meta", SLIM_METASTATE_ALL);
  slim_state* first = kit.state("first");
  kit.state("second");
  EXPECT_EQ(slim_machine::initial_state(kit.prepare()), first);
  machine_kit empty("empty");
  // The runner relies on this null: step and frame_update return when there is neither a current
  // nor an initial state.
  EXPECT_EQ(slim_machine::initial_state(empty.prepare()), nullptr);
  EXPECT_EQ(slim_machine::initial_state(nullptr), nullptr);
}

}  // namespace
