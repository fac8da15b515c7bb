/*
 * Checks the loaded-machine list, the delayed-command queue and the watch slots by driving them
 * through their public calls. The manager and the machine list are process-wide, so the fixture
 * clears both around each test. The queue tests schedule entries, call the tick by hand with a
 * chosen dt, then compare run counts with how many entries are left. No real controller is
 * involved: owners are bare addresses used as identities.
 */
#include "ai/slim/runtime/slim_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "ai/slim/runtime/slim_machine_test_support.h"
#include "ai/slim/slim_machines.h"

namespace {

using namespace slim;
using slim_test::machine_kit;
using slim_test::recording_command;

// Stand-ins for controllers: the queue only compares and hands them on.
slim_generic_controller* owner(int n) {
  // Each n gives a distinct, stable address; n must stay within 0 to 7. The result points at a
  // char, so a command run in these tests must not dereference its controller.
  static char owners[8];
  return reinterpret_cast<slim_generic_controller*>(&owners[n]);
}

class slim_manager_test : public ::testing::Test {
 protected:
  void SetUp() override {
    slim_manager::destroy();
    forget_loaded_machines();
  }
  // The list keeps raw pointers to machines whose kits were locals of the test body. Clearing
  // resets only the head and tail, so no machine is touched here and a later create() cannot walk
  // into dead ones.
  void TearDown() override {
    slim_manager::destroy();
    forget_loaded_machines();
  }
};

TEST_F(slim_manager_test, machines_are_found_by_name_hash_first_registered_first) {
  machine_kit a("Brain"), b("brain"), c("other");
  register_machine(a.machine());
  register_machine(b.machine());
  register_machine(c.machine());
  // The hash ignores case, so "Brain" and "brain" share one value and the walk from the head stops
  // at whichever was registered first.
  EXPECT_EQ(find_machine_by_name("BRAIN"), a.machine());
  EXPECT_EQ(find_machine_by_name("other"), c.machine());
  EXPECT_EQ(find_machine_by_name("missing"), nullptr);
  EXPECT_EQ(find_machine_by_name(""), nullptr);
  EXPECT_EQ(find_machine_by_name(nullptr), nullptr);
  EXPECT_EQ(find_machine_by_hash(0), nullptr);
  // The lookups the AI already calls go through the same list.
  EXPECT_EQ(slim_find_machine("brain"), a.machine());
}

TEST_F(slim_manager_test, create_prepares_every_machine_once) {
  machine_kit kit("m");
  slim_test::recording_sense* s = kit.sense("s");
  slim_state* a = kit.unplaced_state("a");
  slim_state* b = kit.unplaced_state("b");
  // The rule needs pointers to both states, so they are made first and placed afterwards; the
  // command added between the two placements goes to a.
  kit.rule("go", a, b, "s");
  kit.place(a);
  kit.command("enter", SLIM_PHASE_ENTER);
  kit.place(b);
  machine_kit other("other");
  slim_test::recording_sense* t = other.sense("t");
  other.state("x");
  register_machine(kit.layout());
  register_machine(other.layout());
  EXPECT_FALSE(kit.machine()->prepared);
  slim_manager::create();
  // The second create() returns at once because the manager exists. The direct call below does
  // reach each machine again, and there the prepared flag is what keeps init() from running twice.
  slim_manager::create();
  prepare_all_machines();
  EXPECT_EQ(s->inits, 1);
  EXPECT_EQ(t->inits, 1);
  EXPECT_TRUE(other.machine()->prepared);
  EXPECT_EQ(a->rules_for(kit.machine()).rules.size(), 1u);
  EXPECT_EQ(a->enter_commands.size(), 1u);
}

struct timing_case {
  float remaining;
  float period;
  uint32_t options;
  float dt;
  std::vector<int> runs_after_tick;  // cumulative runs after ticks 1, 2, ...
  uint32_t left;                     // entries queued at the end
};

TEST_F(slim_manager_test, entries_run_when_their_time_runs_out) {
  // In the first row 0.5 drops to 0.25, then to 0 on tick 2, which runs the command and sets the
  // countdown to 1.0; four more ticks give the run on tick 6, and four more the one on tick 10.
  // Quarter steps are exact in binary, so the countdown hits zero without rounding.
  const timing_case cases[] = {
      {0.5f, 1.0f, SLIM_DELAYED_REPEAT, 0.25f, {0, 1, 1, 1, 1, 2, 2, 2, 2, 3}, 1},
      {0.5f, 1.0f, 0, 0.25f, {0, 1, 1, 1, 1, 1}, 0},
      {0.0f, 0.0f, 0, 0.25f, {1, 1}, 0},
      {0.0f, 0.0f, SLIM_DELAYED_REPEAT, 0.25f, {1, 2, 3}, 1},  // period 0 runs every tick
  };
  for (const timing_case& c : cases) {
    slim_manager::create();
    recording_command command("later", 0);
    command.log_to_runner = false;
    slim_manager::instance()->schedule_delayed_command({&command, owner(0), c.remaining, c.period, c.options});
    for (size_t tick = 0; tick < c.runs_after_tick.size(); ++tick) {
      slim_manager::instance()->tick_delayed_commands(c.dt);
      ASSERT_EQ(command.runs, c.runs_after_tick[tick]) << "tick " << tick + 1 << " options " << c.options;
    }
    EXPECT_EQ(command.last_phase, SLIM_PHASE_DELAYED);
    // The command receives the dt of the tick that ran it, not the time it spent waiting.
    EXPECT_FLOAT_EQ(command.last_dt, c.dt);
    EXPECT_EQ(command.last_controller, owner(0));
    EXPECT_EQ(slim_manager::instance()->delayed_count(), c.left);
    // A repeating entry still points at this case's command, so the queue goes before the command
    // leaves scope, and the next case starts with an empty one.
    slim_manager::destroy();
  }
}

TEST_F(slim_manager_test, entries_run_in_order_and_appends_run_in_the_same_pass) {
  slim_manager::create();
  slim_manager& m = *slim_manager::instance();
  std::vector<int> order;
  recording_command first("first", 0), second("second", 0), appended("appended", 0);
  for (recording_command* c : {&first, &second, &appended}) c->log_to_runner = false;
  // The append lands behind second, at index 2. The walk goes by index and rereads the list size
  // on each step, so it reaches the new entry in the same pass.
  first.action = [&](slim_generic_controller*, float, uint32_t) {
    order.push_back(1);
    m.schedule_delayed_command({&appended, owner(1), 0.0f, 0.0f, 0});
  };
  second.action = [&](slim_generic_controller*, float, uint32_t) { order.push_back(2); };
  appended.action = [&](slim_generic_controller*, float, uint32_t) { order.push_back(3); };
  m.schedule_delayed_command({&first, owner(0), 0.0f, 0.0f, 0});
  m.schedule_delayed_command({&second, owner(0), 0.0f, 0.0f, 0});
  m.tick_delayed_commands(0.1f);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(m.delayed_count(), 0u);
}

TEST_F(slim_manager_test, a_command_rescheduling_itself_at_once_cannot_hold_the_tick) {
  slim_manager::create();
  slim_manager& m = *slim_manager::instance();
  recording_command again("again", 0);
  again.log_to_runner = false;
  again.action = [&](slim_generic_controller*, float, uint32_t) {
    m.schedule_delayed_command({&again, owner(0), 0.0f, 0.0f, 0});
  };
  m.schedule_delayed_command({&again, owner(0), 0.0f, 0.0f, 0});
  m.tick_delayed_commands(0.1f);
  // One entry at the start: the pass runs it and at most 4 + 256 appends.
  EXPECT_EQ(again.runs, 1 + 4 + 256);
  // The bound is 261, so indices 0 to 260 run. The last of those runs appended index 261, which
  // waits for the next tick.
  EXPECT_EQ(m.delayed_count(), 1u);
  again.action = nullptr;
  m.tick_delayed_commands(0.1f);
  EXPECT_EQ(again.runs, 262);
}

TEST_F(slim_manager_test, cancelling_runs_only_the_entries_marked_for_it) {
  slim_manager::create();
  slim_manager& m = *slim_manager::instance();
  recording_command on_cancel("on_cancel", 0), quiet("quiet", 0), other("other", 0);
  for (recording_command* c : {&on_cancel, &quiet, &other}) c->log_to_runner = false;
  m.schedule_delayed_command({&on_cancel, owner(0), 5.0f, 0.0f, SLIM_DELAYED_RUN_ON_CANCEL | SLIM_DELAYED_REPEAT});
  m.schedule_delayed_command({&quiet, owner(0), 5.0f, 0.0f, SLIM_DELAYED_REPEAT});
  m.schedule_delayed_command({&other, owner(1), 5.0f, 0.0f, SLIM_DELAYED_RUN_ON_CANCEL});
  // Only takes the countdowns from 5.0 to 4.5, so nothing is due and any run seen below comes from
  // the cancel.
  m.tick_delayed_commands(0.5f);
  m.cancel_delayed_commands(owner(0));
  // The repeat bit does not keep an entry alive through a cancel: it runs once and is removed.
  EXPECT_EQ(on_cancel.runs, 1);
  EXPECT_FLOAT_EQ(on_cancel.last_dt, 0.0f);
  EXPECT_EQ(on_cancel.last_phase, SLIM_PHASE_DELAYED);
  EXPECT_EQ(on_cancel.last_controller, owner(0));
  EXPECT_EQ(quiet.runs, 0);
  EXPECT_EQ(other.runs, 0);
  EXPECT_EQ(m.delayed_count(), 1u);
  // Without a manager, scheduling and cancelling do nothing.
  slim_manager::destroy();
  schedule_delayed_command({&quiet, owner(0), 0.0f, 0.0f, 0});
  cancel_delayed_commands(owner(1));
  // Destroying the manager dropped this entry without running it, although it was marked to run on
  // cancel.
  EXPECT_EQ(other.runs, 0);
}

TEST_F(slim_manager_test, cancelling_during_a_tick_drops_the_entries_not_yet_run) {
  slim_manager::create();
  slim_manager& m = *slim_manager::instance();
  recording_command canceller("canceller", 0), victim("victim", 0), survivor("survivor", 0);
  for (recording_command* c : {&canceller, &victim, &survivor}) c->log_to_runner = false;
  // The cancel arrives in the middle of the walk, so victim is only marked removed and erased when
  // the pass ends. Erasing at once would move survivor to index 0 while the walk goes on to index
  // 1, and survivor would miss its turn.
  canceller.action = [&](slim_generic_controller*, float, uint32_t) { m.cancel_delayed_commands(owner(1)); };
  m.schedule_delayed_command({&canceller, owner(0), 0.0f, 0.0f, 0});
  m.schedule_delayed_command({&victim, owner(1), 0.0f, 0.0f, SLIM_DELAYED_REPEAT});
  m.schedule_delayed_command({&survivor, owner(2), 0.0f, 0.0f, SLIM_DELAYED_REPEAT});
  m.tick_delayed_commands(0.1f);
  m.tick_delayed_commands(0.1f);
  EXPECT_EQ(victim.runs, 0);
  EXPECT_EQ(survivor.runs, 2);
  EXPECT_EQ(m.delayed_count(), 1u);
}

TEST_F(slim_manager_test, jobs_may_schedule_while_the_tick_runs) {
  slim_manager::create();
  slim_manager& m = *slim_manager::instance();
  std::atomic<int> runs{0};
  struct counting_command : slim_command {
    std::atomic<int>* runs;
    explicit counting_command(std::atomic<int>* r) : slim_command("count", 0), runs(r) {}
    void execute(slim_generic_controller*, float, uint32_t) const override { ++*runs; }
  } command(&runs);
  constexpr int threads = 4, per_thread = 2000;
  // Holds the jobs back until all are started, so their scheduling overlaps with each other and
  // with the ticks.
  std::atomic<bool> go{false};
  std::vector<std::thread> jobs;
  // t is captured by value because the loop changes it while the threads are already running.
  for (int t = 0; t < threads; ++t)
    jobs.emplace_back([&, t] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < per_thread; ++i) m.schedule_delayed_command({&command, owner(t), 0.0f, 0.0f, 0});
    });
  go = true;
  while (runs < threads * per_thread) {
    m.tick_delayed_commands(0.016f);
    if (runs < threads * per_thread) std::this_thread::yield();
  }
  for (std::thread& j : jobs) j.join();
  // All 8000 entries have run by now, so this extra tick would expose one that was left queued or
  // ran twice.
  m.tick_delayed_commands(0.016f);
  EXPECT_EQ(runs, threads * per_thread);
  EXPECT_EQ(m.delayed_count(), 0u);
}

TEST_F(slim_manager_test, watch_slots_record_for_their_pair_of_names) {
  slim_manager::create();
  slim_manager& m = *slim_manager::instance();
  // create() already tried to arm the slots, but arming needs both names and they are still empty.
  for (int i = 0; i < slim_manager::watch_slot_count; ++i) EXPECT_EQ(m.watch_slot(i).mode, SLIM_WATCH_IDLE);
  m.set_watch_names(3, "first", "second");
  m.set_watch_names(4, "only", "");
  m.watch_record(string_hash("second").value, string_hash("first").value, 1);
  EXPECT_EQ(m.watch_slot(3).mode, SLIM_WATCH_IDLE);  // idle slots record nothing
  m.watch_arm();
  EXPECT_EQ(m.watch_slot(3).mode, SLIM_WATCH_ARMED);
  EXPECT_EQ(m.watch_slot(4).mode, SLIM_WATCH_IDLE);
  m.watch_record(string_hash("first").value, string_hash("second").value, 1);
  EXPECT_EQ(m.watch_slot(3).mode, SLIM_WATCH_ARMED);  // the pair is (second, first)
  m.watch_record(string_hash("second").value, string_hash("first").value, 1);
  EXPECT_EQ(m.watch_slot(3).mode, SLIM_WATCH_TRUE);
  // A slot that already holds a result keeps recording, so the newest result replaces the old one;
  // only idle slots are passed over.
  m.watch_record(string_hash("second").value, string_hash("first").value, 0);
  EXPECT_EQ(m.watch_slot(3).mode, SLIM_WATCH_FALSE);
  // The reset clears the mode but keeps the names, so another watch_arm() would arm slot 3 again.
  m.watch_reset();
  EXPECT_EQ(m.watch_slot(3).mode, SLIM_WATCH_IDLE);
}

}  // namespace
