#include "physics/rtree/dynamic_rtree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "core/jobs/job_queue.h"
#include "crt/crt.h"

namespace {

struct box {
  vector3d lo, hi;
};

// Walks the whole tree and checks what every operation must keep: used
// entries first, every inner box the union of its child's entries, both maps
// pointing at the entries where they lie, no empty node below the root, all
// leaves at the height. Returns the filed ids.
std::vector<uint32_t> check_tree(const dynamic_rtree& index) {
  std::vector<uint32_t> ids;
  const rtree_tree* t = index.tree();
  if (t == nullptr || t->root == nullptr) return ids;
  struct open {
    const rtree_node* node;
    int32_t depth;
  };
  std::vector<open> stack{{t->root, 0}};
  while (!stack.empty()) {
    const open o = stack.back();
    stack.pop_back();
    const uint32_t used = rtree_node_used_count(o.node);
    for (uint32_t i = used; i < rtree_node_entries; ++i) EXPECT_FALSE(rtree_entry_used(o.node->entry[i]));
    if (o.node != t->root) {
      EXPECT_GT(used, 0u) << "an empty node below the root";
    }
    for (uint32_t i = 0; i < used; ++i) {
      const rtree_entry& e = o.node->entry[i];
      const uint32_t here = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&e));
      if (o.depth == t->height) {
        ids.push_back(e.child);
        const rtree_map_entry* m = rtree_item_map_find(t->item_map, e.child);
        EXPECT_TRUE(m != nullptr && m->value == here) << "item " << e.child;
        continue;
      }
      const rtree_node* child = rtree_child_node(t, e.child);
      const rtree_map_entry* m =
          rtree_node_map_find(t->node_map, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(child)));
      EXPECT_TRUE(m != nullptr && m->value == here) << "node at depth " << o.depth + 1;
      // Exactly the union: insertion grows it by what it adds, removal
      // refits it.
      rtree_entry refit = e;
      rtree_entry_refit(t, &refit);
      EXPECT_EQ(std::memcmp(&refit, &e, sizeof e), 0) << "a box that is not its child's union";
      stack.push_back({child, o.depth + 1});
    }
  }
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "an id filed twice";
  EXPECT_EQ(ids.size(), index.size());
  return ids;
}

std::set<uint32_t> at_point(const dynamic_rtree& index, const vector3d& p) {
  std::set<uint32_t> found;
  index.visit_point(p, [&](uint32_t id) { found.insert(id); });
  return found;
}

bool holds(const box& b, const vector3d& p) {
  return p.x >= b.lo.x && p.x <= b.hi.x && p.y >= b.lo.y && p.y <= b.hi.y && p.z >= b.lo.z && p.z <= b.hi.z;
}

struct rtree_index : ::testing::Test {
  dynamic_rtree index;
  void SetUp() override { index.init(vector3d(-1000, -1000, -1000), vector3d(1000, 1000, 1000)); }
};

TEST_F(rtree_index, updating_an_absent_id_files_it_and_updating_again_moves_it) {
  EXPECT_FALSE(index.contains(5));
  ASSERT_TRUE(index.update(5, vector3d(12, 12, 12), vector3d(10, 10, 10)));  // corners in any order
  EXPECT_TRUE(index.contains(5));
  EXPECT_EQ(at_point(index, vector3d(11, 11, 11)), std::set<uint32_t>{5});
  ASSERT_TRUE(index.update(5, vector3d(500, 0, 500), vector3d(510, 10, 510)));
  EXPECT_EQ(index.size(), 1u);
  EXPECT_TRUE(at_point(index, vector3d(11, 11, 11)).empty());
  EXPECT_EQ(at_point(index, vector3d(505, 5, 505)), std::set<uint32_t>{5});
  EXPECT_EQ(check_tree(index), std::vector<uint32_t>{5});
}

TEST_F(rtree_index, removing_an_absent_id_answers_false_and_changes_nothing) {
  for (uint32_t id = 1; id <= 20; ++id) index.update(id, vector3d(float(id), 0, 0), vector3d(float(id) + 1, 1, 1));
  const std::vector<uint32_t> before = check_tree(index);
  const int32_t height = index.tree()->height;
  EXPECT_FALSE(index.remove(99));
  EXPECT_EQ(check_tree(index), before);
  EXPECT_EQ(index.tree()->height, height);
  EXPECT_TRUE(index.remove(7));
  EXPECT_FALSE(index.remove(7));
  EXPECT_EQ(index.size(), 19u);
}

TEST_F(rtree_index, the_ninth_entry_splits_the_leaf_root_under_a_new_root_of_two) {
  for (uint32_t id = 0; id < 8; ++id) index.update(id, vector3d(float(id) * 10, 0, 0), vector3d(float(id) * 10 + 1, 1, 1));
  EXPECT_EQ(index.tree()->height, 0);
  const rtree_node* old_root = index.tree()->root;
  index.update(8, vector3d(80, 0, 0), vector3d(81, 1, 1));
  EXPECT_EQ(index.tree()->height, 1);
  EXPECT_NE(index.tree()->root, old_root);
  EXPECT_EQ(rtree_node_used_count(index.tree()->root), 2u);
  EXPECT_EQ(check_tree(index).size(), 9u);
  for (uint32_t id = 0; id < 9; ++id)
    EXPECT_EQ(at_point(index, vector3d(float(id) * 10 + 0.5f, 0.5f, 0.5f)), std::set<uint32_t>{id});
}

// The node that holds an id's leaf entry.
const rtree_node* leaf_node_of(const dynamic_rtree& index, uint32_t id) {
  const rtree_map_entry* m = rtree_item_map_find(index.tree()->item_map, id);
  if (m == nullptr) return nullptr;
  return reinterpret_cast<const rtree_node*>(static_cast<uintptr_t>(m->value) & ~uintptr_t(127));
}

TEST_F(rtree_index, an_entry_goes_under_the_subtree_that_grows_least) {
  // Four boxes near x = 0 and five near x = 500 split into two leaves.
  const float at[9] = {500, 0, 510, 10, 520, 20, 530, 30, 540};
  for (uint32_t id = 0; id < 9; ++id) index.update(id, vector3d(at[id], 0, 0), vector3d(at[id] + 5, 5, 5));
  ASSERT_EQ(index.tree()->height, 1);
  const rtree_node* near_0 = leaf_node_of(index, 1);
  const rtree_node* near_500 = leaf_node_of(index, 0);
  ASSERT_NE(near_0, near_500);
  // Inside the second's box (no growth), beside it, and beside the first.
  index.update(20, vector3d(512, 1, 1), vector3d(514, 2, 2));
  index.update(21, vector3d(560, 0, 0), vector3d(565, 5, 5));
  index.update(22, vector3d(-30, 0, 0), vector3d(-25, 5, 5));
  EXPECT_EQ(leaf_node_of(index, 20), near_500);
  EXPECT_EQ(leaf_node_of(index, 21), near_500);
  EXPECT_EQ(leaf_node_of(index, 22), near_0);
  check_tree(index);
}

TEST_F(rtree_index, removing_every_entry_empties_the_tree_and_its_height_is_0_again) {
  const uint32_t nodes_before = rtree_node_pool().block_count() * 1024 - rtree_node_pool().free_count();
  for (uint32_t id = 0; id < 300; ++id)
    index.update(id, vector3d(float(id % 17) * 20, float(id / 17) * 20, 0), vector3d(float(id % 17) * 20 + 5, float(id / 17) * 20 + 5, 5));
  EXPECT_GE(index.tree()->height, 2);
  for (uint32_t id = 0; id < 300; id += 2) ASSERT_TRUE(index.remove(id));
  check_tree(index);
  for (uint32_t id = 1; id < 300; id += 2) ASSERT_TRUE(index.remove(id));
  EXPECT_EQ(index.tree()->height, 0);
  EXPECT_EQ(rtree_node_used_count(index.tree()->root), 0u);
  EXPECT_EQ(index.size(), 0u);
  EXPECT_TRUE(check_tree(index).empty());
  // Only the root is left of the tree's nodes.
  EXPECT_EQ(rtree_node_pool().block_count() * 1024 - rtree_node_pool().free_count(), nodes_before);
  // And it takes entries again.
  index.update(3, vector3d(0, 0, 0), vector3d(1, 1, 1));
  EXPECT_EQ(at_point(index, vector3d(0.5f, 0.5f, 0.5f)), std::set<uint32_t>{3});
}

TEST_F(rtree_index, random_updates_and_removals_keep_the_tree_and_its_answers_right) {
  srand(1234);
  std::map<uint32_t, box> filed;
  auto coordinate = [] { return (float(rand()) / 32767.0f * 2 - 1) * 900; };
  for (int round = 0; round < 40000; ++round) {
    const uint32_t id = uint32_t(rand() % 2000);
    if (rand() % 3 != 0) {
      const vector3d a(coordinate(), coordinate(), coordinate());
      const vector3d b(a.x + float(rand() % 100 + 1), a.y + float(rand() % 100 + 1), a.z + float(rand() % 100 + 1));
      ASSERT_TRUE(index.update(id, a, b));
      filed[id] = {a, b};
    } else {
      ASSERT_EQ(index.remove(id), filed.erase(id) == 1);
    }
    if (round % 10000 == 9999) {
      std::vector<uint32_t> expected;
      for (auto& [k, v] : filed) expected.push_back(k);
      ASSERT_EQ(check_tree(index), expected);
    }
  }
  // Every box that holds a point is found there; what else is found lies
  // within a quantum or two of the point.
  const float slack = 2.0f * 1000.0f / 32765.0f;
  for (int q = 0; q < 300; ++q) {
    const vector3d p(coordinate(), coordinate(), coordinate());
    const std::set<uint32_t> found = at_point(index, p);
    for (auto& [id, b] : filed) {
      if (holds(b, p)) {
        EXPECT_TRUE(found.count(id)) << id;
      }
      const box wide{vector3d(b.lo.x - slack, b.lo.y - slack, b.lo.z - slack),
                     vector3d(b.hi.x + slack, b.hi.y + slack, b.hi.z + slack)};
      if (found.count(id)) {
        EXPECT_TRUE(holds(wide, p)) << id;
      }
    }
  }
}

TEST_F(rtree_index, a_segment_finds_the_boxes_it_passes_through) {
  index.update(1, vector3d(0, 0, 0), vector3d(10, 10, 10));
  index.update(2, vector3d(100, 0, 0), vector3d(110, 10, 10));
  index.update(3, vector3d(0, 200, 0), vector3d(10, 210, 10));
  std::set<uint32_t> found;
  auto collect = [&](uint32_t id) { found.insert(id); };
  index.visit_segment(vector3d(-50, 5, 5), vector3d(150, 5, 5), collect);  // through 1 and 2, ends outside
  EXPECT_EQ(found, (std::set<uint32_t>{1, 2}));
  found.clear();
  index.visit_segment(vector3d(5, 300, 5), vector3d(5, 100, 5), collect);  // falls short of 1
  EXPECT_EQ(found, std::set<uint32_t>{3});
  found.clear();
  index.visit_segment(vector3d(-50, 60, 5), vector3d(60, -50, 5), collect);  // a diagonal through 1
  EXPECT_EQ(found, std::set<uint32_t>{1});
  found.clear();
  index.visit_segment(vector3d(20, 20, 5), vector3d(90, -50, 5), collect);  // between 1 and 2
  EXPECT_TRUE(found.empty());
}

TEST(rtree_index_lifecycle, an_uninitialised_or_released_index_files_and_finds_nothing) {
  dynamic_rtree index;
  EXPECT_FALSE(index.update(1, vector3d(0, 0, 0), vector3d(1, 1, 1)));
  EXPECT_FALSE(index.remove(1));
  EXPECT_TRUE(at_point(index, vector3d(0.5f, 0.5f, 0.5f)).empty());
  index.sync();
  index.init(vector3d(-10, -10, -10), vector3d(10, 10, 10));
  EXPECT_TRUE(index.insert_sphere(1, vector3d(0, 0, 0), 2));
  EXPECT_FALSE(index.insert_sphere(1, vector3d(0, 0, 0), 0));  // no radius: unfiled
  EXPECT_FALSE(index.contains(1));
  index.update(2, vector3d(0, 0, 0), vector3d(1, 1, 1));
  index.release();
  EXPECT_FALSE(index.initialised());
  EXPECT_TRUE(at_point(index, vector3d(0.5f, 0.5f, 0.5f)).empty());
  EXPECT_FALSE(index.contains(2));
}

TEST_F(rtree_index, the_stress_job_runs_the_round_count_its_second_word_gives) {
  // The job over one index and the same rounds run directly over another
  // from the same seed: the same draws, so the same ids filed, and the
  // generator left at the same place.
  dynamic_rtree direct;
  direct.init(vector3d(-1000, -1000, -1000), vector3d(1000, 1000, 1000));
  srand(77);
  dynamic_rtree_stress(direct, 3000);
  const int next_direct = rand();
  jq_job job{};
  job.payload[0] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&index));
  job.payload[1] = 3000;
  srand(77);
  dynamic_rtree_stress_job(&job);
  EXPECT_EQ(rand(), next_direct);
  EXPECT_EQ(check_tree(index), check_tree(direct));
  EXPECT_GT(index.size(), 500u);
}

TEST_F(rtree_index, after_stress_rounds_box_queries_answer_as_a_plain_box_list) {
  // The stress rounds' own draws, mirrored into a list of boxes: every box
  // that meets a query box is found, and nothing is found that lies more
  // than a quantum or two away from it.
  std::map<uint32_t, box> filed;
  srand(4321);
  auto unit = [] { return float(rand()) / 32767.0f * 2.0f - 1.0f; };
  for (int round = 0; round < 20000; ++round) {
    if (rand() % 2 == 0) {
      const uint32_t id = uint32_t(rand() % 10000);
      vector3d a;
      a.x = unit() * 900.0f;
      a.y = unit() * 900.0f;
      a.z = unit() * 900.0f;
      vector3d b;
      b.x = a.x + 51.0f + unit() * 50.0f;
      b.y = a.y + 51.0f + unit() * 50.0f;
      b.z = a.z + 51.0f + unit() * 50.0f;
      ASSERT_TRUE(index.update(id, a, b));
      filed[id] = {a, b};
    } else {
      const uint32_t id = uint32_t(rand() % 10000);
      ASSERT_EQ(index.remove(id), filed.erase(id) == 1);
    }
  }
  std::vector<uint32_t> expected;
  for (auto& [k, v] : filed) expected.push_back(k);
  ASSERT_EQ(check_tree(index), expected);
  const float slack = 2.0f * 1000.0f / 32765.0f;
  auto meets = [](const box& b, const vector3d& lo, const vector3d& hi, float widen) {
    return b.lo.x - widen <= hi.x && b.hi.x + widen >= lo.x && b.lo.y - widen <= hi.y && b.hi.y + widen >= lo.y &&
           b.lo.z - widen <= hi.z && b.hi.z + widen >= lo.z;
  };
  for (int q = 0; q < 200; ++q) {
    const vector3d lo(unit() * 900.0f, unit() * 900.0f, unit() * 900.0f);
    const vector3d hi(lo.x + 80.0f, lo.y + 80.0f, lo.z + 80.0f);
    std::set<uint32_t> found;
    index.visit_box(lo, hi, [&](uint32_t id) { found.insert(id); });
    for (auto& [id, b] : filed) {
      if (meets(b, lo, hi, 0.0f)) {
        EXPECT_TRUE(found.count(id)) << id;
      }
      if (found.count(id)) {
        EXPECT_TRUE(meets(b, lo, hi, slack)) << id;
      }
    }
  }
}

TEST(rtree_index_threads, stress_runs_on_several_threads_over_the_shared_pools) {
  // Three indexes driven by the stress rounds at once, and a reader of the
  // first walking it while its writer updates it.
  constexpr int indexes = 3;
  dynamic_rtree index[indexes];
  for (dynamic_rtree& i : index) i.init(vector3d(-1000, -1000, -1000), vector3d(1000, 1000, 1000));
  std::vector<std::thread> workers;
  for (int i = 0; i < indexes; ++i) workers.emplace_back([&, i] { dynamic_rtree_stress(index[i], 20000); });
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done) {
      // (A read hold is not taken again inside another while a writer may
      // be waiting: the writer owns the lock's word until readers drain.)
      uint32_t seen = 0;
      index[0].visit_box(vector3d(-1000, -1000, -1000), vector3d(1000, 1000, 1000), [&](uint32_t) { ++seen; });
      EXPECT_LE(seen, 10000u);
    }
  });
  for (std::thread& w : workers) w.join();
  done = true;
  reader.join();
  for (dynamic_rtree& i : index) {
    const std::vector<uint32_t> ids = check_tree(i);
    EXPECT_GT(ids.size(), 100u);
    EXPECT_LT(ids.back(), 10000u);
  }
}

}  // namespace
