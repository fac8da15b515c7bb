// The interpreter end to end through the script machine: late-bound method
// calls (within an executable and into another one), global variables, and
// faults under the thread runners.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fixtures/support/debug_capture.h"
#include "fixtures/scripts/script_machine.h"
#include "fixtures/scripts/script_test_natives.h"
#include "script/executable/script_executable_format.h"
#include "script/script_manager.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/script_library.h"
#include "script/vm/interpreter/vm_execute.h"
#include "script/vm/interpreter/vm_fault.h"
#include "script/vm/interpreter/vm_thread.h"

namespace {

// A script slot is one 32-bit word, so this keeps the low 32 bits of the address. The word leads
// back to the same instance only while instances lie at addresses that fit in 32 bits.
uint32_t word_of(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// animal::speak() answers 1.0, dog::speak() 2.0; call_speak(animal) calls
// speak() on its argument through animal's function, bound late.
const char* const animals = R"asm(
executable zoo
object animal size=4
function speak() args=4
  push_num num 1.0
  pop_store.1 local -8
  adjust_and_return short 0
function call_speak(uint) args=8
  push.1 local -4
  call_method func animal speak()
  adjust_and_return short 0
object dog parent=animal size=4
function speak() args=4
  push_num num 2.0
  pop_store.1 local -8
  adjust_and_return short 0
)asm";

TEST(VmExecuteCalls, AMethodCallBindsToTheObjectTheReceiverIs) {
  script_machine m;
  m.load_master_vars();
  std::string error;
  ASSERT_NE(m.load_source(animals, &error), nullptr) << error;
  script_instance* animal = m.instance("animal");
  script_instance* dog = m.instance("dog", "rex");
  ASSERT_NE(animal, nullptr);
  ASSERT_NE(dog, nullptr);
  for (auto [receiver, expected] : {std::pair{animal, 1.0f}, std::pair{dog, 2.0f}}) {
    // The thread runs on animal both times and the call names animal's speak(). Just the argument
    // changes, so 2.0 has to come from a lookup by the receiver's own object.
    vm_thread* t = m.start(animal, "call_speak(uint)", {word_of(receiver)});
    ASSERT_NE(t, nullptr);
    std::vector<uint32_t> result = script_machine::run_for_result(animal, t, 1);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(script_machine::word_num(result[0]), expected);
  }
}

// A method of an instance of another executable runs in that executable's
// code and comes back into the caller's.
const char* const kennel = R"asm(
executable kennel
object pup size=4
function speak() args=4
  push_num num 3.0
  pop_store.1 local -8
  adjust_and_return short 0
)asm";

// pup has no parent and lives in another executable, so the call must find speak() without a
// shared parent to go through. call_speak still has its own return to run after the call, so
// coming back must also restore the caller's code.
TEST(VmExecuteCalls, AMethodCallRunsIntoAnotherExecutableAndBack) {
  script_machine m;
  m.load_master_vars();
  std::string error;
  ASSERT_NE(m.load_source(animals, &error), nullptr) << error;
  ASSERT_NE(m.load_source(kennel, &error), nullptr) << error;
  script_instance* animal = m.instance("animal");
  script_instance* pup = m.instance("pup");
  ASSERT_NE(animal, nullptr);
  ASSERT_NE(pup, nullptr);
  vm_thread* t = m.start(animal, "call_speak(uint)", {word_of(pup)});
  ASSERT_NE(t, nullptr);
  debug_capture capture;
  std::vector<uint32_t> result = script_machine::run_for_result(animal, t, 1);
  ASSERT_EQ(result.size(), 1u) << debug_capture::text();
  EXPECT_EQ(script_machine::word_num(result[0]), 3.0f);
  // A fault ends a thread too, so the right number on the stack is not enough: the capture must
  // hold no report either.
  EXPECT_EQ(debug_capture::text().find("script fault"), std::string::npos) << debug_capture::text();
}

// rock has sit() but no speak(). Loading both executables succeeds, and the lookup fails only when
// the call runs. The fault counts as the thread's end, so the run answers true.
TEST(VmExecuteCalls, AMethodTheReceiverLacksFaults) {
  script_machine m;
  m.load_master_vars();
  std::string error;
  ASSERT_NE(m.load_source(animals, &error), nullptr) << error;
  ASSERT_NE(m.load_source("executable other\nobject rock size=4\nfunction sit() args=4\n  return\n", &error),
            nullptr)
      << error;
  script_instance* animal = m.instance("animal");
  script_instance* rock = m.instance("rock");
  ASSERT_NE(rock, nullptr);
  vm_thread* t = m.start(animal, "call_speak(uint)", {word_of(rock)});
  ASSERT_NE(t, nullptr);
  debug_capture capture;
  EXPECT_TRUE(script_machine::run_one(animal, t));
  EXPECT_NE(debug_capture::text().find("script fault: a method call"), std::string::npos) << debug_capture::text();
}

// bump() adds the shared level to the game score, 3.0 + 1.0 = 4.0, and stores the sum back into
// gv_score. past() pushes 9.0 and sets an index of 1000.0 for the operand that follows, which
// moves the address of gv_score outside the variables, so its store must leave the 4.0 alone.
TEST(VmExecuteCalls, GlobalVariablesAreReadAndWrittenInsideTheirFile) {
  script_machine m;
  m.game_vars.num("gv_score", 3.0f);
  m.shared_vars.num("sv_level", 1.0f);
  m.load_master_vars();
  std::string error;
  ASSERT_NE(m.load_source("executable vars\n" + m.var_declarations() +
                              "object main size=4\n"
                              "function bump() args=4\n"
                              "  push.1 var gv_score\n  push.1 var sv_level\n  add\n  pop_store.1 var gv_score\n"
                              "  return\n"
                              "function past() args=4\n"
                              "  push_num num 9.0\n  index_imm num 1000.0\n  pop_store.1 var gv_score\n  return\n",
                          &error),
            nullptr)
      << error;
  script_instance* inst = m.instance("main");
  ASSERT_NE(inst, nullptr);
  vm_thread* t = m.start(inst, "bump()");
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(script_machine::run_to_end(inst, t));
  float score;
  // Reads the manager's own storage rather than the thread's stack, so the check shows that the
  // store reached the variable itself.
  std::memcpy(&score, g_script_manager->find_game_var("gv_score"), 4);
  EXPECT_EQ(score, 4.0f);

  // An index that leaves the variable file writes nothing and faults.
  debug_capture capture;
  vm_thread* past = m.start(inst, "past()");
  ASSERT_NE(past, nullptr);
  EXPECT_TRUE(script_machine::run_one(inst, past));
  EXPECT_NE(debug_capture::text().find("script fault: "), std::string::npos);
  std::memcpy(&score, g_script_manager->find_game_var("gv_score"), 4);
  EXPECT_EQ(score, 4.0f);
}

TEST(VmExecuteCalls, ARunTimeFaultEndsOnlyItsThreadUnderTheRunner) {
  script_machine m;
  m.load_master_vars();
  std::string error;
  ASSERT_NE(m.load_source("executable f\nobject main size=4\n"
                          "function bad() args=4\n  push.1 word 1\n  push.1 word 0\n  divide uint\n  return\n"
                          "function good() args=4\n  push_num num 1.0\n  yield\n  push_num num 2.0\n  yield\n  return\n",
                          &error),
            nullptr)
      << error;
  script_instance* inst = m.instance("main");
  ASSERT_NE(inst, nullptr);
  vm_thread* good = m.start(inst, "good()");
  vm_thread* bad = m.start(inst, "bad()");
  ASSERT_NE(good, nullptr);
  ASSERT_NE(bad, nullptr);
  // Taken after both threads have started, so the check below looks for one thread less than this,
  // whatever else the instance may hold.
  const int32_t before = inst->threads.count;
  debug_capture capture;
  vm_thread_run_all(inst, false);
  // The faulting thread is gone; the other waits in its yield and goes on.
  EXPECT_EQ(inst->threads.count, before - 1);
  EXPECT_NE(debug_capture::text().find("script fault: an unsigned division by zero"), std::string::npos);
  EXPECT_EQ(script_machine::num(good, 0), 1.0f);
  // This pass resumes good() after its first yield, where it pushes 2.0 above the 1.0 and yields
  // again.
  vm_thread_run_all(inst, false);
  EXPECT_EQ(script_machine::num(good, 0), 2.0f);
  EXPECT_FALSE(vm_thread_faulted(good));
}

TEST(VmExecuteCalls, ANativeThatWaitsIsCalledAgainInTheNextRuns) {
  // Clears the library first, so the natives below are registered into a new one. The inner block
  // ends the script machine before the library is destroyed again.
  destroy_script_library();
  {
    script_machine m;
    // Done before the source that uses the natives is run. A native with no function behind it
    // does not stop a source from loading; the call itself faults.
    ASSERT_TRUE(register_script_test_natives());
    m.load_master_vars();
    std::string error;
    ASSERT_NE(m.load_source("executable w\nnative wait_runs 0 0\nnative record 0 2\nobject main size=4\n"
                            "function go() args=4\n"
                            "  push_num num 7.0\n  push_num num 2.0\n  call_native native wait_runs\n"
                            "  push_num num 5.0\n  call_native native record\n  return\n",
                            &error),
              nullptr)
        << error;
    script_instance* inst = m.instance("main");
    ASSERT_NE(inst, nullptr);
    vm_thread* t = m.start(inst, "go()");
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(vm_execute(t));
    EXPECT_EQ(script_machine::depth(t), 12u);  // the receiver, 7.0 and the argument, as before the call
    EXPECT_FALSE(vm_execute(t));
    EXPECT_EQ(script_machine::depth(t), 12u);
    EXPECT_TRUE(vm_execute(t));
    EXPECT_FALSE(vm_thread_faulted(t));
    EXPECT_EQ(t->resumed, 0u);
    // The receiver, 7.0 and the count of calls that the third call answered.
    EXPECT_EQ(script_machine::depth(t), 12u);
    EXPECT_EQ(script_machine::num(t, 1), 7.0f);
    const std::vector<script_test_native_call>& calls = script_test_native_calls();
    ASSERT_EQ(calls.size(), 4u);
    // The flag is 0 on the first call and 1 on both repeats, which lets a native tell a new call
    // from one it is still waiting in. It must be 0 again for record, which runs in the same
    // vm_execute as the last repeat.
    for (uint32_t i = 0; i < 3; ++i) {
      EXPECT_STREQ(calls[i].native, "wait_runs");
      EXPECT_EQ(calls[i].resumed, i == 0 ? 0u : 1u) << i;
    }
    EXPECT_STREQ(calls[3].native, "record");
    EXPECT_EQ(calls[3].resumed, 0u);
  }
  destroy_script_library();
}

}  // namespace
