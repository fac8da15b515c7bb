/*
 * Checks when the runner enters, leaves and updates states and how often it evaluates senses, by
 * comparing logs and counters. A machine_kit builds the machine, test_runner takes it through
 * run() and logs what hooks and commands do, and frame_scope sets the frame number the sense cache
 * compares with. Commands belong to the rule or placed state they follow, so the order of the kit
 * calls is part of each setup. In a command's log line the phase is in hex and the last number is
 * the dt it received.
 */
#include "ai/slim/runtime/slim_machine_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/slim/runtime/slim_machine_test_support.h"
#include "ai/slim/runtime/slim_text_machine_test_support.h"

namespace {

using namespace slim;
using slim_test::frame_scope;
using slim_test::g_test_frame;
using slim_test::machine_kit;
using slim_test::recording_command;
using slim_test::recording_sense;
using slim_test::test_runner;
using log_lines = std::vector<std::string>;

// One step walks a -> b -> c because a and b are hubs. c is not, so the loop stops after its enter
// commands and update_c has to wait for frame_update.
TEST(slim_runner, a_hub_chain_runs_every_enter_command_in_one_step) {
  frame_scope frame;
  machine_kit kit("m");
  slim_state* a = kit.unplaced_state("a", ASG_STATE_TYPE_HUB);
  slim_state* b = kit.unplaced_state("b", ASG_STATE_TYPE_HUB);
  slim_state* c = kit.unplaced_state("c");
  recording_sense* yes = kit.sense("yes");
  yes->value = true;
  kit.rule("a_b", a, b, "yes");
  kit.rule("b_c", b, c, "yes");
  kit.command("via_b_c");
  // The first state placed becomes the initial one. The rules above could already name a, b and c
  // because those were made unplaced.
  kit.place(a);
  kit.command("enter_a", SLIM_PHASE_ENTER);
  kit.command("exit_a", SLIM_PHASE_EXIT);
  kit.place(b);
  kit.command("enter_b", SLIM_PHASE_ENTER);
  kit.place(c);
  kit.command("enter_c", SLIM_PHASE_ENTER);
  kit.command("update_c", SLIM_PHASE_UPDATE);
  test_runner r;
  r.run(kit.prepare());
  r.step(0.1f, 0);
  EXPECT_EQ(r.current_state, c);
  // On leaving a state, its exit commands come first, then the on_exit hook, then the state_exit
  // call of its commands, enter_a included. The rule's own command follows before the next
  // on_enter. via_b_c logs 0 although the step got 0.1, because a transition passes time_in_state
  // to the rule's commands and no frame_update has raised it yet.
  EXPECT_EQ(r.log, (log_lines{"on_enter a", "enter_a 1 0", "exit_a 4 0", "on_exit a", "enter_a state_exit",
                              "exit_a state_exit",
                              "on_enter b", "enter_b 1 0", "on_exit b", "enter_b state_exit", "via_b_c 17 0",
                              "on_enter c", "enter_c 1 0"}));
  r.log.clear();
  r.frame_update(0.1f);
  // c is not a hub: its rule search finds nothing, so its update commands run.
  EXPECT_EQ(r.log, (log_lines{"update_c 2 0.1"}));
  EXPECT_FLOAT_EQ(r.time_in_state, 0.1f);
}

TEST(slim_runner, a_step_takes_at_most_100_hub_transitions) {
  frame_scope frame;
  machine_kit kit("m");
  slim_state* ping = kit.unplaced_state("ping", ASG_STATE_TYPE_HUB);
  slim_state* pong = kit.unplaced_state("pong", ASG_STATE_TYPE_HUB);
  kit.sense("yes")->value = true;
  kit.rule("ping_pong", ping, pong, "yes");
  kit.rule("pong_ping", pong, ping, "yes");
  kit.place(ping);
  recording_command* enter_ping = kit.command("enter_ping", SLIM_PHASE_ENTER);
  kit.place(pong);
  recording_command* enter_pong = kit.command("enter_pong", SLIM_PHASE_ENTER);
  // The run counters are enough here, so the two commands stay out of the log.
  enter_ping->log_to_runner = enter_pong->log_to_runner = false;
  test_runner r;
  r.log.reserve(512);
  r.run(kit.prepare());
  r.step(0.0f, 0);
  // 100 transitions from ping end in ping again; the 101st is cut.
  EXPECT_EQ(enter_ping->runs + enter_pong->runs, 101);
  EXPECT_EQ(r.current_state, ping);
  r.step(0.0f, 98);  // a count carried in leaves room for two
  EXPECT_EQ(r.current_state, ping);
  // ping's enter request was already cleared by the first step, so only the two new transitions
  // add runs: 101 + 2 = 103.
  EXPECT_EQ(enter_ping->runs + enter_pong->runs, 103);
}

TEST(slim_runner, an_ordinary_state_takes_one_transition_a_frame) {
  frame_scope frame;
  machine_kit kit("m");
  slim_state* a = kit.unplaced_state("a");
  slim_state* b = kit.unplaced_state("b");
  slim_state* c = kit.unplaced_state("c");
  kit.sense("yes")->value = true;
  kit.rule("a_b", a, b, "yes");
  kit.rule("b_c", b, c, "yes");
  kit.place(a);
  kit.place(b);
  kit.command("enter_b", SLIM_PHASE_ENTER);
  kit.command("update_b", SLIM_PHASE_UPDATE);
  kit.place(c);
  test_runner r;
  r.run(kit.prepare());
  // a is not a hub, so the step enters it and returns without searching its rules, though a_b
  // would fire.
  r.step(0.1f, 0);
  EXPECT_EQ(r.current_state, a);
  r.frame_update(0.1f);
  EXPECT_EQ(r.current_state, b);
  // Entered in frame_update: no update commands now, enter commands wait for
  // the next step.
  EXPECT_EQ(r.log, (log_lines{"on_enter a", "on_exit a", "on_enter b"}));
  g_test_frame = 2;
  r.log.clear();
  r.step(0.1f, 0);
  EXPECT_EQ(r.log, (log_lines{"enter_b 1 0"}));
  // b_c fires in b's first frame_update, which returns before the update commands, so update_b
  // does not run at all.
  r.frame_update(0.1f);
  EXPECT_EQ(r.current_state, c);
}

TEST(slim_runner, rules_without_a_next_state_run_their_commands_and_the_search_goes_on) {
  frame_scope frame;
  machine_kit kit("m");
  slim_state* a = kit.unplaced_state("a");
  slim_state* b = kit.unplaced_state("b");
  kit.sense("yes")->value = true;
  kit.sense("no");
  kit.rule("skip", a, nullptr, "yes");
  recording_command* skip = kit.command("skipper");
  kit.rule("skipped_1", a, nullptr, "yes");
  kit.command("never_1");
  kit.rule("skipped_2", a, b, "yes");
  kit.rule("quiet", a, nullptr, "no");
  kit.command("never_2");
  kit.rule("last", a, nullptr, "yes");
  kit.command("after");
  kit.place(a);
  kit.place(b);
  test_runner r;
  // The count is set from inside the search, while the first rule's command runs, so it acts on
  // the rules that follow: skipped_1 and skipped_2 are passed over, quiet is evaluated and stays
  // false, last fires.
  skip->action = [&](slim_generic_controller* c, float, uint32_t) { test_runner::of(c)->skip_rules = 2; };
  r.run(kit.prepare());
  r.step(0.25f, 0);
  r.log.clear();
  r.frame_update(0.25f);
  // skip_rules 2 passes over the next two rules (one of them would have
  // fired a transition) in this search only.
  EXPECT_EQ(r.current_state, a);
  EXPECT_EQ(r.log, (log_lines{"skipper 17 0.25", "after 17 0.25"}));
  EXPECT_EQ(r.skip_rules, 0u);
  r.log.clear();
  skip->action = nullptr;
  g_test_frame = 2;
  r.frame_update(0.25f);
  EXPECT_EQ(r.current_state, b);
  // With no skip set, skipped_2 is reached and its next state ends the search, so last never runs
  // its command and "after" is missing from the log.
  EXPECT_EQ(r.log, (log_lines{"skipper 17 0.25", "never_1 17 0.25", "on_exit a", "on_enter b"}));
}

TEST(slim_runner, a_sense_runs_once_a_frame_per_controller_and_again_on_state_entry) {
  frame_scope frame;
  machine_kit kit("m");
  slim_state* a = kit.unplaced_state("a");
  slim_state* b = kit.unplaced_state("b");
  recording_sense* s = kit.sense("s");
  recording_sense* go = kit.sense("go");
  kit.rule("one", a, b, "s & go");
  kit.rule("two", a, b, "!s & go | s & go");
  kit.rule("back", b, a, "s & go");
  kit.place(a);
  kit.place(b);
  slim_machine* m = kit.prepare();
  s->value = true;
  test_runner runners[3];
  for (test_runner& r : runners) {
    r.run(m);
    // This enters a without a rule search, so s has not been evaluated when the frame loop begins.
    r.step(0.1f, 0);
  }
  for (uint32_t frame_number = 1; frame_number <= 3; ++frame_number) {
    g_test_frame = frame_number;
    for (test_runner& r : runners) {
      r.frame_update(0.1f);
      r.frame_update(0.1f);  // same frame: all from the cache
    }
    // Two rules read s and each runner searches twice a frame, yet each frame adds one evaluation
    // per runner: 3 after frame 1, 6 after frame 2, 9 after frame 3. go is false all the while, so
    // no rule fires and no state entry changes the generation in between.
    EXPECT_EQ(s->evaluations, 3 * static_cast<int>(frame_number));
  }
  // Entering a state starts a new generation within the frame.
  g_test_frame = 4;
  go->value = true;
  const int before = s->evaluations;
  runners[0].frame_update(0.1f);  // a -> b: s, go read
  EXPECT_EQ(runners[0].current_state, b);
  runners[0].frame_update(0.1f);  // b's rule reads s again, same frame
  // One evaluation of s for a's search and one for b's: the move to b changed the generation, so
  // the result read in a no longer counts although the frame is the same.
  EXPECT_EQ(s->evaluations, before + 2);
  EXPECT_EQ(runners[0].current_state, a);
}

TEST(slim_runner, a_fresh_cache_reads_nothing_as_evaluated_even_in_frame_0) {
  // In frame 0 the frame number equals the cache_frame of 0 left by the first entry, so the search
  // does not change the generation and reads the new tables at generation 0. Were they filled with
  // zeros, the entry for yes would pass for a false result of generation 0 and the rule would not
  // fire.
  frame_scope frame(0);
  machine_kit kit("m");
  slim_state* a = kit.unplaced_state("a");
  slim_state* b = kit.unplaced_state("b");
  kit.sense("yes")->value = true;
  kit.rule("go", a, b, "yes");
  kit.place(a);
  kit.place(b);
  test_runner r;
  r.run(kit.prepare());
  r.step(0.0f, 0);
  r.frame_update(0.0f);
  EXPECT_EQ(r.current_state, b);
}

TEST(slim_runner, an_entry_never_reads_as_current_after_the_generation_wraps) {
  frame_scope frame;
  machine_kit kit("m");
  recording_sense* s = kit.sense("s");
  slim_sense_list list;
  list.senses.push_back(s);
  test_runner r;
  // The counter is back at 0 after 255 changes, but the tables swap on each change, so the table
  // that was current at the first evaluation is current again at 0 only after 510. Going up to 600
  // covers both cases, and rebuilding in each round restarts the counter at 0.
  for (int changes = 1; changes <= 600; ++changes) {
    r.rebuild_sense_cache(1);
    s->evaluations = 0;
    list.evaluate_cached(0, r, 0.0f);
    for (int i = 0; i < changes; ++i) r.change_cache_generation();
    list.evaluate_cached(0, r, 0.0f);
    ASSERT_EQ(s->evaluations, 2) << "after " << changes << " generations";
  }
  // The last round ends at 600 - 2 * 255 = 90.
  EXPECT_NE(r.cache_generation, 0xFF);
}

TEST(slim_runner, senses_outside_the_list_or_the_cache_are_safe) {
  frame_scope frame;
  machine_kit kit("m");
  recording_sense* s = kit.sense("s");
  s->value = true;
  slim_sense_list list;
  list.senses.push_back(s);
  test_runner r;
  // The list holds one sense, number 0. Both numbers tried here lie outside it and give false
  // without calling evaluate, even though s would answer true.
  EXPECT_FALSE(list.evaluate_cached(1, r, 0.0f));
  EXPECT_FALSE(list.evaluate_cached(slim_uncached_sense_number, r, 0.0f));
  EXPECT_EQ(s->evaluations, 0);
  // No cache (a controller sized for no senses): computed every time.
  EXPECT_TRUE(list.evaluate_cached(0, r, 0.0f));
  EXPECT_TRUE(list.evaluate_cached(0, r, 0.0f));
  EXPECT_EQ(s->evaluations, 2);
}

TEST(slim_runner, step_and_frame_update_do_nothing_without_a_machine_or_a_state) {
  frame_scope frame;
  machine_kit empty("empty");
  test_runner r;
  r.step(0.1f, 0);
  r.frame_update(0.1f);
  // A machine without states has a null initial state. The check at the top of step and
  // frame_update returns before enter_state, which would have logged an on_enter line.
  r.run(empty.prepare());
  r.step(0.1f, 0);
  r.frame_update(0.1f);
  EXPECT_EQ(r.current_state, nullptr);
  EXPECT_TRUE(r.log.empty());
  EXPECT_FLOAT_EQ(r.time_in_state, 0.0f);
}

TEST(slim_runner, a_runner_that_is_not_ready_does_nothing) {
  frame_scope frame;
  machine_kit kit("m");
  slim_state* a = kit.state("a");
  test_runner r;
  r.ready = false;
  r.run(kit.prepare());
  r.step(0.1f, 0);
  r.frame_update(0.1f);
  EXPECT_EQ(r.current_state, nullptr);
  r.ready = true;
  r.frame_update(0.1f);  // steps first when no state is current
  // With no current state, frame_update calls step to enter a, then carries on with a's own update
  // in the same call.
  EXPECT_EQ(r.current_state, a);
}

TEST(slim_runner, the_child_steps_after_enter_commands_and_updates_after_update_commands) {
  frame_scope frame;
  machine_kit parent_kit("parent");
  parent_kit.state("p");
  parent_kit.command("enter_p", SLIM_PHASE_ENTER);
  parent_kit.command("update_p", SLIM_PHASE_UPDATE);
  machine_kit child_kit("child");
  child_kit.state("q");
  recording_command* enter_q = child_kit.command("enter_q", SLIM_PHASE_ENTER);
  recording_command* update_q = child_kit.command("update_q", SLIM_PHASE_UPDATE);
  test_runner parent, child;
  std::vector<std::string> order;
  // The child's commands write into the parent's log to show the order.
  enter_q->action = [&](slim_generic_controller*, float, uint32_t) { parent.log.push_back("child enter"); };
  update_q->action = [&](slim_generic_controller*, float, uint32_t) { parent.log.push_back("child update"); };
  enter_q->log_to_runner = update_q->log_to_runner = false;
  parent.run(parent_kit.prepare());
  child.run(child_kit.prepare());
  // step refreshes the debug flags only at depth 0, which leaves that to the parent.
  child.depth = 1;
  // The parent only borrows the child, as its destructor frees nothing but its own cache. The test
  // never calls the child directly: both of its calls come through the parent.
  parent.child_controller = &child;
  parent.step(0.1f, 0);
  parent.frame_update(0.1f);
  EXPECT_EQ(parent.log, (log_lines{"on_enter p", "enter_p 1 0", "child enter", "update_p 2 0.1", "child update"}));
}

}  // namespace

namespace {

using slim_test::build_text_machines;

// The same runner behaviour from a machine written as text: a hub chain
// entered in one step, and a rule firing without a next state whose skip
// command passes over the rule that would leave.
TEST(slim_runner, a_machine_written_as_text_runs) {
  frame_scope frame;
  slim::forget_loaded_machines();
  // States a rule names are declared before it; the machine lists them
  // where their commands follow.
  const auto built = build_text_machines(R"slim(
slim_state start( "start", ASG_STATE_TYPE_HUB );
slim_state middle( "middle", ASG_STATE_TYPE_HUB );
slim_state post( "post" );
SLIM_MACHINE( guard )
  slim_flag_sense yes( "yes" );
  slim_flag_sense alarm( "alarm" );
  slim_rule( "yes", &start, &middle );
  slim_rule( "yes & !alarm", &middle, &post );
  slim_rule( "alarm", &post );
  slim_skip_rules_command skip_one( "skip_one", 0, 1 );
  slim_rule( "yes", &post, &start );
  &start;
  slim_skip_rules_command enter_start( "enter_start", 1, 0 );
  &middle;
  slim_skip_rules_command enter_middle( "enter_middle", 1, 0 );
  &post;
  slim_skip_rules_command update_post( "update_post", 2, 0 );
END_SLIM_MACHINE( guard )
)slim");
  slim::slim_machine* guard = built->machine("guard");
  ASSERT_NE(guard, nullptr);
  // The text declares guard in lower case, so this lookup shows that case does not matter.
  EXPECT_EQ(slim::find_machine_by_name("GUARD"), guard);
  ASSERT_NE(built->sense("yes"), nullptr);
  built->sense("yes")->value = true;
  test_runner r;
  r.run(guard);
  // yes is true and alarm still false, so both hub rules fire and the step ends in post, which is
  // no hub. post has only an update command, hence no enter line for it in the log.
  r.step(0.5f, 0);
  EXPECT_EQ(r.current_state, built->state("post"));
  EXPECT_EQ(r.log, (log_lines{"on_enter start", "enter_start 1 0", "on_exit start", "enter_start state_exit",
                              "on_enter middle", "enter_middle 1 0", "on_exit middle", "enter_middle state_exit",
                              "on_enter post"}));
  // The alarm rule runs its skip command, which passes over the way back.
  built->sense("alarm")->value = true;
  g_test_frame = 2;
  r.log.clear();
  r.frame_update(0.5f);
  EXPECT_EQ(r.current_state, built->state("post"));
  // The count of 1 covers just the rule from post to start. The search then ends without a
  // transition, and frame_update goes on to post's update commands.
  EXPECT_EQ(r.log, (log_lines{"skip_one 17 0.5", "update_post 2 0.5"}));
  slim::forget_loaded_machines();
}

}  // namespace
