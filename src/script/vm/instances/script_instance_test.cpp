/*
 * Exercises script instances taken from the real pool, without a script machine running around
 * them. Pool use counts are read before and after the steps, so a lost or doubly returned node
 * shows up as a wrong number. Callbacks and hooks are plain functions that write to logs reached
 * through file-level pointers, which each test sets before use and clears at its end. Hooks are
 * shared by all instances, so the tests that install them also put them back.
 */
#include "script/vm/instances/script_instance.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "script/vm/instances/script_ref_table.h"
#include "script/vm/instances/vm_pools.h"

namespace {

// An instance taken from its pool and constructed; given back at the end.
struct pooled_instance {
  // Runs before the constructor body, which constructs the instance in the element taken here.
  script_instance* instance = static_cast<script_instance*>(script_instance_pool.take());
  explicit pooled_instance(int32_t data_size = 0, uint32_t flags = 0) { instance->construct(0xC0FFEEu, data_size, flags); }
  // Follows the destruction order: release_owned calls the hooks, teardown unlinks the rest, then
  // the element goes back. A test that gave the element back itself sets the pointer to null to
  // skip all this.
  ~pooled_instance() {
    if (!instance) return;
    instance->release_owned();
    instance->teardown();
    script_instance_pool.give_back(instance);
  }
  script_instance* operator->() const { return instance; }
};

// Lists the objects front to back, so the newest add comes first; an instance without a record
// gives an empty vector.
std::vector<uint32_t> owned_of(const script_instance* instance, uint32_t kind) {
  std::vector<uint32_t> out;
  if (!instance->owned) return out;
  for (const script_owned_node* n = instance->owned->kinds[kind].first; n; n = n->next) out.push_back(n->object);
  return out;
}

TEST(script_instance, construction_sets_the_base_flags_and_a_zeroed_block) {
  pooled_instance a(40, script_instance_destroy_when_idle);
  EXPECT_EQ(a->flags, script_instance_base_flags | script_instance_destroy_when_idle);
  EXPECT_EQ(a->name_hash, 0xC0FFEEu);
  ASSERT_EQ(a->variables.size, 40);
  for (int32_t i = 0; i < 40; ++i) EXPECT_EQ(a->variables.data[i], 0);
  // The last word that fits: 36 + 4 = 40, the block's size. One byte further, 37 + 4 = 41 is past
  // the end.
  EXPECT_EQ(a->member(36, 4), a->variables.data + 36);
  EXPECT_EQ(a->member(37, 4), nullptr) << "a member past the block is refused";
  EXPECT_EQ(a->member(-4, 4), nullptr);
  EXPECT_FALSE(a->has_threads());
  EXPECT_EQ(a->owned, nullptr);
}

TEST(script_instance, stack_modes_pause_and_unpause) {
  pooled_instance a;
  const struct {
    int32_t mode;
    // The order of the cases counts, because each starts from the flags the one before left. Mode
    // 7 is unknown and keeps the large stacks set by 2; -1 likewise keeps the cleared state left
    // by 1.
    uint32_t expected;
  } cases[] = {{0, script_instance_small_stacks}, {2, script_instance_large_stacks}, {7, script_instance_large_stacks},
               {1, 0}, {-1, 0}};
  for (const auto& c : cases) {
    a->set_stack_mode(c.mode);
    EXPECT_EQ(a->flags & (script_instance_small_stacks | script_instance_large_stacks), c.expected) << c.mode;
  }
  a->unpause();
  EXPECT_EQ(a->pause_count, 0) << "never below 0";
  a->pause();
  a->pause();
  a->unpause();
  EXPECT_EQ(a->pause_count, 1);
}

struct callback_log {
  std::vector<uint32_t> values;
  std::vector<uint32_t> codes;
  uint32_t remove_on_call = 0;  // a value withdrawn from inside the call
  uint32_t remove_target = 0;
};
// A callback gets no pointer of the test's own, just its 32-bit value, so the log is reached
// through this.
callback_log* log_ = nullptr;

// Checks the running flag from inside the call, and can withdraw a value there, which takes
// remove_callback through its deferred path.
void record(uint32_t code, script_instance* instance, uintptr_t, uint32_t value) {
  log_->values.push_back(value);
  log_->codes.push_back(code);
  EXPECT_TRUE(instance->flags & script_instance_running_callbacks);
  if (value == log_->remove_on_call) instance->remove_callback(log_->remove_target);
}

TEST(script_instance, callbacks_run_newest_first_and_code_0_frees_them) {
  callback_log log;
  log_ = &log;
  pooled_instance a;
  uint32_t nodes = script_instance_callback_node_pool.in_use();
  a->add_callback(record, 1);
  a->add_callback(nullptr, 2);  // keeps the function already set
  // Three nodes now share one function, linked 3, 2, 1, which is the order the walk calls them in.
  a->add_callback(nullptr, 3);
  a->run_callbacks(1, 0);
  EXPECT_EQ(log.values, (std::vector<uint32_t>{3, 2, 1}));
  EXPECT_FALSE(a->flags & script_instance_running_callbacks);
  // Outside a walk the node is unlinked and freed at once, so the dying call that follows reaches
  // 3 and 1.
  a->remove_callback(2);
  a->run_callbacks(0, 0);
  EXPECT_EQ(log.values, (std::vector<uint32_t>{3, 2, 1, 3, 1}));
  EXPECT_EQ(a->callbacks, nullptr);
  EXPECT_EQ(script_instance_callback_node_pool.in_use(), nodes);
  log_ = nullptr;
}

TEST(script_instance, a_callback_withdrawn_during_the_walk_is_skipped_and_freed_after) {
  callback_log log;
  log_ = &log;
  pooled_instance a;
  uint32_t nodes = script_instance_callback_node_pool.in_use();
  a->add_callback(record, 1);
  a->add_callback(record, 2);
  a->add_callback(record, 3);
  // The call for 3 withdraws 2, the node the walk goes to next.
  log.remove_on_call = 3;
  // When 3 is called, the walk already holds node 2 as its next. Freeing it there would leave the
  // walk on a recycled node, so it is skipped now and freed at the end.
  log.remove_target = 2;
  a->run_callbacks(1, 0);
  EXPECT_EQ(log.values, (std::vector<uint32_t>{3, 1}));
  // Three were added and one withdrawn, hence two remain in use.
  EXPECT_EQ(script_instance_callback_node_pool.in_use(), nodes + 2) << "the withdrawn node is freed after the walk";
  // No callback here has the value 0, so the final walk withdraws nothing.
  log.remove_on_call = 0;
  a->run_callbacks(0, 0);
  EXPECT_EQ(script_instance_callback_node_pool.in_use(), nodes);
  log_ = nullptr;
}

TEST(script_instance, owned_lists_per_kind) {
  pooled_instance a;
  uint32_t records = script_instance_allocated_stuff_record_pool.in_use();
  uint32_t nodes = garbage_collection_element_pool.in_use();
  // Has no record to work on and must not make one, so the counts read above still hold.
  a->release_owned();  // never owned anything: nothing happens
  a->add_owned(3, 10);
  ASSERT_NE(a->owned, nullptr) << "the first add makes the record";
  EXPECT_EQ(script_instance_allocated_stuff_record_pool.in_use(), records + 1);
  a->add_owned(3, 20);
  a->add_owned(3, 10);
  a->add_owned(5, 10);
  // Kinds end at 14; a refused add must take no node, which the last count of this test confirms.
  a->add_owned(15, 10);  // no such kind
  EXPECT_EQ(owned_of(a.instance, 3), (std::vector<uint32_t>{10, 20, 10})) << "later adds come first";
  EXPECT_EQ(a->owned->kinds[3].count, 3);
  a->remove_owned(3, 10);
  EXPECT_EQ(owned_of(a.instance, 3), std::vector<uint32_t>{20}) << "both nodes of the object go";
  // Removing 10 takes away both the first and the last node, so both ends of the list have to move
  // to 20.
  EXPECT_EQ(a->owned->kinds[3].last->object, 20u);
  a->remove_all_owned(5);
  EXPECT_TRUE(owned_of(a.instance, 5).empty());
  EXPECT_EQ(a->owned->kinds[5].count, 0);
  // One node is left from the four accepted adds: two went with object 10 of kind 3 and one with
  // kind 5.
  EXPECT_EQ(garbage_collection_element_pool.in_use(), nodes + 1);
}

struct release_log {
  std::vector<std::pair<uint32_t, int32_t>> calls;  // (kind, count)
};
release_log* release_log_ = nullptr;

// A hook is not told which kind it is called for, so each kind gets its own instance of this
// template. The count is read while the nodes are still linked.
template <uint32_t kind>
void log_release(script_instance*, script_owned_list* list) {
  release_log_->calls.emplace_back(kind, list->count);
}

TEST(script_instance, release_owned_calls_the_hook_of_each_kind_that_holds_objects) {
  release_log log;
  release_log_ = &log;
  set_script_owned_release_hook(2, log_release<2>);
  set_script_owned_release_hook(9, log_release<9>);
  set_script_owned_release_hook(11, log_release<11>);
  uint32_t records = script_instance_allocated_stuff_record_pool.in_use();
  uint32_t nodes = garbage_collection_element_pool.in_use();
  {
    pooled_instance a;
    // Added before kind 2 on purpose: the expected log has 2 first, showing that release goes by
    // kind number and not by the order of adding.
    a->add_owned(9, 1);
    a->add_owned(2, 1);
    a->add_owned(2, 2);
    a->add_owned(4, 5);  // kind 4 releases nothing by default
    a->release_owned();
    EXPECT_EQ(a->owned, nullptr);
    EXPECT_EQ(log.calls, (std::vector<std::pair<uint32_t, int32_t>>{{2, 2}, {9, 1}})) << "kind 11 is empty: no call";
  }
  EXPECT_EQ(script_instance_allocated_stuff_record_pool.in_use(), records);
  EXPECT_EQ(garbage_collection_element_pool.in_use(), nodes);
  // The table outlives the test, so null puts back the defaults. Otherwise later tests would call
  // hooks that write through a cleared log pointer.
  for (uint32_t kind : {2u, 9u, 11u}) set_script_owned_release_hook(kind, nullptr);
  EXPECT_EQ(script_owned_release_hook_of(2), nullptr) << "back to the default";
  release_log_ = nullptr;
}

// Builds a chain of child, parent and global object by hand. The five words of the block sit at
// offsets 0, 4, 8, 12 and 16; the child tracks 0, 4 and 16, the parent 8 and the global object 12.
TEST(script_instance, string_members_are_released_up_to_a_global_parent) {
  create_script_ref_table();
  script_object global{};
  global.flags = script_object_global;
  global.member_tracking.push_back(script_tracking_entry(12, 0));
  script_object parent{};
  parent.parent = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&global));
  parent.member_tracking.push_back(script_tracking_entry(8, 0));
  script_object child{};
  child.parent = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&parent));
  // Covers a counted string at 0, a text that is not counted at 4, another tracking kind at 16,
  // and offset 60, which lies outside the 20-byte block and must be passed over.
  for (uint32_t e : {script_tracking_entry(0, 0), script_tracking_entry(4, 0), script_tracking_entry(16, 2),
                     script_tracking_entry(60, 0)})
    child.member_tracking.push_back(e);

  pooled_instance a(20);
  a->object = &child;
  char* mine = concat_script_strings(nullptr, "member", nullptr);
  char* parents = concat_script_strings(nullptr, "parent's", nullptr);
  char* globals = concat_script_strings(nullptr, "global's", nullptr);
  char* kind2 = concat_script_strings(nullptr, "kind 2", nullptr);
  static const char table_text[] = "a string-table text";
  const char* words[5] = {mine, table_text, parents, globals, kind2};
  std::memcpy(a->variables.data, words, sizeof(words));
  a->release_string_members();
  EXPECT_EQ(script_ref_item_of_text(mine), nullptr);
  EXPECT_EQ(script_ref_item_of_text(parents), nullptr);
  EXPECT_NE(script_ref_item_of_text(globals), nullptr) << "the chain stops before a global object";
  EXPECT_NE(script_ref_item_of_text(kind2), nullptr) << "only kind 0 members are strings";
  // The global object's string and the one of kind 2 are left.
  EXPECT_EQ(script_ref_table_live(), 2u);
  // The slots still hold the old pointers, and the destructor of a runs teardown after the table
  // is gone. Without an object that teardown has no chain to walk and releases no string.
  a->object = nullptr;
  destroy_script_ref_table();
}

script_instance* destroyed_seen = nullptr;
int32_t destroyed_size = -1;

TEST(script_instance, teardown_frees_the_record_calls_the_hook_then_releases_the_block) {
  // The lambda captures nothing, as it must to convert to a plain function pointer, so it reports
  // through the two file-level variables above.
  set_script_instance_hooks(nullptr, [](script_instance* i) {
    destroyed_seen = i;
    destroyed_size = i->variables.size;
  });
  uint32_t records = script_instance_allocated_stuff_record_pool.in_use();
  uint32_t nodes = garbage_collection_element_pool.in_use();
  {
    pooled_instance a(64);
    a->add_owned(7, 1);  // left in place: the teardown loses no node
    // Called without release_owned, so the owned node is still there. The destructor tears the
    // instance down a second time, which must find the callbacks, threads and owned record already
    // gone.
    a.instance->teardown();
    EXPECT_EQ(destroyed_seen, a.instance);
    EXPECT_EQ(destroyed_size, 64) << "the hook sees the instance before its block goes";
    EXPECT_EQ(a->variables.data, nullptr);
    EXPECT_EQ(a->owned, nullptr);
  }
  EXPECT_EQ(script_instance_allocated_stuff_record_pool.in_use(), records);
  EXPECT_EQ(garbage_collection_element_pool.in_use(), nodes);
  set_script_instance_hooks(nullptr, nullptr);
}

TEST(script_instance, alive_only_at_a_pooled_instance_that_has_run) {
  pooled_instance a;
  EXPECT_FALSE(script_instance_is_alive(a.instance)) << "not yet run";
  a->flags |= script_instance_has_run;
  EXPECT_TRUE(script_instance_is_alive(a.instance));
  // Lies within the pool's memory but not at the start of an element, so it is no instance's
  // address.
  EXPECT_FALSE(script_instance_is_alive(reinterpret_cast<uint8_t*>(a.instance) + 4)) << "inside an element";
  EXPECT_FALSE(script_instance_is_alive(nullptr));
  script_instance on_stack{};
  on_stack.flags = script_instance_has_run;
  EXPECT_FALSE(script_instance_is_alive(&on_stack)) << "not the pool's";
  a->teardown();
  script_instance* gone = a.instance;
  // Done by hand, with the pointer kept in gone, to ask about an element that is free again.
  script_instance_pool.give_back(gone);
  a.instance = nullptr;
  EXPECT_FALSE(script_instance_is_alive(gone)) << "a free element's first word is its free link";
}

}  // namespace

namespace {

// Natives on job workers add and remove owned objects of one instance while
// others do the same: the owned-object lock keeps the lists whole.
TEST(script_instance, owned_objects_from_several_os_threads_keep_the_lists_whole) {
  // Worker w uses kind w, so no two workers change the same list. What they share is the making of
  // the record on the first add, the instance's lock and the node pool.
  pooled_instance a;
  uint32_t nodes = garbage_collection_element_pool.in_use();
  constexpr int workers = 4;
  constexpr uint32_t per_worker = 500;
  std::vector<std::thread> pool;
  for (int w = 0; w < workers; ++w)
    pool.emplace_back([&, w] {
      for (uint32_t i = 0; i < per_worker; ++i) {
        // The worker's number sits above bit 15 and i stays below 500, so adding 0x8000 cannot
        // meet another object: worker 1 with i = 2 adds 0x10002 and 0x18002, then removes the
        // first.
        uint32_t object = static_cast<uint32_t>(w) << 16 | i;
        a->add_owned(static_cast<uint32_t>(w), object);
        a->add_owned(static_cast<uint32_t>(w), object + 0x8000);
        a->remove_owned(static_cast<uint32_t>(w), object);
      }
    });
  for (auto& t : pool) t.join();
  for (uint32_t kind = 0; kind < workers; ++kind) {
    // Each round adds two objects and removes one, so 500 are left per kind and 4 * 500 = 2000
    // nodes in all. Walking the list as well as reading its count shows that the links agree with
    // it.
    EXPECT_EQ(a->owned->kinds[kind].count, static_cast<int32_t>(per_worker));
    EXPECT_EQ(owned_of(a.instance, kind).size(), per_worker);
  }
  EXPECT_EQ(garbage_collection_element_pool.in_use(), nodes + workers * per_worker);
  a->release_owned();
  EXPECT_EQ(garbage_collection_element_pool.in_use(), nodes);
}

}  // namespace
