// Threads end to end: assembled executables loaded, bound and linked through
// the script manager, their threads started, run in frames and killed.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fixtures/support/debug_capture.h"
#include "fixtures/scripts/script_machine.h"
#include "script/executable/script_executable_format.h"
#include "script/script_manager.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/interpreter/vm_thread.h"

namespace {

// Members of main: +0 the worker's num, +4 the id go() got, +8 the id the
// spawner's worker got, +12 the spawner's id, +16 pings.
// Members of main: +0 the worker's num, +4 the id go() got, +8 the id the
// spawner's worker got, +12 the spawner's id, +16 pings. A member is read
// and written through the instance on top of the stack, the receiver.
const char* const threads_source = R"asm(
executable threads
object main size=20
function worker(num) args=8 kill=1
  push.1 local -4
  push.1 local -12
  pop_store.1 member 0
wait:
  yield
  jump @wait
function spawner(num) args=8 kill=2
  push.1 local -8
  push.1 num 5
  start_thread func main worker(num)
  push.1 local -12
  pop_store.1 member 8
spin:
  yield
  jump @spin
function go() args=4 kill=3
  push.1 local -4
  push.1 num 2
  start_thread func main worker(num)
  push.1 local -8
  pop_store.1 member 4
  return
function go_spawner() args=4 kill=4
  push.1 local -4
  push.1 num 1
  start_thread func main spawner(num)
  push.1 local -8
  pop_store.1 member 12
  return
function kill_by_id() args=4 kill=5
  push.1 local -4
  push.1 member 4
  kill_threads thread 0
  return
function kill_tree_by_id() args=4 kill=6
  push.1 local -4
  push.1 member 12
  kill_threads_tree thread 0
  return
function kill_spawners() args=4 kill=7
  kill_threads_tree func main spawner(num)
  return
function kill_workers_of() args=4 kill=8
  push.1 local -4
  kill_function_threads_of func main worker(num)
  return
function vector() args=4 kill=9
  push.1 num 1.5
  push.1 num -2
  push.1 num 8.25
  return
function forever() args=4 kill=10
again:
  yield
  jump @again
function underflow() args=4 kill=11
  adjust_stack short -64
  return
function start_short() kill=12
  start_thread func main worker(num)
  return
function ping() args=4 kill=13
  push.1 num 1
  push.1 local -8
  pop_store.1 member 16
  return
function launch(num) args=8 kill=14
  push.1 local -4
  push.1 local -4
  start_thread_on func main ping()
  push.1 local -12
  pop_store.1 member 4
  return
function destroy_self() args=4 kill=15
  push.1 local -4
  pop_store object main
  return
function alive(num) args=8 kill=16
  push.1 local -4
  push_is_alive
  return
)asm";

// Another executable with an object of its own that has a ping() too.
const char* const other_source = R"asm(
executable other
object remote size=20
function ping() args=4 kill=1
  push.1 num 7
  push.1 local -8
  pop_store.1 member 16
  return
)asm";

// Copies the member's bytes out instead of casting the pointer. A null from member() gives 0.0,
// the same as a member nothing has written, so a wrong offset looks like an untouched member.
float member_num(const script_instance* instance, int32_t offset) {
  float value = 0.0f;
  if (const uint8_t* at = instance->member(offset, 4)) std::memcpy(&value, at, 4);
  return value;
}

// The same read for members that hold a thread id; 0 stands for a zero word and for a null from
// member().
uint32_t member_word(const script_instance* instance, int32_t offset) {
  uint32_t value = 0;
  if (const uint8_t* at = instance->member(offset, 4)) std::memcpy(&value, at, 4);
  return value;
}

// Finds a thread again by the id a script stored, null when none matches. A thread's record goes
// back to a pool when it ends, so an id is the steadier handle.
vm_thread* thread_of(const script_instance* instance, uint32_t id) {
  for (vm_thread* t = instance->threads.first; t != nullptr; t = t->next)
    if (t->id == id) return t;
  return nullptr;
}

// Loads the executable above and makes one instance of main anew for each test, so its members
// start at zero and its thread list is empty.
class vm_thread_machine_test : public ::testing::Test {
 protected:
  void SetUp() override {
    machine.load_master_vars();
    std::string error;
    ASSERT_NE(machine.load_source(threads_source, &error), nullptr) << error;
    instance = machine.instance("main");
    ASSERT_NE(instance, nullptr);
  }
  // Starts the function and runs one frame.
  void run(const char* signature, std::initializer_list<uint32_t> arguments = {}) {
    ASSERT_NE(machine.start(instance, signature, arguments), nullptr) << signature;
    script_machine::frames(1);
  }

  script_machine machine;
  script_instance* instance = nullptr;
};

// go() pushes its receiver and 2, start_thread takes those 8 bytes as worker(num)'s arguments and
// leaves the new id on the stack, and go() stores that id at +4. One frame covers both threads:
// go() ends, and the worker stores 2 before its first yield.
TEST_F(vm_thread_machine_test, a_thread_started_in_a_pass_runs_in_it_and_waits) {
  run("go()");
  EXPECT_EQ(member_num(instance, 0), 2.0f) << "the worker ran in the pass that started it";
  uint32_t id = member_word(instance, 4);
  EXPECT_EQ(id, vm_thread_last_id());
  ASSERT_EQ(instance->threads.count, 1) << "go() finished; its worker waits";
  vm_thread* worker = instance->threads.first;
  EXPECT_EQ(worker->id, id);
  // start_thread had made go()'s thread the worker's caller; the pointer is cleared when that
  // thread ends.
  EXPECT_EQ(worker->caller, nullptr) << "its starter has gone";

  script_machine::frames(3);
  EXPECT_TRUE(vm_thread_is_alive(instance, id));
  EXPECT_EQ(g_script_manager->find_thread(id), worker);

  run("kill_by_id()");
  EXPECT_FALSE(vm_thread_is_alive(instance, id));
  EXPECT_EQ(instance->threads.count, 0);
}

// If the first go() takes id 10, its worker takes 11, the second go() 12 and its worker 13, so the
// member reads 11 and then 13.
TEST_F(vm_thread_machine_test, started_threads_take_consecutive_ids) {
  run("go()");
  uint32_t first = member_word(instance, 4);
  run("go()");
  uint32_t second = member_word(instance, 4);
  // Each go() thread takes an id of its own before its worker does.
  EXPECT_EQ(second, first + 2);
}

// Builds the same three threads for each kill: a bystander worker whose starter has ended, a
// spawner, and the spawner's own worker. The child dies in all three cases; who else dies tells a
// tree kill from a kill by function.
TEST_F(vm_thread_machine_test, kills_with_descendants_take_a_threads_tree) {
  struct tree_case {
    const char* kill;
    bool bystander_lives;
    bool spawner_lives;
  };
  const tree_case cases[] = {
      {"kill_tree_by_id()", true, false},
      {"kill_spawners()", true, false},
      {"kill_workers_of()", false, true},  // every worker of the instance, the spawner's too, without descendants
  };
  for (const tree_case& c : cases) {
    SCOPED_TRACE(c.kill);
    run("go()");  // a worker started by nobody that stays
    uint32_t bystander = member_word(instance, 4);
    run("go_spawner()");
    uint32_t spawner = member_word(instance, 12);
    uint32_t child = member_word(instance, 8);
    ASSERT_NE(thread_of(instance, child), nullptr);
    // The spawner is still waiting, so its worker keeps the link that the tree kills follow.
    EXPECT_EQ(thread_of(instance, child)->caller, thread_of(instance, spawner));
    ASSERT_EQ(instance->threads.count, 3);

    run(c.kill);
    EXPECT_EQ(vm_thread_is_alive(instance, bystander), c.bystander_lives);
    EXPECT_EQ(vm_thread_is_alive(instance, child), false);
    EXPECT_EQ(vm_thread_is_alive(instance, spawner), c.spawner_lives);
    // With no function and nobody to spare, this ends whatever the case left. Without it the next
    // case would count more than three threads.
    vm_thread_kill_matching(instance, nullptr, nullptr);
  }
}

// vector() pushes three words on top of its receiver, which makes 16 bytes. The copy takes the 12
// below the top, so result[0] is the first number pushed and the receiver is left out.
TEST_F(vm_thread_machine_test, run_one_with_result_copies_a_vector3d) {
  vm_thread* thread = machine.start(instance, "vector()");
  ASSERT_NE(thread, nullptr);
  float result[3] = {};
  EXPECT_TRUE(vm_thread_run_one_with_result(instance, thread, false, result, sizeof result));
  EXPECT_EQ(result[0], 1.5f);
  EXPECT_EQ(result[1], -2.0f);
  EXPECT_EQ(result[2], 8.25f);
  EXPECT_EQ(instance->threads.count, 0);
}

TEST_F(vm_thread_machine_test, run_to_end_gives_up_on_a_thread_that_never_ends) {
  vm_thread* thread = machine.start(instance, "forever()");
  ASSERT_NE(thread, nullptr);
  uint32_t id = thread->id;
  debug_capture capture;
  // The run has to stop by itself although the script yields without end. It returns false,
  // reports, and takes the thread away, so a later frame cannot resume it.
  EXPECT_FALSE(vm_thread_run_to_end(instance, thread, true));
  EXPECT_TRUE(capture.contains("did not finish"));
  EXPECT_FALSE(vm_thread_is_alive(instance, id));
}

// The waiting thread is started first and stays at the head of the list. underflow() then lowers
// its own stack by 64 bytes while it holds 4, which faults.
TEST_F(vm_thread_machine_test, a_faulting_thread_ends_alone) {
  vm_thread* waiting = machine.start(instance, "forever()");
  ASSERT_NE(waiting, nullptr);
  uint32_t waiting_id = waiting->id;
  debug_capture capture;
  run("underflow()");
  EXPECT_TRUE(capture.contains("script fault"));
  ASSERT_EQ(instance->threads.count, 1);
  EXPECT_EQ(instance->threads.first->id, waiting_id);
  script_machine::frames(2);
  EXPECT_TRUE(vm_thread_is_alive(instance, waiting_id));
}

TEST_F(vm_thread_machine_test, start_thread_past_the_callers_arguments_faults_and_starts_nothing) {
  // start_short() holds only its receiver; worker(num) takes 8 bytes.
  debug_capture capture;
  run("start_short()");
  EXPECT_TRUE(capture.contains("script fault"));
  // The caller was ended by its fault and the worker was not created. Had the worker run, it would
  // have written the member at +0.
  EXPECT_EQ(instance->threads.count, 0);
  EXPECT_EQ(member_num(instance, 0), 0.0f);
}

// launch(num) names main's ping(), but the instance it is given belongs to remote, so the function
// is looked up there by signature. The two ping() bodies store 7 and 1, which tells which one ran.
TEST_F(vm_thread_machine_test, start_thread_on_another_executable_binds_by_signature_without_a_caller) {
  std::string error;
  ASSERT_NE(machine.load_source(other_source, &error), nullptr) << error;
  script_instance* there = machine.instance("remote");
  ASSERT_NE(there, nullptr);
  vm_thread* launcher = machine.start(instance, "launch(num)", {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(there))});
  ASSERT_NE(launcher, nullptr);
  // Runs the launcher alone instead of a whole frame, so the new thread can be looked at before it
  // has run.
  EXPECT_TRUE(vm_thread_run_one(instance, launcher, false));
  ASSERT_EQ(there->threads.count, 1);
  vm_thread* started = there->threads.first;
  EXPECT_EQ(started->function, script_machine::function(there->object, "ping()"));
  EXPECT_EQ(started->caller, nullptr);
  script_machine::frames(1);
  EXPECT_EQ(member_num(there, 16), 7.0f) << "the other executable's ping() ran";
  EXPECT_EQ(member_num(instance, 16), 0.0f);
}

TEST_F(vm_thread_machine_test, a_thread_that_destroys_its_instance_finishes_its_run_first) {
  // Read before the run, because the instance is gone after it.
  script_object* object = instance->object;
  int32_t before = object->instances.count;
  vm_thread* thread = machine.start(instance, "destroy_self()");
  ASSERT_NE(thread, nullptr);
  // The script drops its own instance and then returns. The destruction is put off while the
  // instance executes, so the runner can still finish with the thread before the count falls by
  // one.
  EXPECT_TRUE(vm_thread_run_one(instance, thread, false));
  EXPECT_EQ(object->instances.count, before - 1) << "destroyed once its run returned";
}

// The first case asks about an instance whose first run is still in progress, which already counts
// as having run. The doomed instance is run before it is destroyed, so its 0 comes from being back
// in the pool.
TEST_F(vm_thread_machine_test, push_is_alive_answers_for_live_instances_that_have_run) {
  script_instance* fresh = machine.instance("main", "fresh");
  script_instance* doomed = machine.instance("main", "doomed");
  ASSERT_NE(fresh, nullptr);
  ASSERT_NE(doomed, nullptr);
  vm_thread_run_all(doomed, false);  // it has run
  doomed->object->destroy_instance(doomed, false);
  struct alive_case {
    const char* what;
    const void* instance;
    float expected;
  };
  const alive_case cases[] = {
      {"its own instance, running", instance, 1.0f},
      {"an instance that never ran", fresh, 0.0f},
      {"an instance back in its pool", doomed, 0.0f},
      {"null", nullptr, 0.0f},
  };
  for (const alive_case& c : cases) {
    SCOPED_TRACE(c.what);
    vm_thread* thread = machine.start(instance, "alive(num)", {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(c.instance))});
    ASSERT_NE(thread, nullptr);
    // Neither answer is -1, so a result that was not copied shows.
    float result = -1.0f;
    EXPECT_TRUE(vm_thread_run_one_with_result(instance, thread, false, &result, 4));
    EXPECT_EQ(result, c.expected);
  }
}

}  // namespace

// A constructor that makes an instance of its own object runs the next
// constructor inside its own run, and so on: the runs nest on the OS
// thread's stack until a bound faults the innermost one; everything above it
// unwinds and goes on.
TEST(vm_thread_nesting, runs_nested_without_end_fault_at_a_bound) {
  script_machine machine;
  machine.load_master_vars();
  std::string error;
  ASSERT_NE(machine.load_source("executable nest\n"
                                "object n size=4\n"
                                "function init() args=4 ctor\n"
                                "  push.1 object n\n"
                                "  return\n"
                                "function go() args=4\n"
                                "  push.1 object n\n"
                                "  push.1 num 7.0\n"
                                "  return\n",
                                &error),
            nullptr)
      << error;
  script_instance* first = machine.instance("n");
  ASSERT_NE(first, nullptr);
  vm_thread* t = machine.start(first, "go()");
  ASSERT_NE(t, nullptr);
  debug_capture capture;
  // The fault ends one constructor at the innermost level. go() is the outermost run, so it
  // continues past its push of the object and still gives 7.
  EXPECT_EQ(script_machine::run_for_result(first, t), std::vector<uint32_t>{script_machine::num_word(7.0f)});
  EXPECT_TRUE(capture.contains("nested runs")) << capture.text();
}
