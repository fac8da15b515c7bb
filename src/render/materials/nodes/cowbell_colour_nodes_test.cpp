/*
 * Checks the colour nodes against matrices worked out by hand, and their layouts against the
 * fixture constants at build time. The key blending is tested through the static sample_keys with
 * phases taken from a real node, then each node's apply is run on a state whose fourth column
 * holds junk, to show when that column is rewritten and when it is left alone.
 */
#include "render/materials/nodes/cowbell_colour_nodes.h"

#include <gtest/gtest.h>

#include <vector>

#include "fixtures/render_data/materials/cowbell_writer.h"

namespace {

namespace L = cowbell_layout;
// Loaded nodes are read from mashed images, so a member added or moved in a class has to break the
// build here until the layout constants agree.
static_assert(sizeof(CowbellAdjustmentsOverTime) == L::adjustments_over_time &&
              offsetof(CowbellAdjustmentsOverTime, keys) == L::adjustments_over_time_keys);
static_assert(sizeof(CowbellAdjustmentLayersLibrary) == L::adjustment_layers_library);
static_assert(sizeof(AdjustmentLayersLibrary) == L::adjustment_library &&
              offsetof(AdjustmentLayersLibrary, entries) == L::adjustment_library_entries);
static_assert(sizeof(cowbell_colour_matrix) == sizeof(cowbell_colour_key));

// Key k: element (r, c) is k x (3r + c + 1), so a blend of keys j and k
// with weights (1 - f, f) is key (1 - f) j + f k.
cowbell_colour_key key(float k) {
  cowbell_colour_key out;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) out.rows[r][c] = k * static_cast<float>(3 * r + c + 1);
  return out;
}

// Checks that m is key(k) as a matrix. The fourth column is compared exactly because it is
// assigned, not computed.
void expect_key_matrix(const matrix4x4& m, float k, const char* what) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(m.m[r][c], k * static_cast<float>(3 * r + c + 1)) << what;
    EXPECT_EQ(m.m[r][3], r == 3 ? 1.0f : 0.0f) << what;
  }
}

matrix4x4 mat(const float (&e)[4][4]) {
  matrix4x4 m;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m.m[r][c] = e[r][c];
  return m;
}

matrix4x4 filled(float value) {
  matrix4x4 m;
  for (auto& row : m.m)
    for (float& e : row) e = value;
  return m;
}

TEST(CowbellAdjustmentsOverTime, BlendsEachKeyIntoTheNextAndTheLastBackIntoTheFirst) {
  // Keys 1 and 3: at rate 1 the first half of a second runs 1 -> 3, the
  // second 3 -> 1.
  const cowbell_colour_key two[] = {key(1.0f), key(3.0f)};
  const cowbell_colour_key one[] = {key(5.0f)};
  // The expected value is the k of the blended key. Time 0.125 with two keys gives x = 0.25, so
  // 0.75 x 1 + 0.25 x 3 = 1.5. Time -0.375 has phase 0.625, so x = 1.25 and 0.75 x 3 + 0.25 x 1 =
  // 2.5.
  struct row {
    const char* what;
    const cowbell_colour_key* keys;
    uint32_t count;
    float rate, time, expected;
  } rows[] = {
      {"a quarter into the first pair", two, 2, 1.0f, 0.125f, 1.5f},
      {"half way between the keys", two, 2, 1.0f, 0.25f, 2.0f},
      {"the last key blends into the first", two, 2, 1.0f, 0.625f, 2.5f},
      {"a negative time wraps by floor", two, 2, 1.0f, -0.375f, 2.5f},
      {"rate 0 holds the first key", two, 2, 0.0f, 7.3f, 1.0f},
      {"one key at any time", one, 1, 2.0f, 0.4f, 5.0f},
      {"whole cycles come back to the first key", two, 2, 0.5f, 4.0f, 1.0f},
  };
  for (const row& r : rows) {
    CowbellAdjustmentsOverTime node;
    node.rate = r.rate;
    CowbellState state{};
    state.time = r.time;
    // Starts from 9 in every entry, so one that sample_keys fails to write shows up in the
    // comparison.
    matrix4x4 m = filled(9.0f);
    CowbellAdjustmentsOverTime::sample_keys(m, r.keys, r.count, node.phase(state));
    expect_key_matrix(m, r.expected, r.what);
  }
  matrix4x4 untouched = filled(9.0f);
  CowbellAdjustmentsOverTime::sample_keys(untouched, nullptr, 0, 0.5f);
  EXPECT_EQ(untouched.m[1][2], 9.0f);
}

TEST(CowbellAdjustmentsOverTime, PutsTheBlendAfterTheStateColourMatrix) {
  std::vector<cowbell_colour_key> keys(1);
  // Halves every channel and adds 0.25 to red. A single key blends with itself, so the phase has
  // no effect on the result.
  keys[0] = cowbell_colour_key{{{0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, 0.5f}, {0.25f, 0, 0}}};
  CowbellAdjustmentsOverTime node;
  node.rate = 1.0f;
  for (const cowbell_colour_key& k : keys) node.keys.push_back(k);

  CowbellState state{};
  // diag(2, 3, 4), translation (1, 1, 1); the fourth column is not read.
  state.diffuse_colour_matrix = mat({{2, 0, 0, 5}, {0, 3, 0, 5}, {0, 0, 4, 5}, {1, 1, 1, 5}});
  node.apply(state);
  // The order of the product shows in the fourth row: red is 1 x 0.5 + 0.25 = 0.75, whereas the
  // key applied first would give 0.25 x 2 + 1 = 1.5.
  const float expected[4][4] = {{1, 0, 0, 0}, {0, 1.5f, 0, 0}, {0, 0, 2, 0}, {0.75f, 0.5f, 0.5f, 1}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(state.diffuse_colour_matrix.m[r][c], expected[r][c]) << r << c;

  // Without keys the identity follows: only the fourth column changes.
  node.keys.release();
  state.diffuse_colour_matrix = mat({{2, 0, 0, 5}, {0, 3, 0, 5}, {0, 0, 4, 5}, {1, 1, 1, 5}});
  node.apply(state);
  const float same[4][4] = {{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {1, 1, 1, 1}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(state.diffuse_colour_matrix.m[r][c], same[r][c]) << r << c;
}

TEST(CowbellAdjustmentLayersLibrary, AppliesTheEntryOfTheVariationWhenTheLibraryIsThere) {
  alignas(16) AdjustmentLayersLibrary library{};
  library.entries.push_back(key(1.0f));
  library.entries.push_back(cowbell_colour_key{{{0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0.5f}}});
  CowbellAdjustmentLayersLibrary node;
  // A name with a null target stands for a library that is not loaded.
  node.library = {1u, nullptr};

  const matrix4x4 start = mat({{1, 2, 3, 7}, {4, 5, 6, 7}, {7, 8, 9, 7}, {1, 0, 0, 7}});
  CowbellState state{};
  state.variation = 3;  // 3 mod 2: the second entry, which swaps red and green
  state.diffuse_colour_matrix = start;
  node.apply(state);  // no library: nothing changes, not even the fourth column
  // The 7 from start would have become 0 had the compose run.
  EXPECT_EQ(state.diffuse_colour_matrix.m[3][3], 7.0f);

  node.library.target = &library;
  node.apply(state);
  // Row (1, 2, 3) becomes (2, 1, 3). The fourth row (1, 0, 0) is swapped to (0, 1, 0) and then
  // gains the entry's offset of 0.5 in blue.
  const float expected[4][4] = {{2, 1, 3, 0}, {5, 4, 6, 0}, {8, 7, 9, 0}, {0, 1, 0.5f, 0}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(state.diffuse_colour_matrix.m[r][c], expected[r][c]) << r << c;

  // The node drops only its reference; the entries pushed onto the local library are released
  // separately below.
  node.release_members();
  EXPECT_EQ(node.library.target, nullptr);
  library.entries.release();
}

}  // namespace
