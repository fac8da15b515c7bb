/*
 * Runs each thread handler directly on a hand-built running thread and checks the step it answers,
 * the threads left on each instance, the caller's stack and the captured fault text. The fixture
 * shares one executable, one object and a `home` instance, so functions and instances agree on
 * their executable unless a test changes that. A test creates threads, pushes the words the
 * handler pops, sets kind and operand through `decode`, then calls the handler. The handlers leave
 * the running thread alive even when they answer `ended`, so a test can go on inspecting or
 * reusing it until it destroys it or teardown does.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "fixtures/support/debug_capture.h"
#include "script/executable/script_executable_format.h"
#include "script/executable/script_instruction.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/interpreter/script_stack.h"
#include "script/vm/interpreter/vm_fault.h"
#include "script/vm/interpreter/vm_ops.h"
#include "script/vm/instances/vm_pools.h"
#include "script/vm/interpreter/vm_thread.h"

// The thread instructions on records built by hand: each test sets up the
// decoded instruction on a running thread and calls its handler. Ids looked
// up across executables and starts bound by signature run end to end in
// vm_thread_machine_test.cpp.

namespace {

// Gives every made function a real code address; the tests call handlers directly and never step
// through these words.
const uint16_t return_code[] = {script_encode_header(29, 0, 0), 0};

// Keeps the low 32 bits of the address. The handlers widen such a word back into a pointer, so the
// round trip holds only where addresses fit in 32 bits.
uint32_t word_of(const void* pointer) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer)); }

class vm_ops_threads_test : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pools must be ready before `make_instance` takes an element for `home`.
    vm_pools_setup();
    // Functions reach the executable through their owner and instances through their object. Both
    // are this object, so `start_thread_on` sees one executable, skips the lookup by signature and
    // keeps the starter as caller.
    object.executable = &executable;
    home = make_instance();
  }
  void TearDown() override {
    // Threads go before their instance, because each one is linked into the instance's list. The
    // head is read afresh on every pass, since destroying a thread unlinks it.
    for (script_instance* instance : instances) {
      while (instance->threads.first != nullptr) vm_thread_destroy(instance, instance->threads.first);
      script_instance_pool.give_back(instance);
    }
  }

  // Instances are elements of their pool, as the instructions check.
  script_instance* make_instance() {
    // The element comes from the pool because handlers reject a reference the pool does not
    // contain. Assigning a fresh value then clears whatever an earlier use left in it.
    auto* instance = static_cast<script_instance*>(script_instance_pool.take());
    *instance = script_instance{};
    instance->object = &object;
    instances.push_back(instance);
    return instance;
  }
  script_function* make_function(uint32_t kill_key = 0, uint16_t argument_bytes = 0) {
    // Each function is allocated on its own, so its address stays valid while the vector grows;
    // threads and operands hold raw pointers to it.
    functions.push_back(std::make_unique<script_function>());
    script_function* function = functions.back().get();
    // Kills match on this key and not on the record alone: two functions with the same nonzero key
    // lose their threads together.
    function->kill_key = kill_key;
    function->argument_bytes = argument_bytes;
    function->owner = &object;
    function->code = word_of(return_code);
    return function;
  }
  // The running thread, decoding `kind` with `function` as its operand.
  static void decode(vm_thread* thread, uint32_t kind, const script_function* function = nullptr) {
    thread->kind = kind;
    // With no function given the operand becomes 0, which suits the kinds that take no function.
    thread->operand = word_of(function);
  }
  // Returns the threads in list order. New threads are linked at the end, so expected lists are
  // written in order of creation.
  static std::vector<vm_thread*> threads_of(const script_instance* instance) {
    std::vector<vm_thread*> out;
    for (vm_thread* t = instance->threads.first; t != nullptr; t = t->next) out.push_back(t);
    return out;
  }

  script_executable executable{};
  script_object object{};
  std::vector<script_instance*> instances;
  std::vector<std::unique_ptr<script_function>> functions;
  script_instance* home = nullptr;
};

TEST_F(vm_ops_threads_test, start_thread_replaces_the_arguments_by_the_new_threads_id) {
  script_function* body = make_function(0, 0);
  script_function* started_on = make_function(0, 8);  // the receiver and one num
  vm_thread* running = vm_thread_create(home, body);
  running->inherited_float = 2.5f;
  // A marker below the arguments, to show that only the function's 8 argument bytes are dropped.
  script_stack_push_word(&running->stack, 0xCAFE);
  const uint32_t arguments[2] = {word_of(home), 0x40490fdbu};
  script_stack_push(&running->stack, arguments, sizeof arguments);
  decode(running, script_kind_function, started_on);

  EXPECT_EQ(vm_op_start_thread(running), vm_step::next);
  ASSERT_EQ(home->threads.count, 2);
  vm_thread* started = home->threads.last;
  EXPECT_EQ(started->function, started_on);
  EXPECT_EQ(started->caller, running);
  EXPECT_EQ(started->inherited_float, 2.5f);
  // The new stack holds the same two words in the same order, starting at its base.
  ASSERT_EQ(script_stack_depth(&started->stack), 8u);
  EXPECT_EQ(std::memcmp(started->stack.base, arguments, 8), 0);

  // The caller held 12 bytes: the marker and two arguments. Dropping 8 leaves 4, and pushing the
  // id makes 8.
  ASSERT_EQ(script_stack_depth(&running->stack), 8u);
  EXPECT_EQ(script_stack_pop_word(&running->stack), started->id);
  EXPECT_EQ(script_stack_pop_word(&running->stack), 0xCAFEu);
}

// The stack holds 4 bytes and the function wants 12. The check comes before anything is copied or
// dropped, so the word pushed here is still there afterwards.
TEST_F(vm_ops_threads_test, start_thread_with_more_argument_bytes_than_the_stack_holds_faults_and_starts_nothing) {
  vm_thread* running = vm_thread_create(home, make_function());
  script_stack_push_word(&running->stack, 1);
  decode(running, script_kind_function, make_function(0, 12));
  debug_capture capture;
  EXPECT_EQ(vm_op_start_thread(running), vm_step::ended);
  EXPECT_TRUE(vm_thread_faulted(running));
  EXPECT_TRUE(capture.contains("script fault"));
  EXPECT_EQ(home->threads.count, 1) << "nothing started";
  EXPECT_EQ(script_stack_depth(&running->stack), 4u);
}

// Only a function operand is a linked function: the word of any other kind
// (an immediate, an index the link left alone) is never read as one.
TEST_F(vm_ops_threads_test, a_start_of_another_operand_kind_faults_and_starts_nothing) {
  script_function* target = make_function(0, 0);
  // These three handlers take their operand through `vm_operand_function`, without asking for a
  // callback, so even a callback kind is refused.
  for (auto op : {vm_op_start_thread, vm_op_start_thread_on, vm_op_kill_function_threads_of}) {
    for (uint32_t kind : {script_kind_word, script_kind_object, script_kind_callback_global}) {
      // A new thread for each case, because the fault stays on the thread and would make the next
      // case pass for the wrong reason.
      vm_thread* running = vm_thread_create(home, make_function());
      script_stack_push_word(&running->stack, word_of(home));
      decode(running, kind, target);
      debug_capture capture;
      EXPECT_EQ(op(running), vm_step::ended) << kind;
      EXPECT_TRUE(vm_thread_faulted(running)) << kind;
      EXPECT_TRUE(capture.contains("names no function")) << kind;
      EXPECT_EQ(home->threads.count, 1) << "nothing started, kind " << kind;
      vm_thread_destroy(home, running);
    }
  }
}

// The instance lies on top and is popped first; the 4 argument bytes are taken from what remains.
// The stack goes from 8 bytes to 4, then to 0 when the argument is dropped, and back to 4 with the
// id.
TEST_F(vm_ops_threads_test, start_thread_on_starts_on_the_popped_instance) {
  script_instance* target = make_instance();
  script_function* started_on = make_function(0, 4);
  vm_thread* running = vm_thread_create(home, make_function());
  script_stack_push_word(&running->stack, word_of(target));  // the argument: the receiver
  script_stack_push_word(&running->stack, word_of(target));  // the instance to start on
  decode(running, script_kind_function, started_on);

  EXPECT_EQ(vm_op_start_thread_on(running), vm_step::next);
  ASSERT_EQ(target->threads.count, 1);
  vm_thread* started = target->threads.first;
  EXPECT_EQ(started->caller, running) << "same executable: the starter is its caller";
  EXPECT_EQ(script_stack_depth(&running->stack), 4u);
  EXPECT_EQ(script_stack_pop_word(&running->stack), started->id);
}

// Popping a zero word is no fault in itself, so it is the null check after the pop that ends the
// thread.
TEST_F(vm_ops_threads_test, start_thread_on_a_null_instance_faults) {
  vm_thread* running = vm_thread_create(home, make_function());
  script_stack_push_word(&running->stack, 0);
  decode(running, script_kind_function, make_function());
  debug_capture capture;
  EXPECT_EQ(vm_op_start_thread_on(running), vm_step::ended);
  EXPECT_TRUE(vm_thread_faulted(running));
  EXPECT_EQ(home->threads.count, 1);
}

TEST_F(vm_ops_threads_test, a_popped_reference_that_is_no_instance_faults) {
  uint32_t stray[32] = {};
  struct stray_case {
    vm_step (*op)(vm_thread*);
    // Set for the handler that starts a thread: it gets a word for its 4 argument bytes as well,
    // leaving the reference as the only thing wrong.
    bool pushes_arguments;
  };
  const stray_case cases[] = {
      {vm_op_start_thread_on, true},
      {vm_op_kill_function_threads_of, false},
      {vm_op_kill_function_threads_tree_of, false},
  };
  for (const stray_case& c : cases) {
    vm_thread* running = vm_thread_create(home, make_function());
    if (c.pushes_arguments) script_stack_push_word(&running->stack, word_of(stray));
    script_stack_push_word(&running->stack, word_of(stray));
    decode(running, script_kind_function, make_function(0, 4));
    debug_capture capture;
    EXPECT_EQ(c.op(running), vm_step::ended);
    EXPECT_TRUE(capture.contains("no script instance"));
    EXPECT_EQ(stray[6], 0u) << "nothing was linked into the stray words";
    vm_thread_destroy(home, running);
  }
  EXPECT_EQ(home->threads.count, 0);
}

TEST_F(vm_ops_threads_test, kill_threads_ends_or_kills_by_kind) {
  // `target` and `twin` are separate records with the same key, 4; `other` has key 5 and must
  // survive both kills.
  script_function* target = make_function(4);
  script_function* twin = make_function(4);
  script_function* other = make_function(5);

  vm_thread* running = vm_thread_create(home, target);
  decode(running, script_kind_none);
  EXPECT_EQ(vm_op_kill_threads(running), vm_step::ended) << "kind 0: the running thread ends";

  vm_thread* twin_thread = vm_thread_create(home, twin);
  vm_thread* bystander = vm_thread_create(home, other);
  decode(running, script_kind_function, target);
  EXPECT_EQ(vm_op_kill_threads(running), vm_step::ended) << "it runs the function itself";
  // The twin's thread is gone through the shared key, while the running thread was spared although
  // it matches. `twin_thread` now dangles until it is assigned again below.
  EXPECT_EQ(threads_of(home), (std::vector<vm_thread*>{running, bystander}));
  (void)twin_thread;

  vm_thread* target_thread = vm_thread_create(home, target);
  decode(twin_thread = vm_thread_create(home, twin), script_kind_function, target);
  // The answer depends on comparing function records, not keys: this thread runs `twin` and the
  // operand is `target`, so it goes on. `running` is an ordinary match this time and is destroyed
  // with `target_thread`.
  EXPECT_EQ(vm_op_kill_threads(twin_thread), vm_step::next) << "the same kill key in another record goes on";
  EXPECT_EQ(threads_of(home), (std::vector<vm_thread*>{bystander, twin_thread}));
  (void)target_thread;

  decode(bystander, script_kind_thread);
  script_stack_push_word(&bystander->stack, bystander->id);
  EXPECT_EQ(vm_op_kill_threads(bystander), vm_step::ended) << "kind 27 with its own id";
  EXPECT_EQ(script_stack_depth(&bystander->stack), 0u);
  EXPECT_EQ(home->threads.count, 2) << "the running thread is left to its runner";
}

TEST_F(vm_ops_threads_test, kill_function_threads_of_kills_on_the_popped_instance_or_the_globals) {
  script_instance* other = make_instance();
  script_function* target = make_function(9);
  vm_thread* running = vm_thread_create(home, target);
  vm_thread* there = vm_thread_create(other, target);
  vm_thread* here = vm_thread_create(home, target);

  script_stack_push_word(&running->stack, word_of(other));
  decode(running, script_kind_function, target);
  // The running thread runs `target` too, but it ends only if the popped instance is also its own.
  EXPECT_EQ(vm_op_kill_function_threads_of(running), vm_step::next) << "another instance: it goes on";
  EXPECT_TRUE(threads_of(other).empty());
  EXPECT_EQ(home->threads.count, 2);
  (void)there;

  // A null instance names the "__global" instance of the running executable.
  executable.globals_object = word_of(&object);
  // The null path goes from the running instance to its executable, then to the globals object and
  // its global instance. With `home` there, the kill lands on the running thread's own instance.
  object.global_instance = home;
  script_stack_push_word(&running->stack, 0);
  EXPECT_EQ(vm_op_kill_function_threads_of(running), vm_step::ended) << "its own instance and function";
  EXPECT_EQ(threads_of(home), (std::vector<vm_thread*>{running}));
  (void)here;
  object.global_instance = nullptr;
  executable.globals_object = 0;
}

TEST_F(vm_ops_threads_test, kill_threads_tree_by_kind) {
  script_function* target = make_function(3);
  script_function* other = make_function(4);

  // Kind 8 on a function the running thread runs, started by nobody: the
  // others go and it goes on.
  vm_thread* running = vm_thread_create(home, target);
  vm_thread* matching = vm_thread_create(home, target);
  vm_thread* its_child = vm_thread_create(home, other);
  vm_thread* bystander = vm_thread_create(home, other);
  // The child runs a function with another key, so only its caller link can bring it down.
  // `bystander` runs that same function without a caller and stays.
  vm_thread_set_caller(its_child, matching);
  decode(running, script_kind_function, target);
  EXPECT_EQ(vm_op_kill_threads_tree(running), vm_step::next);
  EXPECT_EQ(threads_of(home), (std::vector<vm_thread*>{running, bystander}));

  // When it descends from a killed thread, it ends.
  vm_thread* parent = vm_thread_create(home, target);
  // The operand is still `target`. Killing `parent` now reaches the running thread through its
  // caller; it is spared, but the kill reports the descent and the handler answers `ended`.
  vm_thread_set_caller(running, parent);
  EXPECT_EQ(vm_op_kill_threads_tree(running), vm_step::ended);
  EXPECT_EQ(threads_of(home), (std::vector<vm_thread*>{running, bystander}));

  // Kind 0: every other thread, and it ends.
  decode(running, script_kind_none);
  // A null function matches every thread on the instance, so `bystander` goes too.
  EXPECT_EQ(vm_op_kill_threads_tree(running), vm_step::ended);
  EXPECT_EQ(threads_of(home), (std::vector<vm_thread*>{running}));

  // Kind 27 with its own id: the same.
  vm_thread_create(home, other);
  decode(running, script_kind_thread);
  script_stack_push_word(&running->stack, running->id);
  EXPECT_EQ(vm_op_kill_threads_tree(running), vm_step::ended);
  EXPECT_EQ(threads_of(home), (std::vector<vm_thread*>{running}));
}

TEST_F(vm_ops_threads_test, kill_function_threads_tree_of_ends_the_runner_of_the_function_or_a_descendant) {
  script_instance* other = make_instance();
  script_function* target = make_function(6);
  script_function* other_function = make_function(7);

  vm_thread* running = vm_thread_create(home, other_function);
  vm_thread* far = vm_thread_create(other, target);
  vm_thread* far_child = vm_thread_create(other, other_function);
  vm_thread_set_caller(far_child, far);
  script_stack_push_word(&running->stack, word_of(other));
  decode(running, script_kind_function, target);
  // The running thread neither descends from `far` nor runs `target`, so it goes on; `far_child`
  // falls with its caller.
  EXPECT_EQ(vm_op_kill_function_threads_tree_of(running), vm_step::next);
  EXPECT_TRUE(threads_of(other).empty());

  vm_thread* near = vm_thread_create(home, target);
  // The running thread runs `other_function`, so descent from `near` is the only thing that can
  // end it here.
  vm_thread_set_caller(running, near);
  script_stack_push_word(&running->stack, word_of(home));
  EXPECT_EQ(vm_op_kill_function_threads_tree_of(running), vm_step::ended) << "a descendant of a killed thread";
  EXPECT_EQ(threads_of(home), (std::vector<vm_thread*>{running}));

  script_stack_push_word(&running->stack, 0);
  // Null does not stand for the globals here, unlike in `kill_function_threads_of`. The word is
  // popped before the null test, so the stack still ends up empty.
  EXPECT_EQ(vm_op_kill_function_threads_tree_of(running), vm_step::next) << "a null instance names nothing";
  EXPECT_EQ(script_stack_depth(&running->stack), 0u);
}

TEST_F(vm_ops_threads_test, push_is_alive_of_null_or_a_stray_address_is_false) {
  vm_thread* running = vm_thread_create(home, make_function());
  uint32_t stray[4] = {1, 0, 0, 0};  // bit 0 set, but no pool element
  for (uint32_t word : {0u, word_of(stray)}) {
    script_stack_push_word(&running->stack, word);
    // A stray address is answered with 0 and no fault, unlike in the handlers that start or kill
    // on an instance. One word is popped and one pushed, so the depth stays 4.
    EXPECT_EQ(vm_op_push_is_alive(running), vm_step::next);
    ASSERT_EQ(script_stack_depth(&running->stack), 4u);
    EXPECT_EQ(script_stack_pop_num(&running->stack), 0.0f);
  }
}

TEST_F(vm_ops_threads_test, an_instruction_that_pops_from_an_empty_stack_faults_its_thread) {
  vm_thread* running = vm_thread_create(home, make_function());
  // The operand is a valid function, so the fault can only come from popping the missing instance
  // word.
  decode(running, script_kind_function, make_function());
  debug_capture capture;
  EXPECT_EQ(vm_op_kill_function_threads_tree_of(running), vm_step::ended);
  EXPECT_TRUE(vm_thread_faulted(running));
}

}  // namespace
