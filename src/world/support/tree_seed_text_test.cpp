// The world's reading of the tree seed text, over the tree manager that
// keeps the seeds: at most 30 seeds, missing numbers read as 0, and nothing
// read past the text's length (the resource's text has no terminator).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/trees/tree_manager.h"

namespace {

struct seed_row {
  std::string name;
  uint32_t first, second;
};

std::vector<seed_row> seeds_of(const std::string& text, size_t length) {
  SpeedTreeManager m;
  m.parse_seeds(text.data(), static_cast<uint32_t>(length));
  std::vector<seed_row> out;
  for (const tree_seed& s : m.seed_list()) out.push_back({s.name, s.seeds[0], s.seeds[1]});
  return out;
}

TEST(TreeSeedText, ThirtyOneSeedsGiveThirty) {
  std::string text;
  for (int i = 0; i < 31; ++i) text += "Oak" + std::to_string(i) + " " + std::to_string(i) + " " + std::to_string(2 * i) + "\r\n";
  const std::vector<seed_row> seeds = seeds_of(text, text.size());
  ASSERT_EQ(seeds.size(), 30u);
  EXPECT_EQ(seeds[29].name, "Oak29");
  EXPECT_EQ(seeds[29].first, 29u);
  EXPECT_EQ(seeds[29].second, 58u);
}

struct seed_case {
  const char* text;
  size_t length;  // of the text given to the parse
  std::vector<seed_row> expected;
};

void expect_seeds(const seed_case& r) {
  const std::vector<seed_row> seeds = seeds_of(r.text, r.length);
  ASSERT_EQ(seeds.size(), r.expected.size()) << r.text << " / " << r.length;
  for (size_t i = 0; i < seeds.size(); ++i) {
    EXPECT_EQ(seeds[i].name, r.expected[i].name) << r.text;
    EXPECT_EQ(seeds[i].first, r.expected[i].first) << r.text;
    EXPECT_EQ(seeds[i].second, r.expected[i].second) << r.text;
  }
}

TEST(TreeSeedText, TheLengthBoundsTheTextAndAnySeparatorSplitsIt) {
  const seed_case rows[] = {
      {"a\t1\n2\rb 3 4", 13, {{"a", 1, 2}, {"b", 3, 4}}},
      // The bytes past the length are not the text's: "b" starts beyond it.
      {"a 1 2 b 3 4", 6, {{"a", 1, 2}}},
      {"  ", 2, {}},
      {"", 0, {}},
  };
  for (const seed_case& r : rows) expect_seeds(r);
}

// A last seed whose numbers are missing reads them as 0 rather than being
// dropped.
TEST(TreeSeedText, AMissingNumberReadsAsZero) {
  const seed_case rows[] = {
      {"a 1 2 b 3", 9, {{"a", 1, 2}, {"b", 3, 0}}},
      {"a 1 2 b", 7, {{"a", 1, 2}, {"b", 0, 0}}},
  };
  for (const seed_case& r : rows) expect_seeds(r);
}

}  // namespace
