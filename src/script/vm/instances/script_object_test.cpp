/*
 * Tests the script object and executable operations at three levels, each closer to real use. The
 * first builds objects by hand and sets instance flags directly, so lookup, locking, list handling
 * and the deferral checks are seen without script code. The second loads an assembled program and
 * drives it pass by pass; a native appends numbers to a list, and the order of those numbers shows
 * which constructor, method or destructor ran when. The third goes through the script manager,
 * advancing whole frames and counting in game variables. The lookup cache and the pools are
 * process-wide, so the hand-built and assembled tests clear the cache around each test, and pool
 * checks compare with a count taken beforehand.
 */
#include "script/vm/instances/script_object.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "core/strings/string_hash.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/scripts/script_machine.h"
#include "script/script_manager.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/vm/interpreter/script_value.h"
#include "script/vm/instances/vm_pools.h"
#include "script/vm/interpreter/vm_test_support.h"

namespace {

// An object laid out by hand: its own functions by signature hash, in the
// order given.
struct hand_object {
  // Functions and slots point at or are pointed at by this member, so a hand_object has to stay
  // where it was built; the vector of unique_ptr and the declared destructor keep it from being
  // copied or moved.
  script_object object{};
  // Held by pointer so that the addresses already stored in slots stay valid while this vector
  // grows.
  std::vector<std::unique_ptr<script_function>> functions;
  // The object's function array is this vector's own buffer, so nothing may be added to it once
  // the constructor has taken data().
  std::vector<script_function*> slots;

  // constructor and destructor are positions in the hash list, with -1 for none. With the sorted
  // flag, the hashes behind those two must be given in ascending order, because the lookup halves
  // that range.
  explicit hand_object(std::vector<uint32_t> hashes, uint32_t flags = 0, int32_t constructor = -1,
                       int32_t destructor = -1) {
    for (uint32_t h : hashes) {
      functions.push_back(std::make_unique<script_function>());
      functions.back()->signature_hash = h;
      functions.back()->owner = &object;
      // Four bytes is the receiver alone. It is also the exact size make_global_instance demands,
      // and it leaves 4 - 4 = 0 bytes to copy from an argument block.
      functions.back()->argument_bytes = 4;
      slots.push_back(functions.back().get());
    }
    object.functions.count = static_cast<uint32_t>(slots.size());
    object.functions.capacity = object.functions.count;
    object.functions.data = slots.data();
    object.flags = flags;
    object.constructor = constructor;
    object.destructor = destructor;
  }
  ~hand_object() {
    // The instances go first because destroy_all_instances takes the object's lock, which makes a
    // record when there is none; in the other order a fresh record would be made after the release
    // and stay out of the pool. No destructor functions run here.
    object.destroy_all_instances();
    object.release_lock_record();
  }
  void set_parent(hand_object& parent) {
    // The link is a 32-bit word, so the parent's address has to fit in 32 bits. The parent must
    // also outlive every lookup made through the child.
    object.parent = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&parent.object));
  }
  script_function* operator[](size_t i) const { return slots[i]; }
};

class script_object_test : public ::testing::Test {
 protected:
  // Entries are matched by object address, and an object of a later test may lie at the address of
  // an earlier one. An empty cache also makes the slots fill from 0 and the ages count from 0,
  // which the slot checks below rely on.
  void SetUp() override { script_function_cache_clear(); }
  void TearDown() override { script_function_cache_clear(); }
};

// The numbers run on through the chain: the child's three functions are 0 to 2, the parent's one
// is 3 and the grandparent's two are 4 and 5, so 6 is the first number past the end. A negative
// index is turned away before the chain is walked.
TEST_F(script_object_test, get_function_numbers_own_functions_then_the_parents) {
  hand_object grand({0x10, 0x11});
  hand_object parent({0x20});
  hand_object child({0x30, 0x31, 0x32});
  parent.set_parent(grand);
  child.set_parent(parent);
  const struct {
    int32_t index;
    script_function* expected;
  } cases[] = {{0, child[0]}, {2, child[2]}, {3, parent[0]}, {4, grand[0]}, {5, grand[1]}, {6, nullptr}, {-1, nullptr}};
  for (const auto& c : cases) EXPECT_EQ(child.object.get_function(c.index), c.expected) << c.index;
}

TEST_F(script_object_test, lookup_by_signature_in_unsorted_and_sorted_objects) {
  // Sorted: constructor 0 and destructor 1 stand before the sorted run.
  hand_object sorted({0xF000, 0x0001, 0x10, 0x20, 0x30, 0x40, 0x50}, script_object_sorted_functions, 0, 1);
  // The halving starts at low 2 and high 6. For 0x15 it probes 4 (0x30), 2 (0x10) and 3 (0x20),
  // after which high is 2 and low 3, so the answer is -1. 0xF000 and 0x0001 would break the
  // ascending order, which is why they are compared on their own before the halving.
  const struct {
    uint32_t hash;
    int32_t expected;
  } sorted_cases[] = {{0xF000, 0}, {0x0001, 1}, {0x10, 2}, {0x30, 4}, {0x50, 6}, {0x15, -1}, {0x60, -1}, {0x5, -1}};
  for (const auto& c : sorted_cases)
    EXPECT_EQ(sorted.object.find_function_by_signature(c.hash), c.expected) << std::hex << c.hash;

  // Without the sorted flag the search is a plain scan from the front, so neither the order nor
  // the second 0x10 at position 3 matters.
  hand_object unsorted({0x30, 0x10, 0x20, 0x10});
  EXPECT_EQ(unsorted.object.find_function_by_signature(0x10), 1) << "the first in array order";
  EXPECT_EQ(unsorted.object.find_function_by_signature(0x20), 2);
  EXPECT_EQ(unsorted.object.find_function_by_signature(0x99), -1);

  // A sorted object without constructor or destructor searches from 0; the
  // highest and lowest ends are reached.
  hand_object plain({0x1, 0x2, 0x3}, script_object_sorted_functions);
  EXPECT_EQ(plain.object.find_function_by_signature(0x1), 0);
  EXPECT_EQ(plain.object.find_function_by_signature(0x3), 2);
  // Below the lowest hash the probes are 1 and then 0, and high drops to -1. Above the highest
  // they are 1 and then 2, and low reaches the count of 3. Both must end the search before an
  // element outside the array is read.
  EXPECT_EQ(plain.object.find_function_by_signature(0x0), -1);
  EXPECT_EQ(plain.object.find_function_by_signature(0xFFFFFFFFu), -1);
}

TEST_F(script_object_test, a_signature_only_the_parent_has_is_numbered_past_the_own_functions) {
  hand_object parent({0xAA, 0xBB});
  hand_object child({0x01, 0x02, 0x03});
  child.set_parent(parent);
  // The child's three functions miss, which moves the base to 3; the parent then answers with its
  // own number 1, giving 4.
  int32_t index = child.object.find_function_by_signature(0xBB);
  EXPECT_EQ(index, 3 + 1);
  EXPECT_EQ(child.object.get_function(index), parent[1]);
  // The hit was cached for the parent, under the parent's own number.
  bool parent_entry = false;
  for (uint32_t s = 0; s < script_function_cache_size; ++s) {
    script_function_cache_entry e = script_function_cache_entry_at(s);
    if (e.object == &parent.object && e.signature_hash == 0xBB && e.index == 1) parent_entry = true;
    EXPECT_FALSE(e.object == &child.object && e.signature_hash == 0xBB) << "a miss is not cached";
  }
  EXPECT_TRUE(parent_entry);
  // The child's own functions are searched afresh, while the parent's entry supplies 1 and the
  // base of 3 is added again. Storing the parent's own number lets one entry serve children with
  // different function counts.
  EXPECT_EQ(child.object.find_function_by_signature(0xBB), 4) << "again, through the cache";
}

TEST_F(script_object_test, the_cache_replaces_its_least_recently_used_entry) {
  std::vector<uint32_t> hashes;
  // One hash more than the cache has slots. Hash h is function h - 1 and, with the cache empty at
  // the start, also lands in slot h - 1.
  for (uint32_t h = 1; h <= 21; ++h) hashes.push_back(h);
  hand_object o(hashes);
  for (uint32_t h = 1; h <= 20; ++h) EXPECT_EQ(o.object.find_function_by_signature(h), static_cast<int32_t>(h - 1));
  // A hit refreshes entry 1: entry 2 is the oldest now.
  o.object.find_function_by_signature(1);
  // The first twenty lookups left ages 0 to 19 and the hit gave slot 0 age 20. The scan for 21
  // begins with slot 0 as its candidate, moves to slot 1 at age 1, and finds nothing smaller after
  // it.
  o.object.find_function_by_signature(21);
  std::vector<uint32_t> cached;
  for (uint32_t s = 0; s < script_function_cache_size; ++s) cached.push_back(script_function_cache_entry_at(s).signature_hash);
  EXPECT_EQ(cached[1], 21u) << "the 21st lookup took the slot of the least recently used";
  EXPECT_EQ(cached[0], 1u);
  // Lookups answer the same whether cached or not.
  EXPECT_EQ(o.object.find_function_by_signature(2), 1);
}

TEST_F(script_object_test, forgetting_an_executable_frees_only_its_objects_entries) {
  hand_object a({0x1}), b({0x2});
  script_executable exe{};
  // Only a is listed in the executable; b belongs to none, so its entry has to survive.
  script_object* objects[] = {&a.object};
  exe.objects.count = 1;
  exe.objects.data = objects;
  a.object.find_function_by_signature(0x1);
  b.object.find_function_by_signature(0x2);
  script_function_cache_forget(&exe);
  int live = 0;
  // The freed entry leaves a gap at slot 0 with b's entry behind it in slot 1, so the count goes
  // over all slots instead of stopping at the first free one.
  for (uint32_t s = 0; s < script_function_cache_size; ++s) {
    script_function_cache_entry e = script_function_cache_entry_at(s);
    if (e.index < 0) continue;
    ++live;
    EXPECT_EQ(e.object, &b.object);
  }
  EXPECT_EQ(live, 1);
}

TEST_F(script_object_test, the_lock_record_is_made_on_first_need_and_a_release_without_a_take_does_nothing) {
  hand_object o(std::vector<uint32_t>{});
  // Taken before the first lock, so that the last check shows the record went back to the pool.
  uint32_t records = script_object_ref_counted_simple_mutex_pool.in_use();
  o.object.unlock();  // nothing to release
  EXPECT_EQ(o.object.lock_record, nullptr);
  o.object.lock();
  // The lock is recursive: a second take by the same OS thread goes through and raises the holder
  // count instead of blocking.
  o.object.lock();
  ASSERT_NE(o.object.lock_record, nullptr);
  EXPECT_EQ(o.object.lock_record->holders, 2);
  o.object.unlock();
  o.object.unlock();
  // One unlock more than there were takes. The holder count is already 0, so unlock returns before
  // touching the lock; otherwise the count would go negative and a lock that is not held would be
  // released.
  o.object.unlock();
  EXPECT_EQ(o.object.lock_record->holders, 0);
  EXPECT_EQ(o.object.lock_record->lock.owner, 0u) << "left once per take";
  o.object.release_lock_record();
  EXPECT_EQ(script_object_ref_counted_simple_mutex_pool.in_use(), records);
}

// Objects of a loaded executable get their lock record at load; one built
// otherwise makes it at its first take, once, whichever OS thread is first.
TEST_F(script_object_test, the_first_takes_from_several_os_threads_make_one_lock_record) {
  hand_object o(std::vector<uint32_t>{});
  // inside counts the OS threads currently within the scope, and most keeps the highest value
  // seen. If two threads had each made a record and locked their own, most could reach 2.
  std::atomic<int> inside{0}, most{0};
  std::vector<std::thread> pool;
  // No record exists when the four threads start, so their first takes compete to make it; the
  // remaining takes of the 200 each compete for the lock itself.
  for (int w = 0; w < 4; ++w)
    pool.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        script_object_lock_scope guard(&o.object);
        int now = ++inside;
        int seen = most.load();
        // Raises most to now unless it is already as high. A failed exchange reloads seen, so the
        // loop also ends when another thread has stored a larger value.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        --inside;
      }
    });
  for (auto& t : pool) t.join();
  EXPECT_EQ(most.load(), 1) << "one holder at a time";
  ASSERT_NE(o.object.lock_record, nullptr);
  EXPECT_EQ(o.object.lock_record->holders, 0);
}

// The creation hook below captures nothing, so it leaves the instance it was given here.
script_instance* created_seen = nullptr;

TEST_F(script_object_test, named_instances_are_appended_with_their_name_and_stack_mode) {
  set_script_instance_hooks([](script_instance* i) { created_seen = i; }, nullptr);
  hand_object o({0x1});
  o.object.instance_data_size = 12;
  // A non-null start value, so that the check below proves create_instance clears the output even
  // when no constructor thread is made.
  vm_thread* thread = reinterpret_cast<vm_thread*>(1);
  script_instance* a = o.object.create_instance("first", nullptr, &thread, script_stack_mode_large);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(created_seen, a);
  EXPECT_EQ(thread, nullptr) << "no constructor: no thread";
  script_instance* b = o.object.create_named_instance("second", script_stack_mode_small);
  EXPECT_EQ(a->name_hash, compute_string_hash("first"));
  EXPECT_EQ(a->object, &o.object);
  EXPECT_EQ(a->variables.size, 12);
  EXPECT_TRUE(a->flags & script_instance_large_stacks);
  EXPECT_TRUE(b->flags & script_instance_small_stacks);
  EXPECT_EQ(o.object.instances.first, a);
  EXPECT_EQ(o.object.instances.last, b);
  EXPECT_EQ(o.object.instances.count, 2);
  EXPECT_EQ(o.object.find_instance(compute_string_hash("second")), b);
  EXPECT_EQ(o.object.find_instance(compute_string_hash("third")), nullptr);
  EXPECT_FALSE(o.object.has_threads());
  // Removes the hook so that instances made by later tests do not write to created_seen.
  set_script_instance_hooks(nullptr, nullptr);
}

// Each refused case fails a different condition: no constructor, a constructor of the wrong
// argument size, and no global flag. In all three the call returns before an instance is taken
// from the pool.
TEST_F(script_object_test, a_global_object_without_a_fitting_constructor_gets_no_global_instance) {
  hand_object none({0x1}, script_object_global);
  none.object.make_global_instance(0);
  EXPECT_EQ(none.object.global_instance, nullptr) << "constructor -1";
  hand_object wide({0x1}, script_object_global, 0);
  wide[0]->argument_bytes = 8;
  wide.object.make_global_instance(0);
  EXPECT_EQ(wide.object.global_instance, nullptr) << "a constructor of 8 argument bytes";
  hand_object not_global({0x1}, 0, 0);
  not_global.object.make_global_instance(0);
  EXPECT_EQ(not_global.object.global_instance, nullptr);
  hand_object fits({0x1}, script_object_global, 0);
  fits.object.make_global_instance(0);
  ASSERT_NE(fits.object.global_instance, nullptr);
  EXPECT_EQ(fits.object.global_instance->name_hash, compute_string_hash("__global"));
  EXPECT_EQ(fits.object.instances.count, 1);
  // The second call finds global_instance set and goes straight to asking for a constructor thread
  // on it, so the list does not grow.
  fits.object.make_global_instance(0);
  EXPECT_EQ(fits.object.instances.count, 1) << "made once";
  // Freeing the instance also clears global_instance; a pointer left behind would name an instance
  // already back in the pool.
  fits.object.destroy_all_instances();
  EXPECT_EQ(fits.object.global_instance, nullptr);
}

TEST_F(script_object_test, destroying_an_idle_instance_returns_it_to_its_pool) {
  hand_object o({0x1});
  uint32_t in_use = script_instance_pool.in_use();
  script_instance* a = o.object.create_instance("a", nullptr, nullptr, 1);
  script_instance* b = o.object.create_instance("b", nullptr, nullptr, 1);
  // Gives the instance something owned, so that its destruction passes through the release of
  // owned objects as well.
  a->add_owned(3, 42);
  o.object.destroy_instance(a, true);
  EXPECT_EQ(o.object.instances.first, b);
  EXPECT_EQ(o.object.instances.count, 1);
  EXPECT_EQ(script_instance_pool.in_use(), in_use + 1);
  EXPECT_EQ(b->previous, nullptr);

  // An instance that is not in the list is left allocated.
  script_instance stray{};
  stray.construct(1, 0, 0);
  // Callbacks and threads are dealt with as usual, but the instance is then looked for in the
  // object's list and not found, so it is neither unlinked nor given back. That matters here
  // because it lies on the stack and did not come from the pool.
  o.object.destroy_instance(&stray, true);
  EXPECT_EQ(o.object.instances.count, 1);
  // The destruction above left the instance standing, so the test tears it down itself.
  stray.teardown();
  o.object.destroy_instance(nullptr, true);
}

// The flags are set and cleared by hand to stand for the moments at which a destruction may
// arrive. The first two refuse the request outright and leave no trace; only the third records it
// for later.
TEST_F(script_object_test, destruction_is_skipped_or_deferred_while_it_is_unsafe) {
  hand_object o({0x1});
  script_executable exe{};
  o.object.executable = &exe;
  script_instance* a = o.object.create_instance("a", nullptr, nullptr, 1);
  // Its destructor is running already: nothing happens.
  a->flags |= script_instance_being_destroyed;
  o.object.destroy_instance(a, true);
  EXPECT_EQ(o.object.instances.count, 1);
  a->flags &= ~script_instance_being_destroyed;
  // The executable is unloading: nothing happens.
  exe.flags = script_executable_unloading;
  o.object.destroy_instance(a, true);
  EXPECT_EQ(o.object.instances.count, 1);
  exe.flags = 0;
  // A runner is inside it: deferred until the runner asks again.
  a->flags |= script_instance_executing;
  // Asking for no destructor also clears the has-run flag, so the choice is kept even if the later
  // request passes true.
  o.object.destroy_instance(a, false);
  EXPECT_EQ(o.object.instances.count, 1);
  EXPECT_TRUE(a->flags & script_instance_destroy_deferred);
  a->flags &= ~script_instance_executing;
  // The deferred mark does not block a new request; with the executing flag gone, this one
  // destroys the instance at once.
  o.object.destroy_instance(a, true);
  EXPECT_EQ(o.object.instances.count, 0);
}

TEST_F(script_object_test, a_destroy_when_idle_instance_without_threads_goes_in_the_next_pass) {
  hand_object o({0x1});
  script_executable exe{};
  o.object.executable = &exe;
  script_instance* a = o.object.create_instance("a", nullptr, nullptr, 1);
  script_instance* b = o.object.create_instance("b", nullptr, nullptr, 1);
  // Cleared so that the mark seen after request_destroy can only come from that call.
  o.object.flags = 0;
  a->request_destroy();
  EXPECT_TRUE(a->flags & script_instance_destroy_when_idle);
  EXPECT_TRUE(o.object.flags & script_object_may_have_threads);
  EXPECT_TRUE(exe.flags & script_executable_has_threads);
  // a has no threads and carries the idle mark, so the pass destroys it while still walking the
  // list. This works because the pass reads the next pointer before it handles an instance; b has
  // no mark and stays.
  o.object.run_pass(false);
  EXPECT_EQ(o.object.instances.first, b);
  EXPECT_EQ(o.object.instances.count, 1);
  EXPECT_FALSE(o.object.flags & script_object_may_have_threads) << "no instance has threads";
  // A deferred linking keeps the pass from doing anything.
  b->request_destroy();
  exe.flags = script_executable_link_deferred;
  // The pass returns before it takes the lock or looks at the list, so b stays although it is
  // marked and idle.
  o.object.run_pass(false);
  EXPECT_EQ(o.object.instances.count, 1);
}

// Records the instances in the order visited, leaves out the instances of the object with hash
// 0xB, and gives a chosen answer at the second instance to steer the rest of the visit.
struct counting_visitor final : script_executable_visitor {
  std::vector<uint32_t> seen;
  int32_t answer_at_second = 0;
  bool visit_object(script_object* object) override { return object->name_hash != 0xB; }
  int32_t visit_instance(script_object*, script_instance* instance) override {
    seen.push_back(instance->name_hash);
    // The current instance is already counted, so size 2 means the second one seen over all
    // objects, here "two" of the first object.
    return seen.size() == 2 ? answer_at_second : 0;
  }
};

TEST_F(script_object_test, executables_find_visit_and_shut_down_their_instances) {
  hand_object a({0x1}), skipped({0x1}), c({0x1});
  a.object.name_hash = 0xA;
  skipped.object.name_hash = 0xB;
  c.object.name_hash = 0xC;
  script_executable exe{};
  script_object* objects[] = {&a.object, &skipped.object, &c.object};
  exe.objects.count = 3;
  exe.objects.data = objects;
  for (script_object* o : objects) o->executable = &exe;
  script_instance* a1 = a.object.create_instance("one", nullptr, nullptr, 1);
  a.object.create_instance("two", nullptr, nullptr, 1);
  a.object.create_instance("three", nullptr, nullptr, 1);
  skipped.object.create_instance("one", nullptr, nullptr, 1);
  script_instance* c1 = c.object.create_instance("four", nullptr, nullptr, 1);
  EXPECT_EQ(exe.find_instance(0xC, compute_string_hash("four")), c1);
  // "four" exists, but in another object; only the object whose hash matches is asked.
  EXPECT_EQ(exe.find_instance(0xA, compute_string_hash("four")), nullptr);
  EXPECT_EQ(exe.find_instance_by_name(compute_string_hash("one")), a1) << "objects in array order";
  EXPECT_FALSE(exe.has_threads());

  // With 0 the visit sees one, two, three and four. With 1 it leaves the first object after two
  // and goes on to four. With 2 it ends at two. The skipped object's instance is missing from each
  // count.
  const struct {
    int32_t answer;
    size_t expected;
  } cases[] = {{0, 4}, {1, 3}, {2, 2}};  // go on, next object, stop
  for (const auto& v : cases) {
    counting_visitor visitor;
    visitor.answer_at_second = v.answer;
    exe.visit(visitor);
    EXPECT_EQ(visitor.seen.size(), v.expected) << v.answer;
  }

  uint32_t in_use = script_instance_pool.in_use();
  // Puts an entry for the first object into the cache, so that the check after the shutdown has
  // something to find gone.
  a.object.find_function_by_signature(0x1);
  exe.shutdown(true);
  // Three instances of a and one each of the other two objects. Objects passed over by the visitor
  // are shut down like the rest.
  EXPECT_EQ(script_instance_pool.in_use(), in_use - 5);
  // The flag is cleared again at the end; while it is set, destroy_instance ignores requests for
  // the executable's objects.
  EXPECT_EQ(exe.flags & script_executable_unloading, 0u);
  for (uint32_t s = 0; s < script_function_cache_size; ++s)
    EXPECT_NE(script_function_cache_entry_at(s).object, &a.object) << "its cache entries are gone";
}

TEST_F(script_object_test, a_shutdown_leaves_an_executing_instance_to_its_runner) {
  // Function 0 is the destructor, so the has-run flag is what decides whether a destruction would
  // start it.
  hand_object o({0x1}, 0, -1, 0);
  script_executable exe{};
  script_object* objects[] = {&o.object};
  exe.objects.count = 1;
  exe.objects.data = objects;
  o.object.executable = &exe;
  script_instance* running = o.object.create_instance("running", nullptr, nullptr, 1);
  o.object.create_instance("idle", nullptr, nullptr, 1);
  // Stands for a run in progress on an instance whose constructor has already started. Has-run is
  // set so that its clearing by the shutdown can be seen.
  running->flags |= script_instance_executing | script_instance_has_run;
  exe.shutdown(false);
  ASSERT_EQ(o.object.instances.count, 1);
  EXPECT_EQ(o.object.instances.first, running);
  EXPECT_TRUE(running->flags & script_instance_destroy_deferred);
  EXPECT_FALSE(running->flags & script_instance_has_run) << "its late destruction runs no destructor";
  // The runner's run returns: it asks once more.
  running->flags &= ~script_instance_executing;
  // The request passes true, yet the destructor is not started because the shutdown took away the
  // has-run flag.
  o.object.destroy_instance(running, true);
  EXPECT_EQ(o.object.instances.count, 0);
}

// ---- instances running assembled code ----

namespace run {

// A native that records the number below the top (and takes it).
class note_native : public script_library_function {
 public:
  note_native() : script_library_function(nullptr) {}
  bool body(script_stack* stack) override {
    // Dropping moves the top down by the 4 bytes of the number, which then lies exactly at the new
    // top and stays readable until something is pushed over it.
    script_stack_drop(stack, 4);
    notes.push_back(script_slot_read<float>(stack->top));
    return true;
  }
  // In calling order; the tests compare the whole list, so a missing, extra or misplaced run shows
  // up.
  std::vector<float> notes;
};

// A native that calls back into the test with its thread.
class action_native : public script_library_function {
 public:
  action_native() : script_library_function(nullptr) {}
  bool body(script_stack* stack) override {
    // With no action set the native does nothing, which lets the destructor in the program call it
    // in every test.
    if (action) action(stack->owner);
    return true;
  }
  // A plain function pointer, so the lambdas assigned to it cannot capture; they reach the test
  // through the thread they are given or through current.
  void (*action)(vm_thread*) = nullptr;
};

// "o": its constructor notes 1, sets member 0, waits a frame, notes 2 and
// sets member 4; its destructor notes 9 (and tries to destroy its instance
// again). "act()" calls the action native, then notes 3. "forever()" never
// ends.
const char* program = R"asm(
executable t
object o size=16
function make() args=4 ctor
  push.1 num 1.0
  call_native native note
  push.1 num 1.0
  push.1 local -8
  pop_store.1 member 0
  yield
  push.1 num 2.0
  call_native native note
  push.1 num 2.0
  push.1 local -8
  pop_store.1 member 4
  return
function unmake() args=4 dtor
  push.1 num 9.0
  call_native native note
  call_native native act
  return
function act() args=4
  call_native native act
  push.1 num 3.0
  call_native native note
  return
function forever() args=4
again:
  yield
  jump @again
object child parent=o
function own()
  return
native note 5 1
native act 5 2
)asm";

class script_object_run_test : public script_object_test {
 public:
  void SetUp() override {
    script_object_test::SetUp();
    vm_pools_setup();
    create_script_ref_table();
    // The key joins the two numbers of the program's native line: "native note 5 1" becomes 5 <<
    // 16 | 1, which is 327681.
    image.natives[5 << 16 | 1] = &note;
    image.natives[5 << 16 | 2] = &act;
    std::string error;
    ASSERT_TRUE(image.load(program, &error)) << error;
    o = image.object("o");
    current = this;
  }
  void TearDown() override {
    current = nullptr;
    destroy_script_ref_table();
    script_object_test::TearDown();
  }
  // The offset is in bytes, as in the program's "member 4", so the two floats lie at 0 and 4.
  float member(script_instance* i, int32_t offset) { return script_slot_read<float>(i->member(offset, 4)); }
  // A thread of `signature` on the instance, as a script's start_thread makes it.
  vm_thread* start(script_instance* i, const char* signature) {
    // The functions started here take args=4, which is the receiver alone, so one word with the
    // instance's address completes the call. The word has 32 bits, and the address must fit in it.
    vm_thread* t = vm_thread_create(i, image.function("o", signature));
    script_stack_push_word(&t->stack, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(i)));
    return t;
  }

  // Set while a test runs and null otherwise, for actions that need the fixture's helpers.
  static script_object_run_test* current;
  note_native note;
  action_native act;
  vm_test_image image;
  script_object* o = nullptr;
};
script_object_run_test* script_object_run_test::current = nullptr;

TEST_F(script_object_run_test, an_instance_is_constructed_over_its_passes_and_destroyed_with_its_destructor) {
  uint32_t in_use = script_instance_pool.in_use();
  vm_thread* constructor = nullptr;
  script_instance* a = o->create_instance("a", nullptr, &constructor, script_stack_mode_by_function);
  ASSERT_NE(constructor, nullptr);
  EXPECT_EQ(script_stack_depth(&constructor->stack), 4u) << "the receiver";
  // Creating the instance only prepares the constructor's thread; no script code runs until the
  // first pass.
  EXPECT_FALSE(a->flags & script_instance_has_run);
  o->run_pass(false);
  EXPECT_TRUE(a->flags & script_instance_has_run);
  EXPECT_EQ(member(a, 0), 1.0f);
  EXPECT_EQ(member(a, 4), 0.0f) << "the constructor waits a frame";
  EXPECT_TRUE(o->flags & script_object_may_have_threads);
  o->run_pass(false);
  EXPECT_EQ(member(a, 4), 2.0f);
  EXPECT_FALSE(a->has_threads());
  // The second pass found the thread before running it to its end, so it left the mark set. It
  // takes a pass that starts without threads to leave the mark off.
  o->run_pass(false);
  EXPECT_FALSE(o->flags & script_object_may_have_threads) << "a pass that found no threads";
  EXPECT_EQ(note.notes, (std::vector<float>{1, 2}));
  // The destructor runs to its end inside this call, without waiting for a further pass.
  o->destroy_instance(a, true);
  EXPECT_EQ(note.notes, (std::vector<float>{1, 2, 9}));
  EXPECT_EQ(o->instances.count, 0);
  EXPECT_EQ(script_instance_pool.in_use(), in_use);
}

TEST_F(script_object_run_test, a_destroy_when_idle_instance_goes_in_the_pass_its_last_thread_ends) {
  script_instance* a = o->create_instance("a", nullptr, nullptr, 1);
  a->request_destroy();
  o->run_pass(false);
  EXPECT_EQ(o->instances.count, 1) << "its constructor still waits";
  // The idle check comes after the threads have run, within the same visit to the instance, so the
  // constructor's end and the destruction share one pass.
  o->run_pass(false);
  EXPECT_EQ(o->instances.count, 0) << "destroyed in the same pass";
  EXPECT_EQ(note.notes, (std::vector<float>{1, 2, 9}));
}

TEST_F(script_object_run_test, a_paused_instance_keeps_its_threads_but_its_destructor_runs) {
  script_instance* a = o->create_instance("a", nullptr, nullptr, 1);
  o->run_pass(false);
  a->pause();
  o->run_pass(false);
  EXPECT_EQ(member(a, 4), 0.0f);
  EXPECT_TRUE(a->has_threads());
  // The waiting constructor thread is ended first, which is why 2 is never noted; the destructor
  // then runs on a new thread although the instance is still paused.
  o->destroy_instance(a, true);
  EXPECT_EQ(note.notes, (std::vector<float>{1, 9})) << "destruction runs threads with force";
}

TEST_F(script_object_run_test, an_instance_never_run_is_destroyed_without_its_destructor) {
  script_instance* a = o->create_instance("a", nullptr, nullptr, 1);
  // The prepared constructor thread is ended before its first instruction and the has-run flag was
  // never set, so neither the constructor nor the destructor notes anything.
  o->destroy_instance(a, true);
  EXPECT_TRUE(note.notes.empty());
}

TEST_F(script_object_run_test, a_rebuilt_instance_runs_its_destructor_at_once_and_constructs_again) {
  script_instance* a = o->create_instance("a", nullptr, nullptr, 1);
  o->run_pass(false);
  o->run_pass(false);
  char* owned = create_script_string(a);
  script_string_append(owned, "kept");
  // Set by hand to show that the rebuild clears it; left in place, it would have the instance
  // destroyed once its new constructor ended.
  a->flags |= script_instance_destroy_when_idle;
  // The rebuilt constructor skips its first two instructions (12 bytes).
  o->prologue_skip = 12 | 1;
  vm_thread* constructor = nullptr;
  o->rebuild_instance(a, nullptr, &constructor);
  ASSERT_NE(constructor, nullptr);
  EXPECT_EQ(note.notes, (std::vector<float>{1, 2, 9}));
  EXPECT_EQ(member(a, 0), 0.0f) << "members are zeroed";
  EXPECT_FALSE(a->flags & script_instance_destroy_when_idle);
  // The instance still lists the same string item, so the item is reached through the owner rather
  // than through the old text pointer.
  script_ref_item* item = reinterpret_cast<script_ref_item*>(static_cast<uintptr_t>(a->owned->kinds[6].first->object));
  EXPECT_EQ(item->count, 0u) << "its strings are emptied, not released";
  EXPECT_EQ(script_ref_count(item), 1);
  // The skipped instructions are the push of 1.0 and the call that notes it. The run starts at the
  // store to member 0 and stops at the yield.
  o->run_pass(false);
  EXPECT_EQ(member(a, 0), 1.0f);
  EXPECT_EQ(note.notes, (std::vector<float>{1, 2, 9})) << "the note before the skip point did not run";
  o->prologue_skip = 0;
  // Ends the constructor still waiting at its yield and runs no destructor; the owned string is
  // released with the instance.
  o->destroy_instance(a, false);
  EXPECT_EQ(script_ref_table_live(), 0u) << "the owned string went with its owner";
}

TEST_F(script_object_run_test, a_thread_that_destroys_its_own_instance_finishes_its_run_first) {
  script_instance* a = o->create_instance("a", nullptr, nullptr, 1);
  o->run_pass(false);
  o->run_pass(false);
  // The request comes from inside the pass, so it is only marked. The action stays set, so the
  // destructor calls it again later; by then the being-destroyed flag makes the request return at
  // once.
  act.action = [](vm_thread* thread) { thread->instance->object->destroy_instance(thread->instance, true); };
  start(a, "act()");
  o->run_pass(false);
  // The run went on after the request (3), then the destructor ran (9),
  // whose own request did nothing.
  EXPECT_EQ(note.notes, (std::vector<float>{1, 2, 3, 9}));
  EXPECT_EQ(o->instances.count, 0);
}

TEST_F(script_object_run_test, an_instance_destroyed_by_another_during_a_pass_goes_after_the_walk) {
  script_instance* a = o->create_instance("a", nullptr, nullptr, 1);
  script_instance* b = o->create_instance("b", nullptr, nullptr, 1);
  o->create_instance("c", nullptr, nullptr, 1);
  o->run_pass(false);
  // Two passes finish all three constructors, so that from here on only the started thread and a
  // destructor can add notes.
  o->run_pass(false);
  note.notes.clear();
  (void)b;
  // a's thread destroys b, the instance the pass goes to next.
  act.action = [](vm_thread* thread) {
    script_object* object = thread->instance->object;
    // b is not running, but its list is being walked, so the request is deferred. The pass has
    // already stored b as its next instance; freeing it here would send the walk into an instance
    // back in the pool. The walk instead reaches b, sees the mark and leaves it alone.
    object->destroy_instance(object->find_instance(compute_string_hash("b")), true);
  };
  start(a, "act()");
  o->run_pass(false);
  EXPECT_EQ(note.notes, (std::vector<float>{3, 9}));
  ASSERT_EQ(o->instances.count, 2);
  EXPECT_EQ(o->instances.first, a);
  EXPECT_EQ(a->next->name_hash, compute_string_hash("c"));
}

TEST_F(script_object_run_test, a_native_that_shuts_its_executable_down_leaves_its_own_instance_to_the_run) {
  script_instance* a = o->create_instance("a", nullptr, nullptr, 1);
  o->create_instance("b", nullptr, nullptr, 1);
  o->run_pass(false);
  o->run_pass(false);
  note.notes.clear();
  // The shutdown starts inside a's own run, so a is passed over and does not count as runnable;
  // otherwise the destructor passes would wait for a thread that cannot go on until they return.
  // b's destructor calls this action too, so a second shutdown is entered within the first.
  act.action = [](vm_thread* thread) { thread->instance->object->executable->shutdown(true); };
  start(a, "act()");
  uint32_t in_use = script_instance_pool.in_use();
  o->run_pass(false);
  // b's destructor ran in the shutdown; a's run went on (3) and then a went
  // without a destructor.
  EXPECT_EQ(note.notes, (std::vector<float>{9, 3}));
  EXPECT_EQ(o->instances.count, 0);
  EXPECT_EQ(script_instance_pool.in_use(), in_use - 2);
}

TEST_F(script_object_run_test, a_shutdown_ends_destructors_that_never_finish_with_a_report) {
  o->create_instance("a", nullptr, nullptr, 1);
  o->run_pass(false);
  o->run_pass(false);
  // The destructor starts a thread that never ends on its instance.
  act.action = [](vm_thread* thread) { current->start(thread->instance, "forever()"); };
  debug_capture capture;
  // forever() yields again in every pass, so the executable stays runnable. Passes 0 to 8191 run;
  // when the counter reaches 8192 the report is written, the threads are ended and the instance is
  // freed.
  image.exe->shutdown(true);
  EXPECT_TRUE(capture.contains("destructors still running after 8192 passes, ended"));
  EXPECT_EQ(note.notes, (std::vector<float>{1, 2, 9}));
  EXPECT_EQ(o->instances.count, 0);
  EXPECT_FALSE(image.exe->has_threads());
}

TEST_F(script_object_run_test, a_signature_of_the_parent_is_found_and_run_from_the_child) {
  script_object* child = image.object("child");
  // Signatures are hashed as text with their parentheses. own() is the child's single function,
  // and act() is number 2 in the parent after make and unmake.
  int32_t index = child->find_function_by_signature(compute_string_hash("act()"));
  EXPECT_EQ(index, 1 + 2) << "own count + the parent's number";
  EXPECT_EQ(child->get_function(index), image.function("o", "act()"));
  EXPECT_EQ(child->find_function_by_signature(compute_string_hash("own()")), 0);
  EXPECT_EQ(child->find_function_by_signature(compute_string_hash("missing()")), -1);
}

}  // namespace run

// ---- through the script manager ----

namespace machine {

// "keeper": a constructor that counts in gv_made, waits a frame and counts
// again; a destructor that counts in gv_gone. "plain" has no constructor
// and is global. "child" answers from its parent's function.
const char* const source = R"asm(
object keeper size=8
function make() args=4 ctor
  push.1 var gv_made
  increment
  pop_store.1 var gv_made
  yield
  push.1 var gv_made
  increment
  pop_store.1 var gv_made
  return
function unmake() args=4 dtor
  push.1 var gv_gone
  increment
  pop_store.1 var gv_gone
  return
function answer() args=4
  push_num num 7.0
  pop_store.1 local -8
  adjust_and_return short 0
function ask(uint) args=8
  push.1 local -4
  call_method func keeper answer()
  adjust_and_return short 0
object plain size=4 global
function f() args=4
  return
object child parent=keeper size=8
function own() args=4
  return
)asm";

class script_object_machine_test : public ::testing::Test {
 protected:
  void SetUp() override {
    // The counters start at 0, and they are set up before the load because the source text below
    // is joined with the declarations of these variables.
    m.game_vars.num("gv_made", 0.0f);
    m.game_vars.num("gv_gone", 0.0f);
    m.shared_vars.num("sv_unused", 0.0f);
    m.load_master_vars();
    std::string error;
    debug_capture capture;
    exe = m.load_source("executable keep\n" + m.var_declarations() + source, &error);
    ASSERT_NE(exe, nullptr) << error;
    // The capture lasts only as long as SetUp, so its text is copied for the test that looks for a
    // report.
    load_reports = debug_capture::text();
    keeper = m.object("keeper");
  }
  static float var(const char* name) {
    const uint8_t* at = g_script_manager->find_game_var(name);
    // -1 stands for a variable that was not found; the counters start at 0 and only go up, so it
    // cannot be mistaken for a count.
    return at != nullptr ? script_machine::word_num(*reinterpret_cast<const uint32_t*>(at)) : -1.0f;
  }
  script_machine m;
  script_executable* exe = nullptr;
  script_object* keeper = nullptr;
  std::string load_reports;
};

TEST_F(script_object_machine_test, instances_are_built_over_frames_and_destroyed_by_the_unload) {
  uint32_t in_use = script_instance_pool.in_use();
  script_instance* a = m.instance("keeper", "a");
  script_instance* b = m.instance("keeper", "b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(script_instance_pool.in_use(), in_use + 2);
  script_machine::frames(1);
  // Each constructor counts once before its yield and once after it, so two instances make 2 in
  // the first frame and 4 by the end of the second.
  EXPECT_EQ(var("gv_made"), 2.0f);
  script_machine::frames(1);
  EXPECT_EQ(var("gv_made"), 4.0f);
  EXPECT_FALSE(exe->has_threads());
  EXPECT_EQ(exe->find_instance(keeper->name_hash, compute_string_hash("a")), a);
  m.unload("keep", true);
  EXPECT_EQ(var("gv_gone"), 2.0f) << "both destructors ran";
  EXPECT_EQ(keeper->instances.count, 0);
  EXPECT_EQ(script_instance_pool.in_use(), in_use);
}

TEST_F(script_object_machine_test, destroy_when_idle_goes_in_the_frame_its_constructor_ends) {
  script_instance* a = m.instance("keeper", "a");
  // Asked for before the constructor has run at all; the instance still lives through both frames
  // its constructor needs, and its destructor runs at the end of the second.
  a->request_destroy();
  script_machine::frames(1);
  EXPECT_EQ(keeper->instances.count, 1);
  script_machine::frames(1);
  EXPECT_EQ(keeper->instances.count, 0);
  EXPECT_EQ(var("gv_gone"), 1.0f);
}

TEST_F(script_object_machine_test, a_paused_instance_waits_but_the_unload_runs_its_destructor) {
  script_instance* a = m.instance("keeper", "a");
  script_machine::frames(1);
  a->pause();
  // Three frames would be more than enough to finish the constructor, so a count still at 1 shows
  // that the pause holds its thread back.
  script_machine::frames(3);
  EXPECT_EQ(var("gv_made"), 1.0f);
  EXPECT_TRUE(a->has_threads());
  // The shutdown ends the waiting constructor and runs its destructor passes with force, so the
  // pause does not hold the destructor.
  m.unload("keep", true);
  EXPECT_EQ(var("gv_gone"), 1.0f);
}

TEST_F(script_object_machine_test, a_rebuilt_instance_is_destroyed_and_constructed_again) {
  script_instance* a = m.instance("keeper", "a");
  script_machine::frames(2);
  vm_thread* constructor = nullptr;
  // The constructor had counted to 2 in the two frames before. The same instance is used again, so
  // its second construction brings the count to 4 while the list still holds one.
  keeper->rebuild_instance(a, nullptr, &constructor);
  ASSERT_NE(constructor, nullptr);
  EXPECT_EQ(var("gv_gone"), 1.0f) << "the destructor ran at once";
  script_machine::frames(2);
  EXPECT_EQ(var("gv_made"), 4.0f);
  EXPECT_EQ(keeper->instances.count, 1);
}

TEST_F(script_object_machine_test, a_method_only_the_parent_has_binds_through_the_parents_numbering) {
  script_instance* asker = m.instance("keeper", "asker");
  script_instance* kid = m.instance("child", "kid");
  script_object* child = m.object("child");
  EXPECT_EQ(child->find_function_by_signature(compute_string_hash("answer()")), 1 + 2);
  // ask takes the kid's address as its argument and uses it as the receiver of a call bound to
  // keeper's answer(). The result 7 therefore comes from the parent's function running on an
  // instance of the child.
  vm_thread* t = m.start(asker, "ask(uint)", {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(kid))});
  ASSERT_NE(t, nullptr);
  std::vector<uint32_t> result = script_machine::run_for_result(asker, t, 1);
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(script_machine::word_num(result[0]), 7.0f);
}

TEST_F(script_object_machine_test, a_global_object_without_a_constructor_gets_no_instance_and_no_report) {
  EXPECT_EQ(m.object("plain")->global_instance, nullptr);
  EXPECT_EQ(m.object("plain")->instances.count, 0);
  // Looks through what was reported during the load, since that is when a complaint about the
  // missing instance would have been written.
  EXPECT_EQ(load_reports.find("__global"), std::string::npos);
}

}  // namespace machine

}  // namespace
