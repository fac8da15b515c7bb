/*
 * Exercises the structural senses and commands, either by calling execute or evaluate directly or
 * by running a small prepared machine on an actor. Recording commands and senses take the place of
 * the wrapped ones, so a test can tell which controller was reached, how often, and with what dt
 * and phase. Delayed commands go through the one shared queue, whose time the tests move on by
 * ticking it. Order matters in the setup: a machine is registered before a command looks it up by
 * name, and a cached sense is made before the actor whose node sizes its tables for it.
 */
#include "ai/slim/classes/slim_structural.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/slim/runtime/controller_test_support.h"

namespace {

using namespace slim;
using slim_test::fake_fight_group;
using slim_test::machine_kit;
using slim_test::recording_command;
using slim_test::recording_sense;
using slim_test::slim_actor;

class structural : public slim_test::slim_world {
 protected:
  // The same manager the delayed commands queue into, so a test can advance time by hand and count
  // what still waits.
  slim_manager& queue() { return *slim_manager::instance(); }
};

// Turns off logging to the runner but leaves the run count and the last controller and phase
// working. It hands back the same pointer, so it can wrap the call that makes the command.
recording_command* quiet(recording_command* c) {
  c->log_to_runner = false;
  return c;
}

// Records every controller it runs on, with dt and phase.
class logging_command : public slim_command {
 public:
  struct run {
    slim_generic_controller* controller;
    float dt;
    uint32_t phase;
  };
  // The mask defaults to 0 because these tests mostly call execute directly; it is given where a
  // wrapper is expected to take it over.
  explicit logging_command(uint32_t phase_mask = 0) : slim_command("logged", phase_mask) {}
  void execute(slim_generic_controller* c, float dt, uint32_t phase) const override { runs.push_back({c, dt, phase}); }
  // Mutable because execute is const. The controllers in it are not owned and serve only for
  // comparison.
  mutable std::vector<run> runs;
};

// ---- delayed -------------------------------------------------------------------------------

TEST_F(structural, a_delayed_command_runs_now_for_no_delay_and_from_the_queue_otherwise) {
  slim_actor s("thug");
  logging_command x(SLIM_PHASE_UPDATE);
  // A delay of 0 bypasses the queue: the wrapped command sees the caller's own phase and dt, and
  // nothing is left waiting. The wrapper also takes its phase mask from the command it wraps.
  slim_delayed_command now(&x, float_option_var(0.0f), 0);
  EXPECT_EQ(now.phases, static_cast<uint32_t>(SLIM_PHASE_UPDATE));
  now.execute(s.main.get(), 0.1f, SLIM_PHASE_UPDATE);
  ASSERT_EQ(x.runs.size(), 1u);
  EXPECT_EQ(x.runs[0].phase, static_cast<uint32_t>(SLIM_PHASE_UPDATE));
  EXPECT_EQ(x.runs[0].dt, 0.1f);
  EXPECT_EQ(queue().delayed_count(), 0u);

  x.runs.clear();
  slim_delayed_command half(&x, float_option_var(0.5f), 0);
  // Two ticks of 0.25 reach the delay of 0.5 exactly, so the command runs on the second. It then
  // gets the delayed phase, not the enter phase it was queued in, and the dt of that tick, not the
  // 0.1 passed here.
  half.execute(s.main.get(), 0.1f, SLIM_PHASE_ENTER);
  EXPECT_TRUE(x.runs.empty());
  queue().tick_delayed_commands(0.25f);
  EXPECT_TRUE(x.runs.empty());
  queue().tick_delayed_commands(0.25f);
  ASSERT_EQ(x.runs.size(), 1u);
  EXPECT_EQ(x.runs[0].phase, static_cast<uint32_t>(SLIM_PHASE_DELAYED));
  EXPECT_EQ(x.runs[0].dt, 0.25f);
  // Without the repeat option the entry is gone after its run, so even a tick of twice the delay
  // adds nothing.
  queue().tick_delayed_commands(1.0f);
  EXPECT_EQ(x.runs.size(), 1u);
}

TEST_F(structural, a_delayed_command_runs_on_the_root_unless_it_asks_for_its_own_controller) {
  slim_actor s("thug");
  // The root is reached from a child here, as on the main controller itself both options would
  // pick the same one.
  std::unique_ptr<slim_generic_controller> child(s.main->create_child_controller());
  logging_command x;
  struct target_case {
    int32_t options;
    slim_generic_controller* expected;
  };
  const target_case cases[] = {{0, s.main.get()}, {slim_delay_on_self, child.get()}};
  for (const target_case& k : cases) {
    SCOPED_TRACE(k.options);
    x.runs.clear();
    slim_delayed_command d(&x, float_option_var(0.1f), k.options);
    d.execute(child.get(), 0.0f, SLIM_PHASE_ENTER);
    // The tick comes within the same pass of the loop, so the entry has run before `d` goes out of
    // scope.
    queue().tick_delayed_commands(0.1f);
    ASSERT_EQ(x.runs.size(), 1u);
    EXPECT_EQ(x.runs[0].controller, k.expected);
  }
  // The child is declared after `s` and so destroyed before it; nothing queued for it may remain
  // by then.
  child->cancel_delayed_commands();
}

TEST_F(structural, a_repeating_delayed_command_runs_every_period_and_once_more_when_cancelled) {
  slim_actor s("thug");
  logging_command repeat, once_more;
  slim_delayed_command every(&repeat, float_option_var(0.5f), slim_delay_repeat);
  slim_delayed_command on_cancel(&once_more, float_option_var(0.5f), slim_delay_repeat | slim_delay_run_on_cancel);
  every.execute(s.main.get(), 0.0f, SLIM_PHASE_ENTER);
  on_cancel.execute(s.main.get(), 0.0f, SLIM_PHASE_ENTER);
  // Eight ticks of 0.25 make 2.0 seconds, which is four periods of 0.5, hence four runs of each
  // command.
  for (int tick = 0; tick < 8; ++tick) queue().tick_delayed_commands(0.25f);
  EXPECT_EQ(repeat.runs.size(), 4u);
  EXPECT_EQ(once_more.runs.size(), 4u);
  // Resetting the controller cancels both entries. The one with the run-on-cancel option runs a
  // fifth time, with dt 0 since no time has passed for it; the other stays at four.
  s.main->reset_and_clear_machine();
  EXPECT_EQ(repeat.runs.size(), 4u);
  ASSERT_EQ(once_more.runs.size(), 5u);
  EXPECT_EQ(once_more.runs.back().dt, 0.0f);
  EXPECT_EQ(once_more.runs.back().phase, static_cast<uint32_t>(SLIM_PHASE_DELAYED));
  queue().tick_delayed_commands(1.0f);
  EXPECT_EQ(repeat.runs.size(), 4u);
}

// The variable is read at each execute, not when the command is built: the same object runs at
// once while the value is 0 and queues after it becomes 1.0, leaving the run count at 1 and one
// entry waiting.
TEST_F(structural, a_delay_read_from_a_variable_uses_the_owners_value) {
  slim_actor s("thug");
  s.basic->set_float_param(compute_string_hash("wait_for"), 0.0f);
  logging_command x;
  slim_delayed_command d(&x, float_option_var("wait_for"), 0);
  d.execute(s.main.get(), 0.2f, SLIM_PHASE_UPDATE);
  EXPECT_EQ(x.runs.size(), 1u);
  s.basic->set_float_param(compute_string_hash("wait_for"), 1.0f);
  d.execute(s.main.get(), 0.2f, SLIM_PHASE_UPDATE);
  EXPECT_EQ(x.runs.size(), 1u);
  EXPECT_EQ(queue().delayed_count(), 1u);
}

// ---- conditional state ---------------------------------------------------------------------

TEST_F(structural, a_conditional_exit_command_runs_unless_the_state_entered_is_one_of_its_states) {
  machine_kit kit("m");
  // The states are made first and placed later, because the rules and the conditional command need
  // pointers to them before the machine is laid out.
  slim_state* s1 = kit.unplaced_state("s1");
  slim_state* s2 = kit.unplaced_state("s2");
  slim_state* s3 = kit.unplaced_state("s3");
  recording_sense* two = kit.sense("two");
  recording_sense* three = kit.sense("three");
  kit.rule("to_2", s1, s2, "two");
  kit.rule("to_3", s1, s3, "three");
  kit.place(s1);
  recording_command* x = quiet(kit.command("x"));
  slim_conditional_state_command only_not_2(x, s2);
  // Exit is a phase in which the state being entered counts. With the current state instead, both
  // actors would be judged by s1 and the command would run for both.
  only_not_2.phases = SLIM_PHASE_EXIT;
  // Placed after s1 and before s2, the command belongs to s1 and runs as that state is left.
  kit.place(&only_not_2);
  kit.place(s2);
  kit.place(s3);
  const slim_machine* m = kit.prepare();
  EXPECT_FALSE(only_not_2.expect_match.get(nullptr));
  slim_actor to_two("a"), to_three("b");
  // One machine serves both actors; answers kept per controller send one to s2 and the other to
  // s3.
  two->per_runner[to_two.main.get()] = true;
  three->per_runner[to_three.main.get()] = true;
  for (slim_actor* a : {&to_two, &to_three}) {
    a->main->set_machine(m);
    // The step enters s1, and the frame update then follows whichever rule holds for this actor.
    a->main->step(0.1f, 0);
    a->main->frame_update(0.1f);
  }
  EXPECT_EQ(to_two.main->current_state, s2);
  EXPECT_EQ(to_three.main->current_state, s3);
  // The actor entering s2 matches the state set and, with `expect_match` false, is skipped; the
  // one entering s3 does not match and gives the single run.
  ASSERT_EQ(x->runs, 1);
  EXPECT_EQ(x->last_controller, to_three.main.get());
  EXPECT_EQ(x->last_phase, static_cast<uint32_t>(SLIM_PHASE_EXIT));
  for (slim_actor* a : {&to_two, &to_three}) a->main->reset_and_clear_machine();
}

// ---- containers ----------------------------------------------------------------------------

TEST_F(structural, a_container_command_runs_on_the_targets_controller) {
  slim_actor s("thug"), victim("victim");
  s.basic->set_target_entity(2, &victim.a);
  logging_command x;
  struct target_case {
    float target;
    slim_generic_controller* expected;
  };
  // The target is a number: -2 means the executing controller itself, 2 is the slot filled above,
  // and 3 is an empty slot, for which the command does not run at all.
  const target_case cases[] = {{-2.0f, s.main.get()}, {2.0f, victim.main.get()}, {3.0f, nullptr}};
  for (const target_case& k : cases) {
    SCOPED_TRACE(k.target);
    x.runs.clear();
    slim_container_command c(&x, float_option_var(k.target));
    c.execute(s.main.get(), 0.1f, SLIM_PHASE_UPDATE);
    ASSERT_EQ(x.runs.size(), k.expected != nullptr ? 1u : 0u);
    if (k.expected != nullptr) {
      EXPECT_EQ(x.runs[0].controller, k.expected);
    }
  }
}

// A fight group of four: sub-groups 1, 1, 2, 2; the first and third answer
// true.
struct four_members {
  four_members() : a("a"), b("b"), c("c"), d("d") {
    // Each pair holds a sub-group and a controller. The group keeps plain pointers, so the actors
    // are declared before it and outlive it.
    group.members = {{1, a.main.get()}, {1, b.main.get()}, {2, c.main.get()}, {2, d.main.get()}};
    truth->per_runner[a.main.get()] = true;
    truth->per_runner[c.main.get()] = true;
  }
  slim_actor a, b, c, d;
  fake_fight_group group;
  // Initialised before the constructor body, which fills it in. The controllers of `b` and `d` get
  // no entry and answer false.
  std::unique_ptr<recording_sense> truth = std::make_unique<recording_sense>("truth");
};

TEST_F(structural, a_container_command_under_a_fight_director_runs_on_the_selected_members) {
  four_members f;
  slim_fight_director_controller fd("unused_fdc", &f.group, 0, nullptr);
  logging_command x;
  struct mask_case {
    float target;
    std::vector<slim_generic_controller*> expected;
  };
  // Under a fight director the target selects by sub-group: 0 takes all four members, 2 takes the
  // third and fourth, and 4 matches none. The value -2, which means the controller itself under an
  // actor, reaches nobody here.
  const mask_case cases[] = {
      {0.0f, {f.a.main.get(), f.b.main.get(), f.c.main.get(), f.d.main.get()}},
      {2.0f, {f.c.main.get(), f.d.main.get()}},
      {4.0f, {}},
      {-2.0f, {}},
  };
  for (const mask_case& k : cases) {
    SCOPED_TRACE(k.target);
    x.runs.clear();
    slim_container_command c(&x, float_option_var(k.target));
    c.execute(&fd, 0.1f, SLIM_PHASE_UPDATE);
    std::vector<slim_generic_controller*> got;
    for (const auto& r : x.runs) got.push_back(r.controller);
    // Comparing whole vectors also fixes the order of the runs, which is the order of the group's
    // members.
    EXPECT_EQ(got, k.expected);
  }
}

TEST_F(structural, a_container_sense_combines_the_members_answers_by_its_logic) {
  four_members f;
  slim_fight_director_controller fd("unused_fdc", &f.group, 0, nullptr);
  struct logic_case {
    const char* what;
    float target;
    uint32_t logic;
    bool expected;
  };
  // The edges of each logic: "all" is false for an empty selection instead of holding trivially;
  // "majority" needs more than half, so 2 of 4 fails; "any and half" is content with exactly half,
  // so 2 of 4 passes, but still needs one true answer, so none selected fails. A logic outside the
  // enum gives false.
  const logic_case cases[] = {
      {"all, none selected", 4.0f, SLIM_COLLECTIVE_ALL, false},
      {"all, 2 true 2 false", 0.0f, SLIM_COLLECTIVE_ALL, false},
      {"any, 2 true 2 false", 0.0f, SLIM_COLLECTIVE_ANY, true},
      {"majority, 2 true 2 false", 0.0f, SLIM_COLLECTIVE_MAJORITY, false},
      {"any and half, 2 true 2 false", 0.0f, SLIM_COLLECTIVE_ANY_AND_HALF, true},
      {"any and half, none selected", 4.0f, SLIM_COLLECTIVE_ANY_AND_HALF, false},
      {"an unknown logic", 0.0f, 9, false},
      {"the director itself", -2.0f, SLIM_COLLECTIVE_ANY, false},
  };
  for (const logic_case& k : cases) {
    SCOPED_TRACE(k.what);
    slim_container_sense c(f.truth.get(), float_option_var(k.target), k.logic);
    EXPECT_EQ(c.evaluate(&fd, 0, 0.1f), k.expected);
  }
  // Under an actor controller: the target's answer.
  f.a.basic->set_target_entity(5, &f.c.a);
  slim_container_sense on_target(f.truth.get(), float_option_var(5.0f), SLIM_COLLECTIVE_ALL);
  EXPECT_TRUE(on_target.evaluate(f.a.main.get(), 0, 0.1f));
  // Slot 6 is empty. The asking actor `a` would itself answer true, so the false shows that the
  // sense does not fall back on the asking controller.
  slim_container_sense on_nobody(f.truth.get(), float_option_var(6.0f), SLIM_COLLECTIVE_ALL);
  EXPECT_FALSE(on_nobody.evaluate(f.a.main.get(), 0, 0.1f));
}

// ---- run submachine, machines per type -----------------------------------------------------

TEST_F(structural, a_submachine_runs_while_its_state_lasts) {
  machine_kit sub("sub_machine");
  sub.state("inner");
  recording_command* inner_enter = quiet(sub.command("inner_enter", SLIM_PHASE_ENTER));
  recording_command* inner_update = quiet(sub.command("inner_update", SLIM_PHASE_UPDATE));
  recording_command* inner_exit = quiet(sub.command("inner_exit", SLIM_PHASE_EXIT));
  slim_machine* sub_machine = sub.prepare();

  machine_kit kit("main_machine");
  slim_state* outer = kit.unplaced_state("outer");
  slim_state* away = kit.unplaced_state("away");
  recording_sense* leave = kit.sense("leave");
  recording_sense* back = kit.sense("back");
  kit.rule("outer_away", outer, away, "leave");
  kit.rule("away_outer", away, outer, "back");
  kit.place(outer);
  // With an empty name the command holds no machine of its own and takes the node's machine for
  // type 3 when it executes, so that machine must be set before the first step.
  slim_run_submachine_command run("run", "", 3);
  EXPECT_EQ(run.phases, static_cast<uint32_t>(SLIM_PHASE_ENTER | SLIM_PHASE_UPDATE));
  EXPECT_EQ(run.command_flags, 2u);
  kit.place(&run);
  kit.place(away);
  const slim_machine* m = kit.prepare();

  slim_actor s("thug");
  s.basic->set_machine_for_type(3, sub_machine);
  s.main->set_machine(m);
  s.main->step(0.1f, 0);
  slim_generic_controller* child = s.main->child();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->machine, sub_machine);
  EXPECT_EQ(child->machine_type, 3);
  EXPECT_EQ(child->depth, 1u);
  // The child has already entered its own state by the time the parent's step returns.
  EXPECT_EQ(inner_enter->runs, 1);
  s.main->frame_update(0.1f);
  // The command executes again in the update phase; it must keep the existing child, or the
  // sub-machine would restart every frame.
  EXPECT_EQ(s.main->child(), child);
  EXPECT_EQ(inner_update->runs, 1);
  // Leaving the state exits the child's state and deletes it.
  leave->value = true;
  slim_test::slim_world::next_frame();
  s.main->frame_update(0.1f);
  EXPECT_EQ(s.main->current_state, away);
  EXPECT_EQ(s.main->child(), nullptr);
  EXPECT_EQ(inner_exit->runs, 1);
  // Coming back builds a new child.
  leave->value = false;
  back->value = true;
  slim_test::slim_world::next_frame();
  s.main->step(0.1f, 0);
  s.main->frame_update(0.1f);
  s.main->step(0.1f, 0);
  ASSERT_NE(s.main->child(), nullptr);
  EXPECT_EQ(inner_enter->runs, 2);
  // Clearing the parent's machine exits its state as well, so the child's exit command runs a
  // second time before the child is deleted.
  s.main->reset_and_clear_machine();
  EXPECT_EQ(s.main->child(), nullptr);
  EXPECT_EQ(inner_exit->runs, 2);
}

TEST_F(structural, a_named_submachine_is_found_once_and_chains_stop_at_the_depth_cap) {
  machine_kit sub("named_sub");
  sub.state("inner");
  slim_machine* sub_machine = sub.prepare();
  // Registration has to come before the commands are built, since the name is looked up once, in
  // the constructor. A name not found there leaves a null machine.
  register_machine(sub_machine);
  slim_run_submachine_command named("run", "named_sub", 3);
  slim_run_submachine_command unknown("run", "not_loaded", 3);
  EXPECT_EQ(named.machine, sub_machine);
  EXPECT_EQ(unknown.machine, nullptr);
  slim_actor s("thug");
  named.execute(s.main.get(), 0.1f, SLIM_PHASE_ENTER);
  ASSERT_NE(s.main->child(), nullptr);
  // A machine found by name overrides the type: the child gets -1, not the 3 passed to the
  // constructor.
  EXPECT_EQ(s.main->child()->machine_type, -1);
  EXPECT_EQ(s.main->child()->machine, sub_machine);
  // A second execute keeps the child.
  slim_generic_controller* first = s.main->child();
  named.execute(s.main.get(), 0.1f, SLIM_PHASE_UPDATE);
  EXPECT_EQ(s.main->child(), first);
  named.on_state_exit(s.main.get());
  EXPECT_EQ(s.main->child(), nullptr);

  // Grow a chain: each level's execute adds one below it, down to depth 16.
  slim_generic_controller* c = s.main.get();
  // Twenty passes are more than the cap allows. The root has depth 0, so sixteen passes reach
  // depth 16; the next adds no child and the loop breaks.
  for (int level = 0; level < 20; ++level) {
    named.execute(c, 0.1f, SLIM_PHASE_ENTER);
    if (c->child() == nullptr) break;
    c = c->child();
  }
  EXPECT_EQ(c->depth, slim_generic_controller::max_depth);
  EXPECT_EQ(c->child(), nullptr);
  s.main->delete_child(true);
}

TEST_F(structural, setting_the_machine_of_a_type_overrides_the_nodes_and_marks_it) {
  machine_kit kit("patrol_alt");
  slim_machine* alt = kit.prepare();
  register_machine(alt);
  slim_actor s("thug");
  slim_set_current_machine_for_type_command install("install", SLIM_PHASE_ENTER, 5, "patrol_alt");
  // The empty name gives a null machine, and installing that removes the override, so type 5 goes
  // back to the node's default.
  slim_set_current_machine_for_type_command none("none", SLIM_PHASE_ENTER, 5, "");
  // Type 27 lies outside the node's table; executing must leave every entry alone, although the
  // machine's name is valid.
  slim_set_current_machine_for_type_command outside("outside", SLIM_PHASE_ENTER, 27, "patrol_alt");
  install.execute(s.main.get(), 0.0f, SLIM_PHASE_ENTER);
  EXPECT_EQ(s.basic->override_machines[5], alt);
  EXPECT_EQ(s.basic->machine_changed[5] & 1, 1);
  none.execute(s.main.get(), 0.0f, SLIM_PHASE_ENTER);
  EXPECT_TRUE(s.basic->is_machine_default(5));
  // Wiped by hand so that the loop below sees only what `outside` might have marked.
  s.basic->machine_changed[5] = 0;
  outside.execute(s.main.get(), 0.0f, SLIM_PHASE_ENTER);
  for (uint8_t changed : s.basic->machine_changed) EXPECT_EQ(changed, 0);
}

// ---- has parent ----------------------------------------------------------------------------

TEST_F(structural, has_parent_follows_at_most_four_parents) {
  slim_actor s("rider");
  std::vector<std::unique_ptr<ai_test::ai_actor>> chain;
  for (int i = 0; i < 5; ++i) chain.push_back(std::make_unique<ai_test::ai_actor>("link"));
  // The child target -2 is the actor itself, and parent 25 accepts any parent, so this is false
  // until the first link is made.
  slim_has_parent_sense anything("attached", -2, 25);
  EXPECT_FALSE(anything.evaluate(s.main.get(), 0, 0.0f));
  // rider -> chain[0] -> chain[1] -> ... -> chain[4]
  s.a.set_parent(chain[0].get());
  for (int i = 0; i + 1 < 5; ++i) chain[i]->set_parent(chain[i + 1].get());
  EXPECT_TRUE(anything.evaluate(s.main.get(), 0, 0.0f));
  slim_has_parent_sense to_slot("on", -2, 7);
  struct parent_case {
    int link;
    bool expected;
  };
  // Link 0 is the rider's first parent and link 3 its fourth, the last one looked at; link 4 is
  // the fifth and goes unseen.
  for (const parent_case& k : {parent_case{0, true}, parent_case{3, true}, parent_case{4, false}}) {
    SCOPED_TRACE(k.link);
    s.basic->set_target_entity(7, chain[k.link].get());
    EXPECT_EQ(to_slot.evaluate(s.main.get(), 0, 0.0f), k.expected);
  }
  // A target that is only a location has no entity to be attached to, so the answer is false
  // although the rider still has parents.
  s.basic->set_target_location(7, vector3d{0.0f, 0.0f, 0.0f});
  EXPECT_FALSE(to_slot.evaluate(s.main.get(), 0, 0.0f));
  // `chain` is destroyed before `s`, so the links are undone first and no entity keeps a parent
  // that is gone.
  s.a.unlink_from_parent();
  for (auto& link : chain) link->unlink_from_parent();
}

// ---- cached, simple ------------------------------------------------------------------------

class counting_sense : public slim_cached_sense {
 public:
  counting_sense() : slim_cached_sense("expensive", 0x99) {}
  bool compute(slim_generic_controller*, uint32_t, float) const override {
    ++computed;
    return answer;
  }
  bool answer = true;
  // Mutable because compute is const; it counts real computations, as opposed to calls of
  // evaluate.
  mutable int computed = 0;
};

TEST_F(structural, a_cached_sense_computes_once_per_node_and_frame_for_every_controller) {
  // Made before the actor: the slot is taken on construction, and the node sizes its tables by the
  // number of slots that exist when it is built.
  counting_sense sense;
  slim_actor s("thug");
  EXPECT_LT(sense.cache_slot, s.basic->sense_values.size());
  EXPECT_EQ(cached_sense_slot_count(), sense.cache_slot + 1);
  slim_actor_controller strategy("*STRATEGY*", &s.a, 0, nullptr), tactics("*TACTICS*", &s.a, 0, nullptr);
  // The two extra controllers are given the main controller's node, as the cache belongs to the
  // node and not to a controller.
  strategy.set_owner_node(s.basic, false);
  tactics.set_owner_node(s.basic, false);
  for (slim_generic_controller* c : {static_cast<slim_generic_controller*>(s.main.get()),
                                     static_cast<slim_generic_controller*>(&strategy),
                                     static_cast<slim_generic_controller*>(&tactics)})
    EXPECT_TRUE(sense.evaluate(c, 0, 0.1f));
  EXPECT_EQ(sense.computed, 1);
  // The node's next frame lets it compute again.
  sense.answer = false;
  s.basic->frame_advance(0.1f);
  EXPECT_FALSE(sense.evaluate(&tactics, 0, 0.1f));
  EXPECT_FALSE(sense.evaluate(s.main.get(), 0, 0.1f));
  EXPECT_EQ(sense.computed, 2);
  // Without a node, or with a slot the node's tables lack, every evaluation
  // computes.
  slim_vehicle_controller vehicle("", &s.a, 0, nullptr);
  // This sense takes its slot after the node has sized its tables, so the slot lies beyond their
  // end and must not be used as an index.
  counting_sense late;
  EXPECT_GE(late.cache_slot, s.basic->sense_values.size());
  for (int i = 0; i < 2; ++i) {
    sense.evaluate(&vehicle, 0, 0.1f);
    late.evaluate(s.main.get(), 0, 0.1f);
  }
  // Two computations from before plus two for the vehicle make 4; the late sense computes on both
  // of its calls.
  EXPECT_EQ(sense.computed, 4);
  EXPECT_EQ(late.computed, 2);
  // A container asking another actor's controller computes afresh and
  // leaves that node's tables to its own controllers.
  slim_actor other("other");
  s.basic->set_target_entity(0, &other.a);
  slim_container_sense container(&sense, float_option_var(0.0f), SLIM_COLLECTIVE_ALL);
  const int before = sense.computed;
  EXPECT_FALSE(container.evaluate(s.main.get(), 0, 0.1f));
  EXPECT_FALSE(container.evaluate(s.main.get(), 0, 0.1f));
  // Both calls fall in the same frame, yet each computes, because the container asks on behalf of
  // another actor's node.
  EXPECT_EQ(sense.computed, before + 2);
  EXPECT_EQ(other.basic->sense_computed[sense.cache_slot], 0);
  // Initialising again keeps the slot.
  const uint32_t slot = sense.cache_slot;
  sense.registered = 0;
  // Even with `registered` cleared, the slot must stay, as existing node tables are already
  // indexed by it.
  sense.init();
  EXPECT_EQ(sense.cache_slot, slot);
}

int g_simple_runs = 0;
// Adds the phase value instead of counting calls, so the total shows that the phase was passed on:
// one update run gives 2.
void simple_body(slim_generic_controller*, float, uint32_t phase) { g_simple_runs += static_cast<int>(phase); }
bool simple_test(slim_generic_controller* c, float) { return c != nullptr; }

TEST_F(structural, simple_commands_and_senses_call_their_functions) {
  slim_actor s("thug");
  g_simple_runs = 0;
  // A null function is allowed: the command then does nothing and the sense answers false.
  slim_simple_command with("with", SLIM_PHASE_UPDATE, simple_body), without("without", SLIM_PHASE_UPDATE, nullptr);
  with.execute(s.main.get(), 0.1f, SLIM_PHASE_UPDATE);
  without.execute(s.main.get(), 0.1f, SLIM_PHASE_UPDATE);
  EXPECT_EQ(g_simple_runs, 2);
  EXPECT_EQ(with.command_flags, 1u);
  slim_simple_sense yes("yes", simple_test), none("none", nullptr);
  EXPECT_TRUE(yes.evaluate(s.main.get(), 0, 0.1f));
  EXPECT_FALSE(none.evaluate(s.main.get(), 0, 0.1f));
  EXPECT_EQ(yes.sense_type, 0x30u);
  EXPECT_STREQ(yes.get_class_name(), "slim::slim_simple_sense::cname");
}

}  // namespace
