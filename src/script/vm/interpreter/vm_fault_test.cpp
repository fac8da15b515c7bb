// Byte code that uses a stray word where the machine needs a live object of a
// kind, loaded through the real loader and linker and run by the real
// runner: each is a fault of its own script thread, reported with the
// executable, the function and the code offset of the instruction, and the
// machine goes on running everything else.

#include "script/vm/interpreter/vm_fault.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/strings/string_hash.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/scripts/script_machine.h"
#include "script/executable/script_executable_format.h"
#include "script/vm/interpreter/vm_thread.h"

namespace {

// f() holds the row's code; bad() and stray() are reached by calls; m() is a
// method a call_method names; healthy() is the work that must go on
// afterwards. The stray word lies in the lowest 64 KiB, which no process may
// map: a word higher up can land in a large test program's own image.
std::string source_with(const std::string& f_code) {
  return "executable probe\n"
         "object o size=8\n"
         "function f() args=4\n" +
         f_code +
         "  return\n"
         "function bad() args=0\n"
         "  push.1 word 0x0000BAD0\n"
         "  push.1 member 0\n"
         "  return\n"
         "function m() args=4\n"
         "  return\n"
         "function stray() args=4\n"
         "  push.1 local 40\n"
         "  return\n"
         "function healthy() args=4\n"
         "  push.1 num 7.0\n"
         "  return\n";
}

uint32_t offset_of(script_executable* exe, script_object* object, const char* signature) {
  script_function* f = script_machine::function(object, signature);
  return f != nullptr ? static_cast<uint32_t>(f->code_address() - exe->code) * 2 : 0xFFFFFFFFu;
}

TEST(vm_fault, a_stray_word_used_as_a_reference_faults_its_thread_with_its_place) {
  struct row {
    const char* what;
    const char* code;
    const char* faulting;     // the function the fault is in
    uint32_t offset;          // of the faulting instruction from that function's start
  } rows[] = {
      {"a member read", "  push.1 word 0x0000BAD0\n  push.1 member 0\n", "f()", 6},
      {"a member write", "  push.1 num 1.0\n  push.1 word 0x0000BAD0\n  pop_store.1 member 0\n", "f()", 12},
      {"a member kept", "  push.1 num 1.0\n  push.1 word 0x0000BAD0\n  store_keep.1 member 0\n", "f()", 12},
      {"a member of a local", "  push.1 word 0x0000BAD0\n  push_member_of_local.1 local_member -4 0\n", "f()", 6},
      {"a member stored through a local",
       "  push.1 word 0x0000BAD0\n  push.1 num 1.0\n  store_member_of_local.1 local_member -8 0\n", "f()", 12},
      {"texts compared", "  push.1 word 0x0000BAD0\n  push.1 word 0x0000BAD0\n  str_equal\n", "f()", 12},
      {"a text compared with a literal", "  push.1 word 0x0000BAD0\n  str_not_equal str \"abc\"\n", "f()", 6},
      {"a literal compared with a text", "  push.1 str \"abc\"\n  push.1 word 0x0000BAD0\n  str_equal\n", "f()", 12},
      {"texts joined", "  push.1 str \"abc\"\n  push.1 word 0x0000BAD0\n  concat\n", "f()", 12},
      {"a method's receiver", "  push.1 word 0x0000BAD0\n  call_method func o m()\n", "f()", 6},
      {"an array element read", "  push.1 word 0x0000BAD0\n  array_element_imm num 0.0\n  push.1 local -4\n", "f()", 12},
      {"an array element written",
       "  push.1 word 0x0000BAD0\n  push.1 num 1.0\n  array_element_imm num 0.0\n  pop_store.1 local -8\n", "f()", 18},
      {"a member in a called function", "  call func o bad()\n", "bad()", 6},
      {"a local outside the stack", "  push.1 local 40\n", "f()", 0},
      // The callee's "this" is the stray word: the report must not follow it.
      {"a fault in a call on a stray receiver", "  push.1 word 0x0000BAD0\n  call func o stray()\n", "stray()", 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    script_machine m;
    m.load_master_vars();
    std::string error;
    script_executable* exe = m.load_source(source_with(r.code), &error);
    ASSERT_NE(exe, nullptr) << error;
    script_object* o = m.object("o");
    script_instance* victim = m.instance("o", "victim");
    script_instance* bystander = m.instance("o", "bystander");
    ASSERT_NE(victim, nullptr);
    vm_thread* t = m.start(victim, "f()");
    ASSERT_NE(t, nullptr);
    const uint32_t faulting_id = t->id;

    debug_capture capture;
    EXPECT_TRUE(script_machine::run_one(victim, t)) << "the faulted thread ends";
    char where[160];
    std::snprintf(where, sizeof where, "(executable 'probe', function 0x%08x of object 0x%08x, offset 0x%x)",
                  compute_string_hash(r.faulting), o->name_hash, offset_of(exe, o, r.faulting) + r.offset);
    EXPECT_TRUE(capture.contains("script fault: ")) << capture.text();
    EXPECT_TRUE(capture.contains(where)) << capture.text() << "\nwanted " << where;
    EXPECT_FALSE(vm_thread_is_alive(victim, faulting_id));

    // Everything else goes on: the faulting instance and another one run.
    for (script_instance* i : {victim, bystander}) {
      vm_thread* next = m.start(i, "healthy()");
      ASSERT_NE(next, nullptr);
      EXPECT_EQ(script_machine::run_for_result(i, next), std::vector<uint32_t>{script_machine::num_word(7.0f)});
    }
  }
}

// A jump whose kind carries no operand words would jump by whatever the
// instruction before it left as the operand: here 16 bytes back into the
// block's raw words, where a native call's header and an address from the
// file lie. The load refuses it; nothing of it runs.
TEST(vm_fault, an_operand_less_jump_is_refused_at_load) {
  script_machine m;
  m.load_master_vars();
  debug_capture capture;
  std::string error;
  EXPECT_EQ(m.load_source(source_with("  push_block block 0x06240BAD 0x00000000\n"
                                      "  push.1 word 0xFFF0\n"
                                      "  jump\n"),
                          &error),
            nullptr);
  EXPECT_TRUE(capture.contains("a jump without an offset operand")) << capture.text();
}

// An instance of no bytes has no data: any member of it is outside its
// variables, a fault rather than an address made from nothing.
TEST(vm_fault, a_member_of_an_instance_without_members_faults) {
  script_machine m;
  m.load_master_vars();
  std::string error;
  script_executable* exe = m.load_source("executable probe\nobject e size=0\nfunction f() args=4\n"
                                         "  push.1 local -4\n  push.1 member -4\n  return\n",
                                         &error);
  ASSERT_NE(exe, nullptr) << error;
  script_instance* i = m.instance("e");
  vm_thread* t = m.start(i, "f()");
  ASSERT_NE(t, nullptr);
  debug_capture capture;
  EXPECT_TRUE(script_machine::run_one(i, t));
  EXPECT_TRUE(capture.contains("outside its variables (executable 'probe'")) << capture.text();
}

// A fault with no thread (a stack made without an owner) is still reported.
TEST(vm_fault, a_fault_without_a_thread_is_reported_alone) {
  debug_capture capture;
  vm_fault(nullptr, "a test of %d", 3);
  EXPECT_TRUE(capture.contains("script fault: a test of 3\n"));
}

}  // namespace
