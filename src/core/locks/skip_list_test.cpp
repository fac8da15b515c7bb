#include "core/locks/skip_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "crt/crt.h"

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
    list.header = head.data();
    list.top_level = static_cast<int32_t>(top);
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

// Objects of the registries keep their key where their policy reads it; here
// the fourth word, as the resource dictionaries do.
item make_item(uint32_t key) { return item{{0, 0, 0, key}}; }

TEST(SkipList, RandomLevelTakesTwoBitsAStepAndRefillsAfterSeven) {
  // Pairs from the low end: 00 00 01 -> level 2.
  skip_list list = {0x10u, 7, nullptr, 0};
  EXPECT_EQ(list.random_level(), 2);
  EXPECT_EQ(list.random_bits, 0u);
  EXPECT_EQ(list.pairs_left, 4u);

  // A value of zero gives seven zero pairs; the count carries across the
  // refill from rand(), and the level never passes 15.
  srand(1);
  uint32_t first = static_cast<uint32_t>(rand());
  srand(1);
  skip_list zero = {0, 7, nullptr, 0};
  int32_t expected = 7;
  for (uint32_t bits = first; (bits & 3u) == 0 && expected < 15; bits >>= 2) ++expected;
  EXPECT_EQ(zero.random_level(), expected);

  skip_list cap = {0, 7, nullptr, 0};
  srand(1);
  for (int i = 0; i < 200; ++i) EXPECT_LE(cap.random_level(), 15);
}

// Over a million draws each level is a quarter as likely as the one below
// it, and every rand() value feeds exactly seven 2-bit groups: the next
// rand() after the draws is the one that follows the groups consumed.
TEST(SkipList, LevelsOverAMillionDrawsFollowTheQuarterRule) {
  srand(12345);
  skip_list list;
  list.construct();
  constexpr int draws = 1000000;
  int64_t count[16] = {};
  int64_t groups = 0;
  for (int i = 0; i < draws; ++i) {
    const int32_t level = skiplist_random_level(list);
    ASSERT_GE(level, 0);
    ASSERT_LE(level, 15);
    ++count[level];
    groups += level + 1;
  }
  // A fraction of a million draws lies within 0.0005 (one standard
  // deviation) of its probability; 0.002 still tells a group of another
  // width or an eighth group per value (level 0 near 0.72).
  double expected = 0.75;
  for (int level = 0; level < 6; ++level, expected /= 4.0) {
    EXPECT_NEAR(static_cast<double>(count[level]) / draws, expected, 0.002) << "level " << level;
  }
  // construct() drew one value and each seventh group drew the next.
  const int next = rand();
  const int64_t values_drawn = 1 + groups / 7;
  srand(12345);
  int last = 0;
  for (int64_t i = 0; i < values_drawn; ++i) last = rand();
  EXPECT_EQ(next, rand());
  EXPECT_EQ(list.pairs_left, static_cast<uint32_t>(7 - groups % 7));
  EXPECT_EQ(list.random_bits, static_cast<uint32_t>(last) >> (2 * (groups % 7)));
}

// Two rand() values of 0 in a row after an empty word: 21 zero groups, and
// the level still stops at 15.
TEST(SkipList, LevelStopsAtFifteenHoweverManyZeroGroupsFollow) {
  // The generator state whose next two results are both 0: bits 16-30 of
  // the state are zero after each step.
  const uint32_t a = 214013u, c = 2531011u;
  uint32_t a_inverse = a;  // Newton's iteration for a^-1 mod 2^32
  for (int i = 0; i < 5; ++i) a_inverse *= 2u - a * a_inverse;
  uint32_t seed = 0;
  bool found = false;
  for (uint32_t high = 0; high < 2 && !found; ++high) {
    for (uint32_t low = 0; low < 0x10000u && !found; ++low) {
      const uint32_t first = high << 31 | low;
      const uint32_t second = first * a + c;
      if ((second >> 16 & 0x7FFFu) != 0) continue;
      seed = (first - c) * a_inverse;
      found = true;
    }
  }
  ASSERT_TRUE(found);
  srand(seed);
  ASSERT_EQ(rand(), 0);
  ASSERT_EQ(rand(), 0);
  srand(seed);
  skip_list list = {0, 7, nullptr, 0};
  EXPECT_EQ(skiplist_random_level(list), 15);
}

TEST(SkipList, InsertFindRemoveKeepTheKeyOrder) {
  srand(7);
  skip_list list;
  list.construct();
  EXPECT_EQ(list.pairs_left, 7u);
  std::vector<item> items;
  for (uint32_t i = 0; i < 200; ++i) items.push_back(make_item((i * 2654435761u) ^ 0x80000000u));
  for (item& it : items) EXPECT_EQ(list.insert<skip_list_word3_key>(&it), nullptr);
  for (item& it : items) EXPECT_EQ(list.find_key<skip_list_word3_key>(it.words[3]), &it);
  // Level 0 runs in increasing unsigned order.
  uint32_t previous = 0;
  int count = 0;
  for (void** n = static_cast<void**>(list.header[1]); n != nullptr; n = static_cast<void**>(n[1]), ++count) {
    uint32_t key = static_cast<item*>(n[0])->words[3];
    if (count > 0) {
      EXPECT_GT(key, previous);
    }
    previous = key;
  }
  EXPECT_EQ(count, 200);
  for (size_t i = 0; i < items.size(); i += 2) EXPECT_TRUE(list.remove<skip_list_word3_key>(&items[i]));
  for (size_t i = 0; i < items.size(); ++i)
    EXPECT_EQ(list.find_key<skip_list_word3_key>(items[i].words[3]), i % 2 ? &items[i] : nullptr);
  list.clear<skip_list_word3_key>();
  EXPECT_EQ(list.header, nullptr);
  EXPECT_EQ(list.top_level, 0);
}

TEST(SkipList, TheFirstObjectOfAKeyWinsAndOnlyItCanBeRemoved) {
  skip_list list = {0x5555u, 7, nullptr, 0};
  item a = make_item(42), b = make_item(42);
  EXPECT_EQ(list.insert<skip_list_word3_key>(&a), nullptr);
  // Level capped at top_level + 1 on the first insertion.
  EXPECT_GE(list.top_level, 0);
  EXPECT_LE(list.top_level, 1);
  EXPECT_EQ(list.insert<skip_list_word3_key>(&b), &a);
  EXPECT_FALSE(list.remove<skip_list_word3_key>(&b));
  EXPECT_EQ(list.find_key<skip_list_word3_key>(42), &a);
  EXPECT_TRUE(list.remove<skip_list_word3_key>(&a));
  EXPECT_FALSE(list.remove<skip_list_word3_key>(&a));
  EXPECT_EQ(list.find_key<skip_list_word3_key>(42), nullptr);
  EXPECT_EQ(list.top_level, 0);
  list.clear<skip_list_word3_key>();
}

TEST(SkipList, TheListGrowsByAtMostOneLevelPerInsertion) {
  // All-zero random bits would ask for level 15 each time.
  skip_list list = {0, 7, nullptr, 0};
  srand(3);
  std::vector<item> items;
  for (uint32_t i = 0; i < 20; ++i) items.push_back(make_item(100 + i));
  for (uint32_t i = 0; i < 20; ++i) {
    int32_t before = list.header == nullptr ? 0 : list.top_level;
    list.insert<skip_list_word3_key>(&items[i]);
    EXPECT_LE(list.top_level, before + 1);
    EXPECT_LE(list.top_level, skip_list::max_level);
  }
  list.clear<skip_list_word3_key>();
}

}  // namespace
