#include "physics/rtree/rtree_storage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "fixtures/support/debug_capture.h"
#include "physics/rtree/dynamic_rtree.h"

namespace {

recursive_lock test_pool_lock;

TEST(rtree_pool, the_1025th_node_of_a_fresh_pool_comes_from_a_second_block) {
  rtree_pool pool(sizeof(rtree_node), 1024, 128, &test_pool_lock);
  std::vector<uint8_t*> taken;
  for (int i = 0; i < 1024; ++i) taken.push_back(static_cast<uint8_t*>(pool.take()));
  EXPECT_EQ(pool.block_count(), 1u);
  // The block's elements come out first to last.
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(taken[i], taken[0] + 128 * i);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(taken[0]) % 128, 0u);
  uint8_t* next = static_cast<uint8_t*>(pool.take());
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(pool.block_count(), 2u);
  EXPECT_TRUE(next < taken[0] || next >= taken[0] + 128 * 1024);
  EXPECT_EQ(pool.free_count(), 1023u);
  // Returned elements are taken again before the pool grows.
  for (uint8_t* p : taken) pool.give(p);
  pool.give(next);
  EXPECT_EQ(pool.free_count(), 2048u);
  for (int i = 0; i < 2048; ++i) ASSERT_NE(pool.take(), nullptr);
  EXPECT_EQ(pool.block_count(), 2u);
}

TEST(rtree_pool, a_pool_at_its_block_limit_reports_and_answers_null) {
  debug_capture capture;
  rtree_pool pool(sizeof(rtree_map_entry), 1024, 4, &test_pool_lock, 1);
  for (int i = 0; i < 1024; ++i) ASSERT_NE(pool.take(), nullptr);
  EXPECT_FALSE(capture.contains("Out of pool memory limit"));
  EXPECT_EQ(pool.take(), nullptr);
  EXPECT_TRUE(capture.contains("Out of pool memory limit"));
  EXPECT_EQ(pool.block_count(), 1u);
}

TEST(rtree_pool, threads_share_the_pool_without_losing_or_doubling_elements) {
  rtree_pool pool(sizeof(rtree_node), 1024, 128, &test_pool_lock);
  constexpr int threads = 4, rounds = 20000;
  std::vector<std::vector<void*>> kept(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      std::vector<void*> held;
      for (int r = 0; r < rounds; ++r) {
        // Mostly pairs, with a slowly growing set kept for the end.
        void* p = pool.take();
        *static_cast<int*>(p) = t;
        if (r % 7 == 0)
          held.push_back(p);
        else
          pool.give(p);
        if (r % 13 == 0 && !held.empty()) {
          pool.give(held.back());
          held.pop_back();
        }
      }
      kept[t] = held;
    });
  for (std::thread& w : workers) w.join();
  // Every element is either kept by one thread or free (the threads' own
  // lists went back to the shared one when they ended).
  std::vector<void*> all;
  for (auto& k : kept) all.insert(all.end(), k.begin(), k.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
  EXPECT_EQ(pool.free_count() + all.size(), pool.block_count() * 1024u);
}

// Runs longer than a thread keeps, taken and given back on four threads at
// once, so that whole runs pass between the threads all the time: no
// element is ever held by two threads (each marks what it holds and finds
// its mark still there), and none is lost. Again with more threads than
// there are shelves, so that some threads share one.
TEST(rtree_pool, threads_passing_whole_runs_never_share_an_element) {
  struct run_case {
    int threads, rounds;
  };
  for (const run_case& c : {run_case{4, 2000}, run_case{static_cast<int>(rtree_pool::shelf_count) + 3, 100}}) {
    const int threads = c.threads, rounds = c.rounds;
    rtree_pool pool(sizeof(rtree_node), 1024, 128, &test_pool_lock);
    constexpr int held_count = (2 + rtree_pool::stash_runs + 1) * rtree_pool::run_length + 7;
    std::vector<int> clashes(threads, 0);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
      workers.emplace_back([&, t] {
        std::vector<void*> held(held_count);
        for (int r = 0; r < rounds; ++r) {
          for (void*& p : held) {
            p = pool.take();
            static_cast<uint32_t*>(p)[2] = static_cast<uint32_t>(t * rounds + r);
          }
          for (void* p : held) {
            if (static_cast<uint32_t*>(p)[2] != static_cast<uint32_t>(t * rounds + r)) ++clashes[t];
            pool.give(p);
          }
        }
      });
    for (std::thread& w : workers) w.join();
    for (int t = 0; t < threads; ++t) EXPECT_EQ(clashes[t], 0) << "thread " << t << " of " << threads;
    EXPECT_EQ(pool.free_count(), pool.block_count() * 1024u) << threads << " threads";
  }
}

// Two threads in turn, each taking and returning a run longer than its list
// and stash hold: past the stash each gives its runs to its own shelf and
// takes them back from there, so neither ever gets an element the other
// had. (A first round with both holding at once grows the pool for both.)
TEST(rtree_pool, runs_past_the_stash_come_back_to_the_thread_that_gave_them) {
  rtree_pool pool(sizeof(rtree_node), 1024, 128, &test_pool_lock);
  constexpr int long_count = (2 + rtree_pool::stash_runs + 3) * rtree_pool::run_length + 7;
  constexpr int rounds = 6;
  std::vector<void*> took[2];
  std::mutex step_lock;
  std::condition_variable step_changed;
  int step = 0;  // even: the first thread's turn, odd: the second's
  auto worker = [&](int me) {
    std::vector<void*> held(long_count);
    auto my_turn = [&](int s) {
      std::unique_lock<std::mutex> hold(step_lock);
      step_changed.wait(hold, [&] { return step == s; });
    };
    auto pass_turn = [&] {
      std::lock_guard<std::mutex> hold(step_lock);
      ++step;
      step_changed.notify_all();
    };
    // Both hold their runs at once, then give them back.
    my_turn(me);
    for (void*& p : held) p = pool.take();
    pass_turn();
    my_turn(2 + me);
    for (void* p : held) pool.give(p);
    pass_turn();
    for (int r = 0; r < rounds; ++r) {
      my_turn(4 + 2 * r + me);
      for (void*& p : held) p = pool.take();
      took[me].insert(took[me].end(), held.begin(), held.end());
      for (void* p : held) pool.give(p);
      pass_turn();
    }
  };
  std::thread first(worker, 0), second(worker, 1);
  first.join();
  second.join();
  for (auto& t : took) std::sort(t.begin(), t.end());
  std::vector<void*> both;
  std::set_intersection(took[0].begin(), took[0].end(), took[1].begin(), took[1].end(), std::back_inserter(both));
  EXPECT_TRUE(both.empty()) << both.size() << " elements went from one thread to the other";
  EXPECT_EQ(pool.free_count(), pool.block_count() * 1024u);
}

// Runs a thread gave back past its stash stay within the others' reach while
// it lives: another thread takes them before the pool grows.
TEST(rtree_pool, runs_past_a_live_threads_stash_are_taken_by_another_before_the_pool_grows) {
  rtree_pool pool(sizeof(rtree_node), 1024, 128, &test_pool_lock);
  std::mutex step_lock;
  std::condition_variable step_changed;
  bool first_gave = false, first_may_end = false;
  std::thread first([&] {
    std::vector<void*> held(1024);
    for (void*& p : held) p = pool.take();
    for (void* p : held) pool.give(p);
    std::unique_lock<std::mutex> hold(step_lock);
    first_gave = true;
    step_changed.notify_all();
    step_changed.wait(hold, [&] { return first_may_end; });
  });
  {
    std::unique_lock<std::mutex> hold(step_lock);
    step_changed.wait(hold, [&] { return first_gave; });
  }
  // All but what the first thread's list and stash may keep.
  constexpr int others = 1024 - (2 + rtree_pool::stash_runs) * rtree_pool::run_length;
  uint32_t blocks = 0;
  std::thread second([&] {
    std::vector<void*> held(others);
    for (void*& p : held) p = pool.take();
    blocks = pool.block_count();
    for (void* p : held) pool.give(p);
  });
  second.join();
  EXPECT_EQ(blocks, 1u);
  {
    std::lock_guard<std::mutex> hold(step_lock);
    first_may_end = true;
    step_changed.notify_all();
  }
  first.join();
  EXPECT_EQ(pool.free_count(), pool.block_count() * 1024u);
}

// A thread that takes and returns as many elements as its list and stash
// hold keeps them to itself while it lives: another thread taking as many at
// the same time gets none of them. When the first thread ends they all go
// back to the shared list.
TEST(rtree_pool, runs_a_thread_gives_back_stay_with_it_until_it_ends) {
  rtree_pool pool(sizeof(rtree_node), 1024, 128, &test_pool_lock);
  constexpr int kept = (1 + rtree_pool::stash_runs) * rtree_pool::run_length;
  std::vector<void*> first_took(kept), second_took(kept);
  // A lock and a condition, which a thread checker sees as ordering.
  std::mutex step_lock;
  std::condition_variable step_changed;
  bool first_gave = false, first_may_end = false;
  std::thread first([&] {
    for (void*& p : first_took) p = pool.take();
    for (void* p : first_took) pool.give(p);
    std::unique_lock<std::mutex> hold(step_lock);
    first_gave = true;
    step_changed.notify_all();
    step_changed.wait(hold, [&] { return first_may_end; });
  });
  {
    std::unique_lock<std::mutex> hold(step_lock);
    step_changed.wait(hold, [&] { return first_gave; });
  }
  std::thread second([&] {
    for (void*& p : second_took) p = pool.take();
    for (void* p : second_took) pool.give(p);
  });
  second.join();
  std::sort(first_took.begin(), first_took.end());
  std::sort(second_took.begin(), second_took.end());
  std::vector<void*> both;
  std::set_intersection(first_took.begin(), first_took.end(), second_took.begin(), second_took.end(),
                        std::back_inserter(both));
  EXPECT_TRUE(both.empty()) << both.size() << " elements went from one thread to the other";
  {
    std::lock_guard<std::mutex> hold(step_lock);
    first_may_end = true;
    step_changed.notify_all();
  }
  first.join();
  EXPECT_EQ(pool.free_count(), pool.block_count() * 1024u);
}

TEST(rtree_maps, buckets_drop_the_bits_that_alignment_keeps) {
  struct row {
    uint32_t key, item_bucket, node_bucket;
  } rows[] = {
      {0x0, 0, 0}, {0x10, 1, 0}, {0x80, 8, 1}, {0x3FFF0, 0x3FFF, 0x7FF}, {0x40000, 0, 0x800}, {0x12345678, 0x567, 0x8AC},
  };
  for (const row& r : rows) {
    EXPECT_EQ(rtree_item_bucket(r.key), r.item_bucket) << std::hex << r.key;
    EXPECT_EQ(rtree_node_bucket(r.key), r.node_bucket) << std::hex << r.key;
  }
}

TEST(rtree_maps, taking_hands_the_entry_over_or_frees_it_and_an_absent_key_changes_nothing) {
  rtree_tree tree{};
  dynamic_rtree_init(&tree, vector3d(-10, -10, -10), vector3d(10, 10, 10));
  ASSERT_NE(tree.item_map, nullptr);
  // Two keys in neighbouring buckets and a third sharing the first one's.
  const uint32_t keys[] = {0x1000, 0x1010, 0x1000 + 16384 * 16};
  for (uint32_t k : keys) ASSERT_TRUE(rtree_item_map_set(tree.item_map, k, k + 1));
  ASSERT_EQ(rtree_item_bucket(keys[0]), rtree_item_bucket(keys[2]));

  const uint32_t absent = 0x2000;
  const uint32_t free_before = rtree_item_entry_pool().free_count();
  EXPECT_FALSE(rtree_item_map_take(tree.item_map, &absent, nullptr));
  EXPECT_EQ(rtree_item_entry_pool().free_count(), free_before);

  rtree_map_entry* out = nullptr;
  EXPECT_TRUE(rtree_item_map_take(tree.item_map, &keys[0], &out));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->value, keys[0] + 1);
  EXPECT_EQ(rtree_item_map_find(tree.item_map, keys[0]), nullptr);
  EXPECT_NE(rtree_item_map_find(tree.item_map, keys[2]), nullptr);  // its bucket neighbour stays
  EXPECT_EQ(rtree_item_entry_pool().free_count(), free_before);     // handed over, not freed
  rtree_item_entry_pool().give(out);

  EXPECT_TRUE(rtree_item_map_take(tree.item_map, &keys[2], nullptr));
  EXPECT_EQ(rtree_item_entry_pool().free_count(), free_before + 2);
  EXPECT_FALSE(rtree_item_map_take(tree.item_map, &keys[2], nullptr));
  dynamic_rtree_clear(&tree);
}

uint32_t in_use(rtree_pool& pool) { return pool.block_count() * pool.elements_per_block() - pool.free_count(); }

TEST(rtree_trees, clearing_returns_every_node_and_entry_and_leaves_no_root_or_maps) {
  const uint32_t nodes = in_use(rtree_node_pool()), items = in_use(rtree_item_entry_pool()),
                 node_entries = in_use(rtree_node_entry_pool());
  rtree_owner_record owner{};
  dynamic_rtree_create(&owner, vector3d(-100, -100, -100), vector3d(100, 100, 100));
  ASSERT_NE(owner.tree, nullptr);
  ASSERT_NE(owner.block, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(owner.tree) % 16, 0u);
  EXPECT_EQ(owner.tree->height, 0);
  EXPECT_EQ(in_use(rtree_node_pool()), nodes + 1);  // the root

  // A tree of a few levels, through the index's own steps.
  dynamic_rtree index;
  index.init(vector3d(-100, -100, -100), vector3d(100, 100, 100));
  for (uint32_t id = 1; id <= 500; ++id) {
    const float x = float(id % 23) * 8 - 90, z = float(id / 23) * 8 - 90;
    ASSERT_TRUE(index.update(id * 16, vector3d(x, 0, z), vector3d(x + 3, 2, z + 3)));
  }
  EXPECT_GE(index.tree()->height, 2);
  EXPECT_EQ(in_use(rtree_item_entry_pool()), items + 500);
  EXPECT_GT(in_use(rtree_node_entry_pool()), node_entries);
  rtree_tree* tree = const_cast<rtree_tree*>(index.tree());
  dynamic_rtree_clear(tree);
  EXPECT_EQ(tree->root, nullptr);
  EXPECT_EQ(tree->item_map, nullptr);
  EXPECT_EQ(tree->node_map, nullptr);
  EXPECT_EQ(tree->height, 0);
  EXPECT_EQ(in_use(rtree_node_pool()), nodes + 1);  // the other tree's root
  EXPECT_EQ(in_use(rtree_item_entry_pool()), items);
  EXPECT_EQ(in_use(rtree_node_entry_pool()), node_entries);
  // A cleared tree is initialised again before it is used.
  dynamic_rtree_init(tree, vector3d(-1, -1, -1), vector3d(1, 1, 1));
  EXPECT_NE(tree->root, nullptr);
  index.release();

  dynamic_rtree_destroy(&owner);
  EXPECT_EQ(owner.tree, nullptr);
  EXPECT_EQ(owner.block, nullptr);
  EXPECT_EQ(in_use(rtree_node_pool()), nodes);
}

TEST(rtree_trees, the_frame_centres_the_world_box_and_fills_the_quantum_range) {
  rtree_tree tree{};
  subdivision_tree_init(&tree, vector3d(100, -20, 5), vector3d(-100, 20, 5));
  EXPECT_FLOAT_EQ(tree.origin[0], 0.0f);
  EXPECT_FLOAT_EQ(tree.origin[1], 0.0f);
  EXPECT_FLOAT_EQ(tree.origin[2], 5.0f);
  EXPECT_FLOAT_EQ(tree.scale[0], 32765.0f / 100.0f);
  EXPECT_FLOAT_EQ(tree.scale[1], 32765.0f / 20.0f);
  EXPECT_FLOAT_EQ(tree.scale[2], 1.0f);  // a flat axis keeps world units
  // The world's corners land inside the clamp, one unit from it.
  rtree_entry e;
  rtree_entry_set_box(&e, vector3d(-100, -20, 5), vector3d(100, 20, 5), 0, tree.origin, tree.scale);
  EXPECT_EQ(e.box[0], 32766);
  EXPECT_EQ(e.box[1], 32766);
}

}  // namespace
