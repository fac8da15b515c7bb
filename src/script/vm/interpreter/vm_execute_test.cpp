/*
 * Runs small assembled programs through vm_execute and checks the words they leave on the stack,
 * whether the thread ended or faulted, and what was reported. The table tests wrap each body with
 * program() and hand it to run_once(), which loads it, runs it a single time and copies the
 * results out. Tests that need several runs, patched code, their own natives or a look at the
 * thread build a vm_test_image and a vm_test_thread directly. Locals are addressed from the
 * current stack top, so the offset of the same slot in a body changes with each push and pop.
 */
#include "script/vm/interpreter/vm_execute.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/support/debug_capture.h"
#include "fixtures/scripts/script_machine.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/vm/interpreter/script_value.h"
#include "script/vm/interpreter/vm_fault.h"
#include "script/vm/interpreter/vm_test_support.h"

namespace {

// Gives the bit pattern of a float, because stacks are compared word by word. The comparison is
// therefore stricter than one of floats: 0.0 and -0.0 (0x80000000) count as different, and a NaN
// could be matched by its bits.
uint32_t num(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// One object "o" (32 bytes of members) whose function main() runs the body.
std::string program(const std::string& body, const std::string& extra = "") {
  // The return is added here, so a body may end in a label's last push without one of its own. The
  // extra text follows that return, so functions in it still belong to object o. args=4 stands for
  // the receiver that main() starts with.
  return "executable t\nobject o size=32\nfunction main() args=4\n" + body + "\n  return\n" + extra;
}

// The pools and the reference table have to exist before a test creates a thread or a string. The
// table is made anew for each test and destroyed after it, so it outlives a script machine made
// inside run_once().
class VmExecute : public ::testing::Test {
 protected:
  void SetUp() override {
    vm_pools_setup();
    create_script_ref_table();
  }
  void TearDown() override { destroy_script_ref_table(); }
};

// The defaults describe a run that did not happen: a source that fails to load gives ended ==
// false and an empty stack. An empty stack does not tell whether the receiver is still there,
// since a depth below 4 gives the same result as a depth of 4.
struct run_result {
  bool ended = false;
  bool faulted = false;
  std::vector<uint32_t> stack;  // above the receiver
  std::string reports;
};

// Loads the source through the script machine and runs main() of a new
// instance of "o" once, its receiver the only word on the stack.
run_result run_once(const std::string& source) {
  run_result r;
  script_machine m;
  m.load_master_vars();
  std::string error;
  if (m.load_source(source, &error) == nullptr) {
    // ADD_FAILURE with a return is used because the ASSERT macros of GoogleTest work only in
    // functions that return void.
    ADD_FAILURE() << error;
    return r;
  }
  script_instance* instance = m.instance("o");
  vm_thread* t = instance != nullptr ? m.start(instance, "main()") : nullptr;
  if (t == nullptr) {
    ADD_FAILURE() << "no thread on main()";
    return r;
  }
  // The capture begins after loading and starting, so reports holds what the run itself printed.
  debug_capture capture;
  r.ended = vm_execute(t);
  r.faulted = vm_thread_faulted(t);
  // The depth is in bytes and the receiver takes the first 4. A depth of 12 gives (12 - 4) / 4 = 2
  // words, copied from base + 4. An instruction may have popped the receiver before it faulted, so
  // a smaller depth must be caught before the subtraction, which would wrap.
  const uint32_t depth = script_stack_depth(&t->stack);
  if (depth >= 4) {
    r.stack.resize((depth - 4) / 4);
    if (!r.stack.empty()) std::memcpy(r.stack.data(), t->stack.base + 4, r.stack.size() * 4);
  }
  r.reports = debug_capture::text();
  return r;
}

struct value_case {
  const char* what;
  const char* body;
  std::vector<uint32_t> stack;
};

// A num result of a comparison is 1.0 or 0.0, a uint result the word 1 or 0. Integer operations on
// nums truncate both operands first: 7.9 modulo 2.5 is 7 modulo 2 = 1.0. A shift count keeps its
// low 5 bits, so 33 shifts by 1. An operation on a kind it does not handle leaves its operands in
// place.
TEST_F(VmExecute, ValueInstructionsLeaveTheExpectedStack) {
  // Offsets count from the top before a store pops its value. In the index_imm_vector case the
  // receiver is at 0 and the vectors are at 4 and 16, so the top is 28 and local -24 means 4;
  // element 1 adds 12 bytes and reads 4.0 5.0 6.0. In the fused locals case the lower slot becomes
  // 3.0, the top goes 10, 13, 10, 30, and the last step takes the lower slot back to 2.0.
  const std::vector<value_case> cases = {
      {"num add", "push.1 num 1.0\n push.1 num 2.0\n add", {num(3.0f)}},
      {"uint add wraps", "push.1 word 0xFFFFFFFF\n push.1 word 1\n add uint", {0}},
      {"num subtract", "push.1 num 1.0\n push.1 num 2.5\n subtract", {num(-1.5f)}},
      {"num multiply", "push.1 num 3.0\n push.1 num 2.5\n multiply", {num(7.5f)}},
      {"num divide by zero gives infinity", "push.1 num 1.0\n push.1 num 0.0\n divide", {num(INFINITY)}},
      {"uint divide", "push.1 word 7\n push.1 word 2\n divide uint", {3}},
      {"divide of another kind does nothing", "push.1 word 7\n push.1 word 2\n divide word 0", {7, 2}},
      {"num modulo truncates", "push.1 num 7.9\n push.1 num 2.5\n modulo", {num(1.0f)}},
      {"num modulo keeps the sign of a", "push.1 num -7.0\n push.1 num 3.0\n modulo", {num(-1.0f)}},
      {"INT_MIN modulo -1 is 0", "push.1 num -2147483648.0\n push.1 num -1.0\n modulo", {num(0.0f)}},
      {"uint modulo", "push.1 word 10\n push.1 word 4\n modulo uint", {2}},
      {"num shift left counts low 5 bits", "push.1 num 1.0\n push.1 num 33.0\n shift_left", {num(2.0f)}},
      {"uint shift right is logical", "push.1 word 0x80000000\n push.1 word 31\n shift_right uint", {1}},
      {"num shift right is arithmetic", "push.1 num -8.0\n push.1 num 1.0\n shift_right", {num(-4.0f)}},
      {"num bit and", "push.1 num 6.0\n push.1 num 3.0\n bit_and", {num(2.0f)}},
      {"num bit or of a NaN takes 0x80000000", "push.1 word 0x7FC00000\n push.1 num 1.0\n bit_or",
       {num(-2147483647.0f)}},
      {"uint bit xor", "push.1 word 0xF0\n push.1 word 0xFF\n bit_xor uint", {0x0F}},
      {"num bit not", "push.1 num 5.0\n bit_not", {num(-6.0f)}},
      {"uint bit not", "push.1 word 0\n bit_not uint", {0xFFFFFFFF}},
      {"NaN equals nothing", "push.1 word 0x7FC00000\n push.1 word 0x7FC00000\n equal", {0}},
      {"NaN differs", "push.1 word 0x7FC00000\n push.1 word 0x7FC00000\n not_equal", {num(1.0f)}},
      {"equal kind 1 pops nothing", "push.1 num 2.0\n equal num 2.0", {num(1.0f)}},
      {"equal kind 26 tests a for null", "push.1 word 0\n push.1 word 5\n equal object o", {num(1.0f)}},
      {"not_equal kind 26", "push.1 word 0\n push.1 word 0\n not_equal object o", {num(0.0f)}},
      {"uint equal", "push.1 word 4\n push.1 word 4\n equal uint", {1}},
      {"uint less is unsigned", "push.1 word 1\n push.1 word 0xFFFFFFFF\n less uint", {1}},
      {"num less", "push.1 num 1.0\n push.1 num -1.0\n less", {num(0.0f)}},
      {"num greater_equal", "push.1 num 1.0\n push.1 num 1.0\n greater_equal", {num(1.0f)}},
      {"uint greater", "push.1 word 0xFFFFFFFF\n push.1 word 1\n greater uint", {1}},
      {"num less_equal", "push.1 num 2.0\n push.1 num 1.0\n less_equal", {num(0.0f)}},
      {"num increment", "push.1 num 1.5\n increment", {num(2.5f)}},
      {"uint decrement wraps", "push.1 word 0\n decrement uint", {0xFFFFFFFF}},
      {"increment of another kind does nothing", "push.1 word 0\n increment word 0", {0}},
      {"negate flips the sign of zero", "push.1 num 0.0\n negate", {0x80000000}},
      {"logical_not of -0.0", "push.1 word 0x80000000\n logical_not", {num(1.0f)}},
      {"uint logical_not", "push.1 word 0x80000000\n logical_not uint", {0}},
      {"num_to_uint of -1.0", "push.1 num -1.0\n num_to_uint", {0xFFFFFFFF}},
      {"num_to_uint of 2^32", "push.1 num 4294967296.0\n num_to_uint", {0}},
      {"num_to_uint of NaN", "push.1 word 0x7FC00000\n num_to_uint", {0}},
      {"num_to_uint past 2^63", "push.1 num 1e30\n num_to_uint", {0}},
      {"uint_to_num is unsigned", "push.1 word 0xFFFFFFFF\n uint_to_num", {num(4294967296.0f)}},
      {"fused compares", "push.1 num 3.0\n greater_than_num num 2.0\n push.1 num 3.0\n less_equal_num num 2.0",
       {num(1.0f), num(0.0f)}},
      {"equal_num and less_than_num", "push.1 num 2.0\n equal_num num 2.0\n push.1 num 1.0\n less_than_num num 2.0",
       {num(1.0f), num(1.0f)}},
      {"push_word forms", "push_word word 7\n push_word_98 word 8\n push_num num 1.0", {7, 8, num(1.0f)}},
      {"push_block", "push_block.3 block 1.0 2.0 3", {num(1.0f), num(2.0f), 3}},
      {"store_keep kind 0 duplicates a vector", "push_block.3 block 1.0 2.0 3.0\n store_keep.3",
       {num(1.0f), num(2.0f), num(3.0f), num(1.0f), num(2.0f), num(3.0f)}},
      {"store_keep kind 5 keeps the value", "push.1 num 0.0\n push.1 num 5.0\n store_keep.1 local -8",
       {num(5.0f), num(5.0f)}},
      {"pop_store kind 5", "push.1 num 0.0\n push.1 num 5.0\n pop_store.1 local -8", {num(5.0f)}},
      {"pop_store kind 0 drops", "push.1 num 1.0\n push.1 num 5.0\n pop_store.1", {num(1.0f)}},
      {"reference leaves the value and clears the mode",
       "push.1 num 1.0\n push.1 num 2.0\n reference\n pop_store.1 local -8\n push.1 local -8",
       {num(1.0f), num(2.0f), num(1.0f)}},
      {"index_imm_vector reads element 1 of a local vector array",
       "push_block.3 block 1.0 2.0 3.0\n push_block.3 block 4.0 5.0 6.0\n index_imm_vector num 1.0\n push.3 local -24",
       {num(1.0f), num(2.0f), num(3.0f), num(4.0f), num(5.0f), num(6.0f), num(4.0f), num(5.0f), num(6.0f)}},
      {"index pops its index and writes an element",
       "reserve_zeroed short 8\n push.1 word 9\n push.1 num 1.0\n index short 4\n pop_store.1 local -12",
       {0, 9}},
      {"index_at_local", "push.1 num 1.0\n push.1 word 2\n push.1 word 3\n index_at_local local -12\n push.1 local -8",
       {num(1.0f), 2, 3, 3}},
      {"reserve_zeroed and adjust_stack", "push.1 word 5\n reserve_zeroed short 8\n adjust_stack short -4", {5, 0}},
      {"fused locals", "push.1 num 2.0\n increment_local local -4\n push.1 num 10.0\n add_local local -8\n"
                       " subtract_local local -8\n multiply_local local -8\n decrement_local local -8",
       {num(2.0f), num(30.0f)}},
      {"copy_to_local and push_local_is_zero", "push.1 num 0.0\n push.1 num 4.0\n copy_to_local local -8\n"
                                               " push_local_is_zero local -8",
       {num(4.0f), num(4.0f), num(0.0f)}},
      {"greater_than_local", "push.1 num 1.0\n push.1 num 2.0\n greater_than_local local -8",
       {num(1.0f), num(1.0f)}},
      {"members of this", "push.1 local -4\n push.1 num 7.0\n push.1 local -8\n pop_store.1 member 4\n"
                          " push.1 member 4",
       {num(7.0f)}},
      {"push kind 6 through null pushes nothing", "push.1 word 0\n push.1 member 0", {}},
      {"push_member_of_local", "push.1 num 3.0\n push.1 local -8\n pop_store.1 member 8\n"
                               " push_member_of_local.1 local_member -4 8\n push.1 num 4.0\n"
                               " store_member_of_local.1 local_member -12 12\n push_member_of_local.1 local_member -8 12",
       {num(3.0f), num(4.0f)}},
      {"opcodes outside the table and the no-operations do nothing", "op 0\n op 108\n op 127\n nop_53\n nop_69\n nop_73\n"
                                                                     " push.1 num 1.0",
       {num(1.0f)}},
      {"kind 30 takes its two words",
       " push.1 str \"pair\"\n pop_store.1\n nop_53 kind 30 0 0\n push.1 num 1.0", {num(1.0f)}},
      {"an unknown kind has no operand words", "push kind 40\n push.1 num 1.0", {num(1.0f)}},
  };
  // The cases use EXPECT, so one wrong value does not hide those after it. A case must also end
  // without a fault: some faults push zeros, which could pass for a correct result.
  for (const value_case& c : cases) {
    run_result r = run_once(program(c.body));
    EXPECT_TRUE(r.ended) << c.what;
    EXPECT_FALSE(r.faulted) << c.what << ": " << r.reports;
    EXPECT_EQ(r.stack, c.stack) << c.what;
  }
}

// The tested value is pushed by start, so that the branch is the first instruction to act on it.
struct jump_case {
  const char* what;
  const char* start;  // pushes before the branch
  const char* branch;
  uint32_t taken;     // the word the branch's target pushes
};

// A num is false when it equals zero, which includes -0.0 (0x80000000); a NaN equals nothing and
// so counts as true. A switch truncates its value before choosing: 2.9 becomes 2 and takes @c,
// -0.5 becomes 0 and takes @a. With three entries, 3.0 and -1.0 are out of range and go to the
// default, as does a NaN.
TEST_F(VmExecute, JumpsAndSwitches) {
  const std::vector<jump_case> cases = {
      {"jump_if_false on 0x80000000 jumps", "push.1 word 0x80000000", "jump_if_false @b", 2},
      {"jump_if_false on 1.0 goes on", "push.1 num 1.0", "jump_if_false @b", 1},
      {"jump_if_false on a NaN goes on", "push.1 word 0x7FC00000", "jump_if_false @b", 1},
      {"jump", "", "jump @c", 3},
      {"switch 2.9 takes entry 2", "push.1 num 2.9", "switch @a @b @c default @d", 3},
      {"switch -0.5 takes entry 0", "push.1 num -0.5", "switch @a @b @c default @d", 1},
      {"switch 3.0 takes the default", "push.1 num 3.0", "switch @a @b @c default @d", 4},
      {"switch -1.0 takes the default", "push.1 num -1.0", "switch @a @b @c default @d", 4},
      {"switch NaN takes the default", "push.1 word 0x7FC00000", "switch @a @b @c default @d", 4},
  };
  for (const jump_case& c : cases) {
    // Each label pushes a word of its own and returns, since without the return a taken branch
    // would run on into the next label and leave several words. Label a stands directly after the
    // branch, so a conditional jump that is not taken pushes 1.
    const std::string body = std::string(c.start) + "\n " + c.branch +
                             "\na:\n push.1 word 1\n return\nb:\n push.1 word 2\n return\n"
                             "c:\n push.1 word 3\n return\nd:\n push.1 word 4";
    run_result r = run_once(program(body));
    EXPECT_FALSE(r.faulted) << c.what << ": " << r.reports;
    // One word exactly: the branch must also have popped the value it tested.
    EXPECT_EQ(r.stack, std::vector<uint32_t>{c.taken}) << c.what;
  }
  // jump_if_false_keep leaves the tested value.
  run_result keep = run_once(program("push.1 num 0.0\n jump_if_false_keep @x\n push.1 word 1\nx:\n push.1 word 2"));
  // The 0 is the tested 0.0, still on the stack, and the missing 1 shows that the jump was taken.
  EXPECT_EQ(keep.stack, (std::vector<uint32_t>{0, 2}));
}

// The making instructions write the new string to a kept local and leave it on top. In the concat
// case the receiver is at 0, the reserved slot at 4 and the two texts at 8 and 12, so the top is
// 16 and local -12 is the slot. The two texts are replaced by one result, which leaves two words
// above the receiver.
TEST_F(VmExecute, StringsAreMadeKeptAndCompared) {
  const struct {
    const char* what;
    const char* body;
    const char* text;  // the text on top, or null for a num result
    uint32_t result;
  } cases[] = {
      {"int_to_str truncates", "reserve_zeroed short 4\n push.1 num -12.7\n int_to_str local -8", "-12", 0},
      {"int_to_str of NaN", "reserve_zeroed short 4\n push.1 word 0x7FC00000\n int_to_str local -8", "-2147483648", 0},
      {"num_to_str has three decimals", "reserve_zeroed short 4\n push.1 num 2.0\n num_to_str local -8", "2.000", 0},
      {"concat", "reserve_zeroed short 4\n push.1 str \"ab\"\n push.1 str \"cd\"\n concat local -12", "abcd", 0},
      {"str_equal kind 0", "push.1 str \"ab\"\n push.1 str \"ab\"\n str_equal", nullptr, num(1.0f)},
      {"str_equal counts case", "push.1 str \"ab\"\n push.1 str \"AB\"\n str_equal", nullptr, num(0.0f)},
      {"str_not_equal kind 2", "push.1 str \"ab\"\n str_not_equal str \"ac\"", nullptr, num(1.0f)},
      {"str_equal kind 2", "push.1 str \"ab\"\n str_equal str \"ab\"", nullptr, num(1.0f)},
  };
  for (const auto& c : cases) {
    run_result r = run_once(program(c.body));
    EXPECT_FALSE(r.faulted) << c.what << ": " << r.reports;
    ASSERT_FALSE(r.stack.empty()) << c.what;
    // A null text marks a comparison, whose num result is the single word left.
    if (c.text == nullptr) {
      EXPECT_EQ(r.stack, std::vector<uint32_t>{c.result}) << c.what;
      continue;
    }
    ASSERT_EQ(r.stack.size(), 2u) << c.what;
    // The new string stands on top and in the kept local.
    EXPECT_EQ(r.stack[0], r.stack[1]) << c.what;
    // The word is turned back into a pointer after run_once() has returned and its script machine
    // is gone, so the check relies on the string still being held at that point.
    const char* text = reinterpret_cast<const char*>(static_cast<uintptr_t>(r.stack[1]));
    ASSERT_NE(text, nullptr) << c.what;
    EXPECT_STREQ(text, c.text) << c.what;
    EXPECT_NE(script_ref_item_of_text(text), nullptr) << c.what << ": a reference-counted string";
  }
}

// The stack is compared unless check_stack is false. An empty list on its own therefore demands
// that nothing is left above the receiver, while an empty list followed by false demands nothing.
struct fault_case {
  const char* what;
  const char* body;
  std::vector<uint32_t> stack;  // what is left (checked when not marked below)
  bool check_stack = true;
};

// A fault takes effect at the next instruction boundary, so the failing instruction still leaves a
// defined stack. A plain local outside the stack pushes and pops nothing. An indexed read outside
// its range pushes zeros: with 8 bytes reserved, the top is 12, local -8 is 4 and index 2.0 adds
// 8, which lands on the top itself and gives a third 0. An indexed write there pops its value and
// drops it. A division by zero pushes 0.
TEST_F(VmExecute, RunTimeFaultsEndTheThreadWithAReport) {
  const std::vector<fault_case> cases = {
      {"a pop from an empty stack", "add", {}},
      {"a drop past the base", "push.1 num 1.0\n adjust_stack short -12", {num(1.0f)}},
      {"a zeroed reserve below zero", "reserve_zeroed short -4", {}},
      {"a local above the top", "push.1 num 1.0\n push.1 local 0", {num(1.0f)}},
      {"a local below the base", "push.1 num 1.0\n push.1 local -12", {num(1.0f)}},
      {"a store to a local below the base", "push.1 num 1.0\n pop_store.1 local -12", {num(1.0f)}},
      {"a fused local below the base", "push.1 num 1.0\n increment_local local -12", {num(1.0f)}},
      {"an index read past the locals pushes zeros",
       "reserve_zeroed short 8\n index_imm num 2.0\n push.1 local -8", {0, 0, 0}},
      {"a negative index read pushes zeros",
       "push.1 num 5.0\n index_imm num -2.0\n push.1 local -4", {num(5.0f), 0}},
      {"an index write past the locals is dropped",
       "reserve_zeroed short 8\n push.1 word 0x55\n index_imm num 3.0\n pop_store.1 local -12", {0, 0}},
      {"a NaN index is refused", "reserve_zeroed short 8\n index_imm word 0x7FC00000\n push.1 local -8", {0, 0, 0}},
      {"an indexed reference to nowhere", "push.1 word 0x1000\n push.1 num 0.0\n index_through short 4\n"
                                          " push.1 local -4",
       {0x1000, 0}, false},
      {"an array element of a null array", "push.1 word 0\n array_element_imm num 0.0\n push.1 local -4", {0, 0}},
      {"a member past the instance's variables", "push.1 local -4\n push.1 member 32", {}, false},
      {"a member write past the variables is dropped", "push.1 num 1.0\n push.1 local -8\n pop_store.1 member 30",
       {}, false},
      {"a member written through null", "push.1 num 1.0\n push.1 word 0\n pop_store.1 member 0", {}, false},
      {"store_keep through null", "push.1 num 1.0\n push.1 word 0\n store_keep.1 member 0", {}, false},
      {"store_member_of_local through null", "push.1 word 0\n push.1 num 1.0\n store_member_of_local.1 local_member -8 0",
       {}, false},
      {"a null text compared", "push.1 word 0\n push.1 str \"a\"\n str_equal", {}, false},
      {"a null text compared with an operand", "push.1 word 0\n str_not_equal str \"a\"", {}, false},
      {"an unsigned division by zero gives 0", "push.1 word 5\n push.1 word 0\n divide uint", {0}},
      {"an unsigned remainder by zero gives 0", "push.1 word 5\n push.1 word 0\n modulo uint", {0}},
      {"a num remainder by a divisor that truncates to 0", "push.1 num 5.0\n push.1 num 0.5\n modulo", {num(0.0f)}},
      {"a call whose arguments are not on the stack", "call func o two(num,num)", {}, false},
      {"a method call on null", "push.1 word 0\n push.1 num 1.0\n push.1 num 2.0\n call_method func o two(num,num)",
       {}, false},
      {"a native that is not there", "call_native native missing", {}, false},
      {"a call through a word", "call word 0x1000", {}, false},
      {"a method call through a word", "push.1 local -4\n call_method word 0x1000", {}, false},
      {"a native call through a word", "call_native word 0x1000", {}, false},
  };
  // two(num,num) takes 12 bytes: a receiver and two nums. The first call case reaches it with just
  // main()'s receiver on the stack, 4 bytes, and the method call case gives it a null receiver
  // below two nums.
  const std::string extra = "function two(num,num) args=12\n return\n";
  for (const fault_case& c : cases) {
    // The native is declared in the source but has no function behind it, so the load succeeds and
    // the call faults.
    run_result r = run_once(program(c.body, extra) + "native missing 5 5\n");
    EXPECT_TRUE(r.ended) << c.what;
    EXPECT_TRUE(r.faulted) << c.what;
    EXPECT_NE(r.reports.find("script fault: "), std::string::npos) << c.what;
    if (c.check_stack) {
      EXPECT_EQ(r.stack, c.stack) << c.what;
    }
  }
}

// The array's reference stays in the lowest slot above the receiver, at 4, and the offset that
// names it grows with the stack: local -4 at first, local -8 after one value is read, local -12
// after two. The store also uses local -12, because its own 7.0 is still on top. array_element_imm
// picks the element for the operand of the next instruction.
TEST_F(VmExecute, ArrayElementsAreReadAndWrittenInsideTheArray) {
  run_result r = run_once(program(
      "new_array\n push.1 local -4\n push_num num 5.0\n array_append.1\n"   // a = [5.0]
      " array_element_imm num 0.0\n push.1 local -4\n"                         // read a[0]
      " push_num num 7.0\n array_element_imm num 0.0\n pop_store.1 local -12\n"  // a[0] = 7.0
      " array_element_imm num 0.0\n push.1 local -8\n"                         // read a[0]
      " array_element_imm num 1.0\n push.1 local -12\n"                        // a[1]: zeros and a fault
      " push_num num 1.0\n array_element_imm num 3.0\n pop_store.1 local -20"));  // never reached
  EXPECT_TRUE(r.ended);
  EXPECT_TRUE(r.faulted);
  EXPECT_NE(r.reports.find("script fault: array read at 1"), std::string::npos) << r.reports;
  // The array, both values read and the zero from a[1]. The 1.0 that follows in the body is
  // missing because the thread ended at the boundary before it. Word 0 is the array's reference,
  // which has no fixed value to compare.
  ASSERT_EQ(r.stack.size(), 4u);
  EXPECT_EQ(r.stack[1], num(5.0f));
  EXPECT_EQ(r.stack[2], num(7.0f));
  EXPECT_EQ(r.stack[3], 0u);

  run_result w = run_once(program(
      "new_array\n push.1 local -4\n push_num num 5.0\n array_append.1\n"
      " push_num num 1.0\n array_element_imm num 3.0\n pop_store.1 local -8\n"  // a[3] = 1.0: dropped
      " array_element_imm num 0.0\n push.1 local -4"));
  EXPECT_TRUE(w.faulted);
  EXPECT_NE(w.reports.find("script fault: array write at 3"), std::string::npos) << w.reports;
  // The word left is the array. The refused store still popped its 1.0, and the read of a[0] after
  // it did not run, or there would be two words.
  EXPECT_EQ(w.stack.size(), 1u);
}

// Each round pushes 12 bytes with nothing to pop them, so the loop can end only in a fault. The
// bound of 1020 bytes leaves out the receiver's 4, so the whole stack may hold 1024.
TEST_F(VmExecute, TheStackNeverPassesItsLargestSize) {
  run_result r = run_once(program("loop:\n push_block.3 block 1 2 3\n jump @loop"));
  EXPECT_TRUE(r.ended);
  EXPECT_TRUE(r.faulted);
  EXPECT_LE(r.stack.size() * 4, 1020u);
  std::string values;
  // 300 words are 1200 bytes, more than the stack can hold. The push is refused as a whole: no
  // part of the block may be left behind.
  for (int i = 0; i < 300; ++i) values += "1 ";
  run_result block = run_once(program("push_block.1 block " + values));
  EXPECT_TRUE(block.faulted);
  EXPECT_TRUE(block.stack.empty());
}

TEST_F(VmExecute, PcRunningOffTheCodeEndsTheThread) {
  // The last function has no return: the thread walks off the end.
  run_result r = run_once("executable t\nobject o size=4\nfunction main() args=4\n push.1 num 1.0\n");
  EXPECT_TRUE(r.ended);
  EXPECT_TRUE(r.faulted);
  // The push before the end of the code still counts; the fault comes when the next instruction
  // would be fetched.
  EXPECT_EQ(r.stack, std::vector<uint32_t>{num(1.0f)});
}

TEST_F(VmExecute, AJumpOutOfTheCodeEndsTheThread) {
  // Jumps out of the block and by an odd byte count.
  for (int16_t by : {-400, 2000, 1}) {
    // The jump is patched in the loaded code itself, so each distance gets an image of its own.
    vm_test_image image;
    std::string error;
    ASSERT_TRUE(image.load(program("push.1 num 1.0\n jump short 0"), &error)) << error;
    // The link refuses such jumps; patch one in as damage after loading would.
    script_function* main = image.function("o", "main()");
    // Code is made of 16-bit words. push.1 num 1.0 takes three of them, one for the instruction
    // and two for the float, so the jump starts at word 3 and its distance is the word after it.
    uint16_t* jump = const_cast<uint16_t*>(main->code_address()) + 3;
    jump[1] = static_cast<uint16_t>(by);
    vm_test_thread t(image.make_instance("o"), main);
    debug_capture capture;
    EXPECT_TRUE(vm_execute(&t.thread)) << by;
    EXPECT_TRUE(vm_thread_faulted(&t.thread)) << by;
    EXPECT_NE(debug_capture::text().find("script fault: "), std::string::npos);
  }
}

// These threads start with an empty stack, without a receiver, so the add in bad() has nothing to
// pop. good() is started first and is waiting in its yield when bad() faults, so its second run
// shows that its place and its 1.0 survived.
TEST_F(VmExecute, AFaultEndsOnlyItsThread) {
  vm_test_image image;
  std::string error;
  ASSERT_TRUE(image.load("executable t\nobject o size=4\n"
                         "function bad() args=0\n add\n return\n"
                         "function good() args=0\n push.1 num 1.0\n yield\n push.1 num 2.0\n return\n",
                         &error))
      << error;
  script_instance* instance = image.make_instance("o");
  vm_test_thread good(instance, image.function("o", "good()"));
  vm_test_thread bad(instance, image.function("o", "bad()"));
  debug_capture capture;
  EXPECT_FALSE(vm_execute(&good.thread));
  EXPECT_TRUE(vm_execute(&bad.thread));
  EXPECT_TRUE(vm_thread_faulted(&bad.thread));
  EXPECT_FALSE(vm_thread_faulted(&good.thread));
  EXPECT_TRUE(vm_execute(&good.thread));
  EXPECT_EQ(good.words(), (std::vector<uint32_t>{num(1.0f), num(2.0f)}));
  // A faulted thread stays ended.
  EXPECT_TRUE(vm_execute(&bad.thread));
}

// Results replace arguments in place. fib(num) returns its argument unchanged below 2.0; otherwise
// it holds n and fib(n-1), so local -8 is n again, and the sum is stored over n. get() swaps its
// receiver for the member in the same way. with_this(num) returns nothing: its adjustment of -8
// drops both the receiver and the argument. g's fib(num) has args=4, the num alone, with no
// receiver below it.
const char* const fib_source = R"(
executable t
object g global
function fib(num) args=4
  push.1 local -4
  less_than_num num 2.0
  jump_if_false @rec
  adjust_and_return short 0
rec:
  push.1 local -4
  push.1 num 1.0
  subtract
  call func g fib(num)
  push.1 local -8
  push.1 num 2.0
  subtract
  call func g fib(num)
  add
  pop_store.1 local -8
  adjust_and_return short 0
object o size=8
function main() args=0
  push.1 num 15.0
  call func g fib(num)
  return
function get() args=4
  push.1 local -4
  push.1 member 4
  pop_store.1 local -8
  adjust_and_return short 0
function with_this(num) args=8
  push.1 local -4
  push.1 local -12
  pop_store.1 member 4
  adjust_and_return short -8
)";

TEST_F(VmExecute, CallsNestAndReturn) {
  vm_test_image image;
  std::string error;
  ASSERT_TRUE(image.load(fib_source, &error)) << error;
  script_instance* instance = image.make_instance("o");
  vm_test_thread t(instance, image.function("o", "main()"));
  EXPECT_TRUE(vm_execute(&t.thread));
  EXPECT_FALSE(vm_thread_faulted(&t.thread));
  EXPECT_EQ(t.words(), std::vector<uint32_t>{num(610.0f)});
  // The outermost return leaves the thread with neither a frame nor a program counter.
  EXPECT_EQ(t.thread.frames, nullptr);
  EXPECT_EQ(t.thread.pc, nullptr);
  // Frames go back for reuse: a second run takes no more of the pool.
  const uint32_t in_use = vm_thread_flow_stack_element_pool.in_use();
  vm_test_thread again(instance, image.function("o", "main()"));
  EXPECT_TRUE(vm_execute(&again.thread));
  EXPECT_EQ(vm_thread_flow_stack_element_pool.in_use(), in_use);
}

// down() takes no arguments and pushes nothing, so the value stack does not grow. It is the supply
// of call frames that has to stop the recursion.
TEST_F(VmExecute, ARecursionWithoutEndFaultsInsteadOfTakingEveryFrame) {
  vm_test_image image;
  std::string error;
  ASSERT_TRUE(image.load("executable t\nobject g global\nfunction down() args=0\n  call func g down()\n  return\n",
                         &error))
      << error;
  vm_test_thread t(image.make_instance("g"), image.function("g", "down()"));
  debug_capture capture;
  EXPECT_TRUE(vm_execute(&t.thread));
  EXPECT_TRUE(vm_thread_faulted(&t.thread));
  EXPECT_NE(debug_capture::text().find("no call frame"), std::string::npos);
}

TEST_F(VmExecute, ACallOfAnInstanceFunctionTakesItsThis) {
  vm_test_image image;
  std::string error;
  // o is the last object in the source, so the appended caller() becomes one of its functions.
  ASSERT_TRUE(image.load(std::string(fib_source) +
                             "function caller() args=0\n"
                             "  push.1 local -4\n  push.1 num 9.0\n  call func o with_this(num)\n"
                             "  push.1 local -4\n  call func o get()\n  return\n",
                         &error))
      << error;
  script_instance* a = image.make_instance("o");
  script_instance* b = image.make_instance("o");
  // The thread runs on a, and the word pushed next is b. caller() reads b with local -4 though it
  // declares no arguments, since a local is just an offset from the top. It pushes b and 9.0 for
  // with_this(num), which drops both, then b again for get(), which turns it into 9.0. That leaves
  // the first b and the 9.0.
  vm_test_thread t(a, image.function("o", "caller()"));
  script_stack_push_word(&t.thread.stack, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(b)));
  EXPECT_TRUE(vm_execute(&t.thread));
  EXPECT_FALSE(vm_thread_faulted(&t.thread));
  // with_this wrote into b (its receiver), not into the running instance.
  EXPECT_EQ(t.words(), (std::vector<uint32_t>{static_cast<uint32_t>(reinterpret_cast<uintptr_t>(b)), num(9.0f)}));
  float in_b, in_a;
  std::memcpy(&in_b, b->variables.data + 4, 4);
  std::memcpy(&in_a, a->variables.data + 4, 4);
  EXPECT_EQ(in_b, 9.0f);
  EXPECT_EQ(in_a, 0.0f);
  // Each call runs with b as its receiver, and the thread has to be back on a after the last
  // return.
  EXPECT_EQ(t.thread.this_instance, a);
}

// A native that waits: false on its first `waits` calls, then true with its
// argument doubled; records the resumed flag of each call and keeps a counter
// in the slot above its argument.
class waiting_native : public script_library_function {
 public:
  explicit waiting_native(int waits) : script_library_function(nullptr), waits_(waits) {}
  // The argument is the top word on entry. The body takes it off, keeps a counter in the slot
  // above it, and either answers true with a result in the argument's place or answers false to be
  // called again. The depth on entry is recorded to show that each repeat starts from the same
  // stack.
  bool body(script_stack* stack) override {
    vm_thread* thread = stack->owner;
    resumed.push_back(thread->resumed);
    tops.push_back(script_stack_depth(stack));
    script_stack_drop(stack, 4);
    // Dropping a word only lowers the top, so the argument can still be read there. It is copied
    // before the reserve below, which may move the stack.
    const float argument = script_slot_read<float>(stack->top);
    if (!script_stack_reserve(stack, 8)) return true;
    // On a new call the slot above the argument holds whatever was there before, so it is read
    // only when the thread is resumed. With two waits the counter reads 0, 1 and 2, and the third
    // call finishes.
    uint32_t counter = thread->resumed ? script_slot_read<uint32_t>(stack->top + 4) : 0;
    kept.push_back(counter);
    script_slot_write<uint32_t>(stack->top + 4, counter + 1);
    if (static_cast<int>(counter) < waits_) {
      // Raises the top over the argument and the counter, so that the pushes below do not
      // overwrite them. The next call finds both where this one left them, although the depth is
      // set back to what it was on entry.
      script_stack_adjust(stack, 8);
      // Grow the stack meanwhile: the interpreter restores the depth, not the address.
      for (int i = 0; i < 100; ++i) script_stack_push_word(stack, 0xEEEEEEEE);
      return false;
    }
    script_stack_push_num(stack, argument * 2.0f);
    return true;
  }
  std::vector<uint32_t> resumed, tops, kept;

 private:
  int waits_;
};

TEST_F(VmExecute, ANativeThatWaitsRunsAgainWithItsArgumentsAndState) {
  waiting_native twice(2);
  waiting_native at_once(0);
  vm_test_image image;
  // The key holds the first number of the native line in its upper 16 bits and the second in its
  // lower 16, so twice, declared as 5 1, is 5 << 16 | 1.
  image.natives[5 << 16 | 1] = &twice;
  image.natives[5 << 16 | 2] = &at_once;
  std::string error;
  ASSERT_TRUE(image.load(program("push.1 num 1.0\n push.1 num 21.0\n call_native native twice\n"
                                 "push.1 num 3.0\n call_native native at_once",
                                 "native twice 5 1\nnative at_once 5 2\n"),
                         &error))
      << error;
  script_instance* instance = image.make_instance("o");
  // A small first capacity of 128 bytes, so that the 400 bytes pushed during a wait force the
  // stack to grow.
  vm_test_thread t(instance, image.function("o", "main()"), 128);
  EXPECT_FALSE(vm_execute(&t.thread));
  EXPECT_FALSE(vm_execute(&t.thread));
  EXPECT_TRUE(vm_execute(&t.thread));
  EXPECT_FALSE(vm_thread_faulted(&t.thread));
  EXPECT_EQ(twice.resumed, (std::vector<uint32_t>{0, 1, 1}));
  // 8 bytes on each entry: the 1.0 and the 21.0. The words pushed while waiting are gone again by
  // the next call.
  EXPECT_EQ(twice.tops, (std::vector<uint32_t>{8, 8, 8}));
  EXPECT_EQ(twice.kept, (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_EQ(at_once.resumed, std::vector<uint32_t>{0});
  EXPECT_EQ(t.thread.resumed, 0u);
  // The 1.0 below the arguments is untouched, 21.0 became 42.0 and 3.0 became 6.0. Each result
  // took its argument's slot.
  EXPECT_EQ(t.words(), (std::vector<uint32_t>{num(1.0f), num(42.0f), num(6.0f)}));
  EXPECT_GT(t.thread.stack.capacity, 128);
}

// vm_execute answers false at the yield and the 2.0 is not pushed in that run. The second run of
// good() in AFaultEndsOnlyItsThread shows the continuation.
TEST_F(VmExecute, YieldGoesOnAfterItself) {
  run_result r = run_once(program("push.1 num 1.0\n yield\n push.1 num 2.0"));
  EXPECT_FALSE(r.ended);
  EXPECT_EQ(r.stack, std::vector<uint32_t>{num(1.0f)});
}

TEST_F(VmExecute, ARunStartsWithTheAddressModeCleared) {
  vm_test_image image;
  std::string error;
  ASSERT_TRUE(image.load(program("push.1 num 7.0\n push.1 num 8.0\n push.1 local -8"), &error)) << error;
  script_instance* instance = image.make_instance("o");
  vm_test_thread t(instance, image.function("o", "main()"));
  // Puts in a mode that an instruction would otherwise have set for the one after it. The run must
  // discard it, so that push.1 local -8 pushes the value 7.0 as usual.
  t.thread.address_mode = vm_mode_reference;
  EXPECT_TRUE(vm_execute(&t.thread));
  EXPECT_EQ(t.words(), (std::vector<uint32_t>{num(7.0f), num(8.0f), num(7.0f)}));
}

// o has 32 bytes of members, so offset 28 is its last word and 32 the first one past them. The
// store and the read at 28 must work; the store at 32 must fault. The stack keeps the 5.0 alone
// because the refused store still popped its 1.0.
TEST_F(VmExecute, GlobalObjectMembersAreBoundsChecked) {
  vm_test_image image;
  std::string error;
  ASSERT_TRUE(image.load(program("push.1 num 5.0\n pop_store.1 objvar o 28\n push.1 objvar o 28\n"
                                 " push.1 num 1.0\n pop_store.1 objvar o 32"),
                         &error))
      << error;
  script_instance* instance = image.make_instance("o", true);
  vm_test_thread t(instance, image.function("o", "main()"));
  debug_capture capture;
  EXPECT_TRUE(vm_execute(&t.thread));
  EXPECT_TRUE(vm_thread_faulted(&t.thread));
  EXPECT_EQ(t.words(), (std::vector<uint32_t>{num(5.0f)}));
  float member;
  std::memcpy(&member, instance->variables.data + 28, 4);
  EXPECT_EQ(member, 5.0f);
}

}  // namespace
