/*
 * Checks the life of a script thread at the level of its records: creation on an instance, running
 * to a return, kills by thread, tree, function or instance, and the giving back of what it held.
 * The fixture ties the instances and functions it makes to one shared object and executable, so a
 * run finishes a thread at once unless a gate or a fault stops it. Tests set flags, callers,
 * frames and tracked items directly, call a runner or a kill, then compare the instance's thread
 * list. Threads still left are destroyed in TearDown, where the pool count must match the one
 * taken in SetUp.
 */
#include "script/vm/interpreter/vm_thread.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "fixtures/support/debug_capture.h"
#include "script/executable/script_executable_format.h"
#include "script/executable/script_instruction.h"
#include "script/executable/script_opcodes.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/vm/interpreter/vm_fault.h"
#include "script/vm/instances/vm_pools.h"

// Threads on records built by hand: one executable, one object, instances
// and functions made here, and code that only returns. The end-to-end tables
// through assembled scripts are in vm_thread_machine_test.cpp.

namespace {

// A function's whole code: return from the outermost function.
const uint16_t return_code[] = {script_encode_header(29, 0, 0), 0};

// Owns the records the threads point to. TearDown runs before the members are destroyed, so the
// threads go while their instances, functions and object still exist.
class vm_thread_test : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pools have to stand before a thread is created and before the in-use count below is
    // read.
    vm_pools_setup();
    object.executable = &executable;
    // The interpreter runs only code inside its executable's block.
    executable.code = const_cast<uint16_t*>(return_code);
    // The size is in bytes: two 16-bit words make 4.
    executable.code_size = sizeof return_code;
    // The baseline is read here and not taken as zero, so the check in TearDown does not depend on
    // what else holds threads from the pool.
    threads_in_use = vm_thread_pool.in_use();
  }

  void TearDown() override {
    // Destroying a thread unlinks it from the list, so taking the first one again and again
    // empties the list. Keeping a next pointer across the call is not needed.
    for (auto& instance : instances)
      while (instance->threads.first != nullptr) vm_thread_destroy(instance.get(), instance->threads.first);
    EXPECT_EQ(vm_thread_pool.in_use(), threads_in_use) << "every thread went back to its pool";
  }

  // Makes an instance of the shared object with the given flags set before a thread exists, since
  // the flags decide the stack size at creation. The instance does not come from the object's own
  // pool; the fixture frees it.
  script_instance* make_instance(uint32_t flags = 0) {
    instances.push_back(std::make_unique<script_instance>());
    script_instance* instance = instances.back().get();
    *instance = script_instance{};
    instance->flags = flags;
    instance->object = &object;
    return instance;
  }

  // Makes a function whose code is the shared return. Two functions made with the same kill_key
  // are different records but count as the same target for the kills by function.
  script_function* make_function(uint16_t flags = 0, uint32_t kill_key = 0, uint16_t argument_bytes = 0) {
    functions.push_back(std::make_unique<script_function>());
    script_function* function = functions.back().get();
    function->flags = flags;
    function->kill_key = kill_key;
    function->argument_bytes = argument_bytes;
    function->owner = &object;
    // The record holds the code's address as a 32-bit word.
    function->code = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(return_code));
    return function;
  }

  // Takes a snapshot in list order, which is creation order because new threads join at the end.
  // Comparing it with an expected vector checks the survivors and their order at once.
  static std::vector<vm_thread*> threads_of(const script_instance* instance) {
    std::vector<vm_thread*> out;
    for (vm_thread* t = instance->threads.first; t != nullptr; t = t->next) out.push_back(t);
    return out;
  }

  script_executable executable{};
  script_object object{};
  // Held by pointer, so the addresses given to threads stay valid when the vector grows.
  std::vector<std::unique_ptr<script_instance>> instances;
  std::vector<std::unique_ptr<script_function>> functions;
  uint32_t threads_in_use = 0;
};

// The instance's flags are looked at first and the function's count when the instance has none.
// Within either level small wins over large: an instance with large stacks gives a small-stack
// function 512, while both flags on one function give 128.
TEST_F(vm_thread_test, stack_size_follows_the_instance_before_the_function) {
  struct stack_case {
    uint32_t instance_flags;
    uint16_t function_flags;
    int32_t capacity;
  };
  const stack_case cases[] = {
      {0, 0, 284},
      {0, script_function_small_stack, 128},
      {0, script_function_large_stack, 512},
      {0, script_function_small_stack | script_function_large_stack, 128},
      {script_instance_large_stacks, script_function_large_stack, 512},
      {script_instance_large_stacks, script_function_small_stack, 512},
      {script_instance_small_stacks, script_function_large_stack, 128},
      {script_instance_small_stacks | script_instance_large_stacks, 0, 128},
  };
  for (const stack_case& c : cases) {
    script_instance* instance = make_instance(c.instance_flags);
    vm_thread* thread = vm_thread_create(instance, make_function(c.function_flags));
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(thread->stack.capacity, c.capacity) << "instance 0x" << std::hex << c.instance_flags << " function 0x"
                                                  << c.function_flags;
    EXPECT_EQ(thread->stack.owner, thread);
    // Creation without arguments leaves the stack empty; not even the receiver is pushed.
    EXPECT_EQ(script_stack_depth(&thread->stack), 0u);
  }
}

// Two threads of one function share nothing but the function and the instance: each takes its own
// id, and the second joins the list behind the first.
TEST_F(vm_thread_test, a_new_thread_starts_at_its_function_on_its_instance_and_joins_the_list) {
  script_instance* instance = make_instance();
  script_function* function = make_function();
  vm_thread* first = vm_thread_create(instance, function);
  vm_thread* second = vm_thread_create(instance, function);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);

  EXPECT_EQ(second->id, first->id + 1);
  EXPECT_EQ(vm_thread_last_id(), second->id);
  EXPECT_EQ(first->instance, instance);
  EXPECT_EQ(first->function, function);
  EXPECT_EQ(first->caller, nullptr);
  EXPECT_EQ(first->pc, return_code);
  EXPECT_EQ(first->this_instance, instance);
  EXPECT_EQ(first->frames, nullptr);
  EXPECT_EQ(first->resumed, 0u);
  EXPECT_EQ(first->owner_word, 0u);
  EXPECT_EQ(first->inherited_float, 0.0f);
  EXPECT_EQ(first->tracked.count, 0);

  EXPECT_EQ(threads_of(instance), (std::vector<vm_thread*>{first, second}));
  EXPECT_EQ(instance->threads.count, 2);
  EXPECT_EQ(first->owning_list, &instance->threads);
  // Creating a thread also marks the object and the executable, which started this test without
  // these flags.
  EXPECT_NE(object.flags & script_object_may_have_threads, 0u);
  EXPECT_NE(executable.flags & script_executable_has_threads, 0u);
}

// The OS threads share the id counter, the pools and the object, but each adds to the list of its
// own instance. The instances and the function are made beforehand, because the fixture's vectors
// are not locked.
TEST_F(vm_thread_test, ids_stay_unique_when_threads_are_made_on_several_os_threads) {
  constexpr int workers = 4;
  constexpr int per_worker = 500;
  std::vector<script_instance*> own(workers);
  for (auto& instance : own) instance = make_instance();
  script_function* function = make_function();
  std::vector<std::thread> pool;
  for (int w = 0; w < workers; ++w)
    pool.emplace_back([&, w] {
      for (int i = 0; i < per_worker; ++i) vm_thread_create(own[w], function);
    });
  // The lists are read after the join, when nothing writes to them.
  for (auto& t : pool) t.join();
  std::set<uint32_t> ids;
  for (script_instance* instance : own) {
    EXPECT_EQ(instance->threads.count, per_worker);
    for (vm_thread* t : threads_of(instance)) ids.insert(t->id);
  }
  // A set drops duplicates, so one repeated id among the 4 * 500 threads would leave fewer than
  // 2000.
  EXPECT_EQ(ids.size(), static_cast<size_t>(workers * per_worker));
}

// The tracking entry tells creation that the argument word at +4 is a string. The count goes from
// 1, held by the test, to 2 with the thread, and back to 1 when the thread is destroyed; the plain
// word 0x1234 at +0 is just copied.
TEST_F(vm_thread_test, arguments_are_pushed_and_their_strings_gain_a_reference_the_thread_gives_back) {
  create_script_ref_table();

  char* text = create_script_string(nullptr);
  script_ref_item* item = script_ref_item_of_text(text);
  ASSERT_EQ(script_ref_count(item), 1);

  script_function* function = make_function(0, 0, 8);
  function->tracking.push_back(script_tracking_entry(4, 1));  // the string at +4
  uint32_t block[2] = {0x1234, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(text))};
  vm_thread* thread = vm_thread_create_with_args(make_instance(), function, block, sizeof block);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(script_stack_depth(&thread->stack), 8u);
  EXPECT_EQ(std::memcmp(thread->stack.base, block, 8), 0);
  EXPECT_EQ(script_ref_count(item), 2);
  ASSERT_EQ(thread->tracked.count, 1);
  EXPECT_EQ(thread->tracked.first->item, item);

  // Destroyed here and not left to TearDown, because the thread gives its reference back to a
  // table that is gone by then.
  vm_thread_destroy(thread->instance, thread);
  EXPECT_EQ(script_ref_count(item), 1) << "the thread's reference went with it";

  // Gives back the test's own reference, the last one, while the table still exists.
  script_ref_release_by_text(text);
  destroy_script_ref_table();
}

// Tracking takes no reference of its own: it records one already held, which the thread gives back
// when it ends. That is why kept, tracked twice and then untracked, still has the count of 1 it
// was created with.
TEST_F(vm_thread_test, tracked_items_are_released_by_their_flags_and_untracking_releases_nothing) {
  create_script_ref_table();
  script_ref_item* plain = create_script_array(nullptr);
  script_ref_item* strings = create_script_array(nullptr);
  script_ref_item* values = create_script_array(nullptr);
  script_ref_item* kept = create_script_array(nullptr);
  vm_thread* thread = vm_thread_create(make_instance(), make_function());
  vm_thread_track_item(thread, plain, 0);
  vm_thread_track_item(thread, strings, vm_tracked_string_array);
  vm_thread_track_item(thread, values, vm_tracked_value_array);
  vm_thread_track_item(thread, kept, 0);
  vm_thread_track_item(thread, kept, 0);
  vm_thread_track_item(thread, nullptr, 0);
  // Five entries: the same item tracked twice makes two, and null makes none.
  ASSERT_EQ(thread->tracked.count, 5);
  EXPECT_EQ(thread->tracked.first->item, plain);
  // The flag for a held reference is added by tracking itself, although 0 was passed.
  EXPECT_EQ(thread->tracked.first->flags, vm_tracked_holds_reference);
  EXPECT_EQ(thread->tracked.first->next->flags, vm_tracked_string_array | vm_tracked_holds_reference);
  EXPECT_EQ(thread->tracked.last->item, kept);

  // Removes both entries of kept in one call, so 5 becomes 3 and values is last again.
  vm_thread_untrack_item(thread, kept);
  EXPECT_EQ(thread->tracked.count, 3);
  EXPECT_EQ(thread->tracked.last->item, values);
  EXPECT_EQ(script_ref_count(kept), 1);

  uint32_t nodes_before = vm_thread_local_ref_counted_element_pool.in_use();
  vm_thread_destroy(thread->instance, thread);
  // The three nodes left on the thread go back to their pool together with the references they
  // recorded.
  EXPECT_EQ(vm_thread_local_ref_counted_element_pool.in_use(), nodes_before - 3);
  EXPECT_EQ(script_ref_count(plain), 0);
  EXPECT_EQ(script_ref_count(strings), 0);
  EXPECT_EQ(script_ref_count(values), 0);
  EXPECT_EQ(script_ref_count(kept), 1);
  destroy_script_ref_table();
}

// A thread that ends in the middle of calls still has saved frames, and destroying it has to
// return them as well as its stack block.
TEST_F(vm_thread_test, teardown_gives_back_frames_and_stack_blocks) {
  vm_thread* thread = vm_thread_create(make_instance(), make_function());
  uint32_t frames_before = vm_thread_flow_stack_element_pool.in_use();
  entity_pool* blocks = vm_stack_buffer_pool(script_stack_default);
  // Counted while the thread lives, so its own block is included and the expected count afterwards
  // is one lower. A function without stack flags uses the default size, hence this pool.
  uint32_t blocks_before = blocks->in_use();
  for (int i = 0; i < 3; ++i) {
    // Pushes a frame as a call would: the new one points to the old head and then becomes the
    // head. Frames must come from this pool, because destroying the thread returns them to it.
    auto* frame = static_cast<vm_thread_flow_stack_element*>(vm_thread_flow_stack_element_pool.take());
    *frame = {return_code, nullptr, thread->frames};
    thread->frames = frame;
  }
  vm_thread_destroy(thread->instance, thread);
  EXPECT_EQ(vm_thread_flow_stack_element_pool.in_use(), frames_before);
  EXPECT_EQ(blocks->in_use(), blocks_before - 1);
}

// Whatever ends a thread (its function returned, a kill) tells the game
// once, with the thread's id still set, so what the thread's natives hold
// can be let go.
TEST_F(vm_thread_test, every_end_of_a_thread_is_reported_once_with_its_id) {
  // Static, because the hook below is a lambda without captures and could not reach a local
  // vector. It outlives the test, so it is cleared first.
  static std::vector<uint32_t> ended;
  ended.clear();
  vm_thread_end_services s{};
  s.thread_ending = [](const vm_thread* t) { ended.push_back(t->id); };
  scoped_install<vm_thread_end_services> hook(vm_thread_end, s);
  script_instance* instance = make_instance();
  vm_thread* returns = vm_thread_create(instance, make_function());
  vm_thread* killed = vm_thread_create(instance, make_function());
  // Copied before the threads end, since the records return to the pool.
  const uint32_t returns_id = returns->id, killed_id = killed->id;
  // One thread ends by its return and the other by a kill, in this order, so the list also shows
  // that neither way reports twice.
  vm_thread_run_one(instance, returns, true);
  vm_thread_kill(instance, killed);
  EXPECT_EQ(ended, (std::vector<uint32_t>{returns_id, killed_id}));
  EXPECT_EQ(instance->threads.count, 0);
}

// Depth 0 is the current receiver and depth n the one saved in the nth frame, newest first. Past
// the last frame the answer is null, and -1 asks for the newest receiver that is not null.
TEST_F(vm_thread_test, get_this_reads_the_current_and_the_saved_receivers) {
  script_instance* current = make_instance();
  script_instance* saved[3] = {make_instance(), nullptr, make_instance()};  // newest first
  vm_thread* thread = vm_thread_create(current, make_function());
  // Pushed from the oldest to the newest, so saved[0] ends up at the head of the list and is found
  // at depth 1.
  for (int i = 2; i >= 0; --i) {
    auto* frame = static_cast<vm_thread_flow_stack_element*>(vm_thread_flow_stack_element_pool.take());
    *frame = {return_code, saved[i], thread->frames};
    thread->frames = frame;
  }
  struct this_case {
    int32_t depth;
    script_instance* expected;
  };
  const this_case cases[] = {{0, current}, {1, saved[0]}, {2, nullptr}, {3, saved[2]}, {4, nullptr}, {-1, current}};
  for (const this_case& c : cases) EXPECT_EQ(vm_thread_get_this(thread, c.depth), c.expected) << c.depth;

  thread->this_instance = nullptr;
  EXPECT_EQ(vm_thread_get_this(thread, -1), saved[0]);
  // The next frame already holds null, so the search passes over two frames and stops at the
  // third.
  thread->frames->saved_this = nullptr;
  EXPECT_EQ(vm_thread_get_this(thread, -1), saved[2]) << "the newest non-null receiver";
  thread->frames->next->next->saved_this = nullptr;
  // With no receiver left at any level, the search runs off the end and gives null.
  EXPECT_EQ(vm_thread_get_this(thread, -1), nullptr);
}

// The word is a signed count of bytes, and clearing its low bit keeps the pc on a 16-bit boundary:
// 7 moves it by 6. The pc is compared here but not run.
TEST_F(vm_thread_test, skip_prologue_moves_the_pc_by_the_objects_word_without_its_low_bit) {
  vm_thread* thread = vm_thread_create(make_instance(), make_function());
  const auto* start = reinterpret_cast<const uint8_t*>(thread->pc);
  object.prologue_skip = 7;
  vm_thread_skip_prologue(thread, &object);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(thread->pc), start + 6);
  // As an unsigned word -6 wraps round, and adding it moves the pc back by 6. Its low bit is
  // already clear.
  object.prologue_skip = static_cast<uint32_t>(-6);
  vm_thread_skip_prologue(thread, &object);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(thread->pc), start);
}

// A thread's end has to clear the caller of the threads it started, wherever they live, because
// the pool hands the same record out again.
TEST_F(vm_thread_test, a_destroyed_caller_leaves_its_threads_with_a_null_caller_in_any_instance) {
  script_instance* home = make_instance();
  script_instance* other = make_instance();
  script_function* function = make_function();
  vm_thread* starter = vm_thread_create(home, function);
  vm_thread* near = vm_thread_create(home, function);
  vm_thread* far = vm_thread_create(other, function);
  vm_thread* gone = vm_thread_create(home, function);
  for (vm_thread* t : {near, far, gone}) vm_thread_set_caller(t, starter);

  // A callee that ends first must drop out of its caller's bookkeeping without disturbing the
  // others, so near keeps its caller until the starter itself goes.
  vm_thread_destroy(home, gone);
  EXPECT_EQ(near->caller, starter);
  vm_thread_destroy(home, starter);
  EXPECT_EQ(near->caller, nullptr);
  EXPECT_EQ(far->caller, nullptr) << "a thread of another instance must not keep a freed caller";

  // The freed record comes back as a new thread of the other instance: the
  // old callee must not pass for one of its descendants.
  vm_thread* reused = vm_thread_create(other, function);
  // far would count as a descendant if it still pointed to the old record. It is passed as the
  // thread to spare, so false says that the walk did not reach it.
  EXPECT_FALSE(vm_thread_kill_tree(other, reused, far));
  EXPECT_TRUE(vm_thread_is_alive(other, far->id));
}

// The tree is root with child and second_child, and grandchild below child. A descendant in
// another instance survives but loses its caller, since that thread is gone.
TEST_F(vm_thread_test, kill_tree_destroys_descendants_within_the_instance_then_the_thread) {
  script_instance* instance = make_instance();
  script_instance* other = make_instance();
  script_function* function = make_function();
  vm_thread* root = vm_thread_create(instance, function);
  vm_thread* child = vm_thread_create(instance, function);
  vm_thread* grandchild = vm_thread_create(instance, function);
  vm_thread* second_child = vm_thread_create(instance, function);
  vm_thread* stranger = vm_thread_create(instance, function);
  vm_thread* abroad = vm_thread_create(other, function);
  vm_thread_set_caller(child, root);
  vm_thread_set_caller(grandchild, child);
  vm_thread_set_caller(second_child, root);
  vm_thread_set_caller(abroad, root);

  EXPECT_FALSE(vm_thread_kill_tree(instance, root, nullptr));
  EXPECT_EQ(threads_of(instance), (std::vector<vm_thread*>{stranger}));
  EXPECT_EQ(threads_of(other), (std::vector<vm_thread*>{abroad})) << "descendants stay within the instance";
  EXPECT_EQ(abroad->caller, nullptr);
}

// The spared thread does not shield the ones above it: child and root are destroyed, and
// grandchild stays without a caller. True tells a script's runner that the kill reached the spared
// thread.
TEST_F(vm_thread_test, kill_tree_spares_except_and_says_it_was_reached) {
  script_instance* instance = make_instance();
  script_function* function = make_function();
  vm_thread* root = vm_thread_create(instance, function);
  vm_thread* child = vm_thread_create(instance, function);
  vm_thread* grandchild = vm_thread_create(instance, function);
  vm_thread_set_caller(child, root);
  vm_thread_set_caller(grandchild, child);

  EXPECT_TRUE(vm_thread_kill_tree(instance, root, grandchild));
  EXPECT_EQ(threads_of(instance), (std::vector<vm_thread*>{grandchild}));
  EXPECT_EQ(grandchild->caller, nullptr);

  // When the root of the kill is the spared thread, nothing is destroyed and the answer is false.
  EXPECT_FALSE(vm_thread_kill_tree(instance, grandchild, grandchild)) << "except itself is not killed";
  EXPECT_EQ(threads_of(instance), (std::vector<vm_thread*>{grandchild}));
}

// Threads are matched by kill key, here 7, and their descendants go whatever their key is. So
// a_child with key 8 dies under a, while bystander with key 8 stays.
TEST_F(vm_thread_test, kill_matching_with_a_function_kills_its_threads_with_descendants) {
  script_instance* instance = make_instance();
  script_function* target = make_function(0, 7);
  script_function* same_key = make_function(0, 7);
  script_function* other_key = make_function(0, 8);
  vm_thread* running = vm_thread_create(instance, target);  // runs the function itself, started by nobody
  vm_thread* a = vm_thread_create(instance, same_key);
  vm_thread* a_child = vm_thread_create(instance, other_key);
  vm_thread* bystander = vm_thread_create(instance, other_key);
  vm_thread_set_caller(a_child, a);

  // running matches the key but is spared, and matching alone does not count as being reached, so
  // the answer is false.
  EXPECT_FALSE(vm_thread_kill_matching(instance, target, running));
  EXPECT_EQ(threads_of(instance), (std::vector<vm_thread*>{running, bystander}));

  // A thread that descends from a killed one is reached.
  vm_thread* b = vm_thread_create(instance, same_key);
  vm_thread_set_caller(running, b);
  // Now running descends from b, which is killed. It is spared again, but this time the answer is
  // true.
  EXPECT_TRUE(vm_thread_kill_matching(instance, target, running));
  EXPECT_EQ(threads_of(instance), (std::vector<vm_thread*>{running, bystander}));
}

// Without a function the whole instance is the target, and the result says whether the spared
// thread was among its threads.
TEST_F(vm_thread_test, kill_matching_without_a_function_kills_all_others) {
  script_instance* instance = make_instance();
  script_function* function = make_function();
  vm_thread* keep = vm_thread_create(instance, function);
  vm_thread_create(instance, function);
  vm_thread_create(instance, function);
  EXPECT_TRUE(vm_thread_kill_matching(instance, nullptr, keep));
  EXPECT_EQ(threads_of(instance), (std::vector<vm_thread*>{keep}));

  vm_thread* elsewhere = vm_thread_create(make_instance(), function);
  // The spared thread lives in another instance, so nobody is spared here: keep goes too, and the
  // answer is false.
  EXPECT_FALSE(vm_thread_kill_matching(instance, nullptr, elsewhere));
  EXPECT_TRUE(threads_of(instance).empty());
}

// first and twin share key 5, so a and b both die although they run different function records. c
// has key 6, and d is spared by pointer.
TEST_F(vm_thread_test, kill_function_matches_the_kill_key_and_spares_except) {
  script_instance* instance = make_instance();
  script_function* first = make_function(0, 5);
  script_function* twin = make_function(0, 5);
  script_function* other = make_function(0, 6);
  vm_thread* a = vm_thread_create(instance, first);
  vm_thread* b = vm_thread_create(instance, twin);
  vm_thread* c = vm_thread_create(instance, other);
  vm_thread* d = vm_thread_create(instance, first);
  vm_thread_kill_function(instance, first, d);
  EXPECT_EQ(threads_of(instance), (std::vector<vm_thread*>{c, d}));
  (void)a;
  (void)b;
}

// The instance passed has to be the one that holds the thread; otherwise the kill leaves the
// thread and both lists as they were.
TEST_F(vm_thread_test, kill_of_a_thread_of_another_instance_does_nothing) {
  script_instance* instance = make_instance();
  script_instance* other = make_instance();
  vm_thread* foreign = vm_thread_create(other, make_function());
  vm_thread_kill(instance, foreign);
  EXPECT_TRUE(vm_thread_is_alive(other, foreign->id));
  vm_thread_kill(other, foreign);
  EXPECT_TRUE(threads_of(other).empty());
}

// An id is looked up in one instance, so a live thread of another instance gives false, as do 0
// and the id of a thread that has ended.
TEST_F(vm_thread_test, is_alive_answers_by_id_within_the_instance) {
  script_instance* instance = make_instance();
  vm_thread* thread = vm_thread_create(instance, make_function());
  uint32_t id = thread->id;
  EXPECT_TRUE(vm_thread_is_alive(instance, id));
  EXPECT_FALSE(vm_thread_is_alive(instance, 0));
  EXPECT_FALSE(vm_thread_is_alive(make_instance(), id));
  vm_thread_kill(instance, thread);
  EXPECT_FALSE(vm_thread_is_alive(instance, id));
}

// A thread cannot be freed while its runner still uses the record, so a kill marks it for ending
// and leaves it in the list. The starter is not running and has the same key, so it is destroyed
// at once, which leaves the running thread without a caller.
TEST_F(vm_thread_test, a_running_thread_is_left_to_its_runner_by_a_kill) {
  script_instance* instance = make_instance();
  script_function* function = make_function(0, 3);
  vm_thread* running = vm_thread_create(instance, function);
  vm_thread* starter = vm_thread_create(instance, function);
  vm_thread_set_caller(running, starter);
  // Set by hand, to put the thread in the state it has in the middle of a slice.
  running->run_state |= vm_run_running;

  vm_thread_kill(instance, running);
  vm_thread_kill_function(instance, function, nullptr);
  EXPECT_EQ(threads_of(instance), (std::vector<vm_thread*>{running}));
  EXPECT_NE(running->run_state & vm_run_end_requested, 0);
  EXPECT_EQ(running->caller, nullptr);

  // Its runner ends it once its slice returns.
  running->run_state &= static_cast<uint16_t>(~vm_run_running);
  EXPECT_TRUE(vm_thread_run_one(instance, running, false));
  EXPECT_TRUE(threads_of(instance).empty());
}

// Three threads end in one pass, so the pass has to step on correctly while it removes entries
// from the list it walks. The mark for a run in progress is gone again afterwards.
TEST_F(vm_thread_test, run_all_destroys_finished_threads_and_marks_the_instance_run) {
  script_instance* instance = make_instance();
  script_function* function = make_function();
  for (int i = 0; i < 3; ++i) vm_thread_create(instance, function);
  vm_thread_run_all(instance, false);
  EXPECT_TRUE(threads_of(instance).empty());
  EXPECT_NE(instance->flags & script_instance_has_run, 0u);
  EXPECT_EQ(instance->flags & script_instance_executing, 0u);
}

// Forcing a run gets past a pause and past a run already in progress, but not past deferred
// linking or a suspended executable. A stopped runner leaves its thread alive and does not mark
// the instance as having run.
TEST_F(vm_thread_test, the_gates_stop_every_runner) {
  struct gate_case {
    const char* what;
    uint32_t executable_flags;
    int32_t suspend_count;
    int32_t pause_count;
    uint32_t instance_flags;
    bool force;
    bool runs;
  };
  const gate_case cases[] = {
      {"open", 0, 0, 0, 0, false, true},
      {"linking deferred", script_executable_link_deferred, 0, 0, 0, true, false},
      {"suspended", 0, 1, 0, 0, true, false},
      {"paused", 0, 0, 1, 0, false, false},
      {"paused, forced", 0, 0, 1, 0, true, true},
      {"nested run", 0, 0, 0, script_instance_executing, false, false},
      {"nested run, forced", 0, 0, 0, script_instance_executing, true, true},
  };
  for (const gate_case& c : cases) {
    SCOPED_TRACE(c.what);
    // Assigned whole for each case, which also drops the flag that earlier thread creations raised
    // on this shared executable.
    executable.flags = c.executable_flags;
    executable.suspend_count = c.suspend_count;
    // For the nested cases the instance is made with the executing flag already set, as if an
    // outer run were in progress.
    script_instance* instance = make_instance(c.instance_flags);
    instance->pause_count = c.pause_count;
    script_function* function = make_function();

    vm_thread_run_all(instance, c.force);
    vm_thread_create(instance, function);
    vm_thread_run_all(instance, c.force);
    EXPECT_EQ(instance->threads.count, c.runs ? 0 : 1);
    EXPECT_EQ((instance->flags & script_instance_has_run) != 0, c.runs);

    vm_thread* one = vm_thread_create(instance, function);
    // The result tells whether the thread ended, so a closed gate gives false.
    EXPECT_EQ(vm_thread_run_one(instance, one, c.force), c.runs);
    EXPECT_EQ(vm_thread_is_alive(instance, one->id), !c.runs);

    vm_thread* to_end = vm_thread_create(instance, function);
    EXPECT_EQ(vm_thread_run_to_end(instance, to_end, c.force), c.runs);
    EXPECT_EQ(instance->flags & script_instance_executing, c.instance_flags & script_instance_executing)
        << "a nested run leaves the outer run's mark";
  }
  executable.flags = 0;
  executable.suspend_count = 0;
}

// The code here leaves no result, so the three floats are pushed by hand before the run. The 12
// bytes below the top are copied in the order they were pushed, and the thread ends as usual.
TEST_F(vm_thread_test, run_one_with_result_copies_the_bytes_below_the_finished_threads_top) {
  script_instance* instance = make_instance();
  vm_thread* thread = vm_thread_create(instance, make_function());
  const float vector[3] = {1.5f, -2.0f, 8.25f};
  script_stack_push(&thread->stack, vector, sizeof vector);
  float result[3] = {};
  EXPECT_TRUE(vm_thread_run_one_with_result(instance, thread, false, result, sizeof result));
  EXPECT_EQ(std::memcmp(result, vector, sizeof vector), 0);
  EXPECT_TRUE(threads_of(instance).empty());
}

// The stack holds 4 bytes and 12 are asked for. The copy is refused as a whole, so even the word
// that exists is not written and the 7 stays. The return is still true, because the thread itself
// finished.
TEST_F(vm_thread_test, a_result_larger_than_the_stack_is_reported_and_not_copied) {
  script_instance* instance = make_instance();
  vm_thread* thread = vm_thread_create(instance, make_function());
  script_stack_push_word(&thread->stack, 0x11223344);
  uint32_t result[3] = {7, 7, 7};
  debug_capture capture;
  EXPECT_TRUE(vm_thread_run_one_with_result(instance, thread, false, result, sizeof result));
  EXPECT_TRUE(capture.contains("script fault"));
  EXPECT_EQ(result[0], 7u);
  EXPECT_TRUE(threads_of(instance).empty());
}

// The fault is raised before the run, so the runner meets a thread that has already failed. It
// destroys the thread and returns true, and the 9 on its stack is not taken for a result.
TEST_F(vm_thread_test, a_faulted_thread_is_ended_like_a_finished_one_and_nothing_else_is_touched) {
  script_instance* instance = make_instance();
  script_function* function = make_function();
  vm_thread* faulty = vm_thread_create(instance, function);
  vm_thread* other = vm_thread_create(instance, function);
  script_stack_push_word(&other->stack, 42);
  script_stack_push_word(&faulty->stack, 9);
  {
    debug_capture capture;
    vm_fault(faulty, "test fault");
  }
  uint32_t result = 0;
  EXPECT_TRUE(vm_thread_run_one_with_result(instance, faulty, false, &result, 4));
  EXPECT_EQ(result, 0u) << "a faulted thread has no result";
  EXPECT_EQ(threads_of(instance), (std::vector<vm_thread*>{other}));
  // The other thread keeps its pushed word and its pc, so it was neither run nor unwound.
  EXPECT_EQ(script_stack_depth(&other->stack), 4u);
  EXPECT_EQ(other->pc, return_code);
}

// The request is set by hand, because this code cannot destroy an instance from a script. Once the
// run returns, both the request and the executing mark have to be cleared.
TEST_F(vm_thread_test, a_destruction_asked_for_during_the_run_waits_for_the_run_to_return) {
  script_instance* instance = make_instance();
  vm_thread_create(instance, make_function());
  // What a destruction from inside the run leaves behind.
  instance->flags |= script_instance_destroy_deferred;
  vm_thread_run_all(instance, false);
  EXPECT_EQ(instance->flags & (script_instance_executing | script_instance_destroy_deferred), 0u);
}

}  // namespace
