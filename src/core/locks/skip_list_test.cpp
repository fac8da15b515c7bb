#include "core/locks/skip_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Items keep their key in the fourth word.
struct item {
  uint32_t words[4];
};

// A hand-built list: nodes are word arrays {item, successor at level 0, 1, ...}.
struct fixture_list {
  std::vector<item> items;
  std::vector<std::vector<void*>> nodes;
  std::vector<void*> head;
  skip_list list = {41, 7, nullptr, 0};

  // keys ascending; levels[i] = highest level of node i.
  fixture_list(const std::vector<uint32_t>& keys, const std::vector<uint32_t>& levels, uint32_t top) {
    items.resize(keys.size());
    nodes.resize(keys.size());
    head.assign(2 + top, nullptr);
    std::vector<void**> last(top + 1, head.data());
    for (size_t i = 0; i < keys.size(); ++i) {
      items[i] = {{0, 0, 0, keys[i]}};
      nodes[i].assign(2 + levels[i], nullptr);
      nodes[i][0] = &items[i];
      for (uint32_t level = 0; level <= levels[i]; ++level) {
        last[level][1 + level] = nodes[i].data();
        last[level] = nodes[i].data();
      }
    }
    list.head = head.data();
    list.top_level = top;
  }

  void* find(uint32_t key) const {
    uint32_t holder[2] = {0xDEADBEEF, key};
    return list.find(holder);
  }
};

TEST(SkipList, EmptyListFindsNothing) {
  skip_list list = {41, 7, nullptr, 0};
  uint32_t holder[2] = {0, 5};
  EXPECT_EQ(list.find(holder), nullptr);
}

TEST(SkipList, FindsEveryPresentKeyAndNothingElse) {
  // Keys include values above 0x7FFFFFFF: they compare as unsigned.
  fixture_list f({3, 10, 20, 35, 0x80000000u, 0xFFFFFFF0u}, {0, 2, 0, 1, 2, 0}, 2);
  for (size_t i = 0; i < f.items.size(); ++i) EXPECT_EQ(f.find(f.items[i].words[3]), &f.items[i]);
  EXPECT_EQ(f.find(1), nullptr);             // below every key
  EXPECT_EQ(f.find(11), nullptr);            // between keys
  EXPECT_EQ(f.find(0xFFFFFFFFu), nullptr);   // above every key
  EXPECT_EQ(f.find(0xFFFFFFF0u), &f.items[5]);  // the largest
}

TEST(SkipList, SearchStartsAtTheTopLevelInUse) {
  // Only level 0 is in use although the head has room for more.
  fixture_list f({1, 2, 3}, {0, 0, 0}, 0);
  EXPECT_EQ(f.find(3), &f.items[2]);
  EXPECT_EQ(f.find(4), nullptr);
}

}  // namespace
