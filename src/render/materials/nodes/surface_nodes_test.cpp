/*
 * Checks the surface nodes against numbers worked out by hand. Nodes with lists are built as
 * images by cowbell_writer and read through load, while plain value nodes are filled in directly.
 * The cases start from a known state, usually from state_at, apply one node or a short chain and
 * compare the fields it writes, and in places those it must leave. A loaded result has to stay in
 * a variable while its root is used, since the root points into the bytes held beside it.
 */
#include "render/materials/nodes/surface_nodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <vector>

#include "fixtures/render_data/materials/cowbell_writer.h"
#include "render/materials/cowbell_phat.h"
#include "render/materials/nodes/cowbell_test_support.h"

namespace {

namespace L = cowbell_layout;
// The image is read in place, so a member added, resized or moved would make the class read the
// wrong bytes. These checks stop the build when a class and cowbell_layout disagree.
static_assert(sizeof(CowbellTint) == L::keyed && sizeof(CowbellAlpha) == L::keyed &&
              sizeof(CowbellPhatOpacity) == L::keyed);
static_assert(offsetof(CowbellTint, keys) == L::keys && offsetof(CowbellAlpha, keys) == L::keys);
static_assert(sizeof(CowbellAdjustments) == L::adjustments &&
              offsetof(CowbellAdjustments, entries) == L::adjustments_entries);
static_assert(sizeof(CowbellAdjustmentLayersLibrary) == L::adjustment_layers_library);

template <class T>
using loaded = cowbell_loaded<T>;

template <class T>
loaded<T> load(const std::function<size_t(cowbell_writer&)>& build) {
  cowbell_writer w;
  // build adds the nodes and returns the root, which finish needs to complete the image, so the
  // two calls cannot be swapped.
  const size_t root = build(w);
  return loaded<T>(w.finish(root));
}

// A colour matrix whose every element differs, fourth column included, so a
// misplaced or missed element shows.
matrix4x4 numbered() {
  matrix4x4 m;
  // The values run from 1 at [0][0] to 16 at [3][3]. None is 0, so a column that a node clears
  // cannot be mistaken for one that was empty before.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m.m[i][j] = static_cast<float>(1 + 4 * i + j);
  return m;
}

CowbellState state_at(float time) {
  CowbellState s{};
  cowbell_state_build_defaults(s);
  // Time and matrix are set after the defaults, so the defaults cannot replace them.
  s.time = time;
  s.diffuse_colour_matrix = numbered();
  return s;
}

TEST(CowbellSurface, TintScalesEveryRowByTheLinearColourCurve) {
  // Red, green, blue, white at rate 1; past white the curve runs back to red.
  auto keyed = load<CowbellTint>([](cowbell_writer& w) {
    return w.tint(1.0f, {1, 0, 0, 0.3f, 0, 1, 0, 0.3f, 0, 0, 1, 0.3f, 1, 1, 1, 0.3f});
  });
  auto empty = load<CowbellTint>([](cowbell_writer& w) { return w.tint(1.0f, {}); });
  ASSERT_NE(keyed.root, nullptr);
  ASSERT_NE(empty.root, nullptr);
  // Four keys share one cycle, so each stretch between keys lasts 0.25. Time 0.125 is halfway from
  // red to green, (0.5, 0.5, 0), and 0.875 is halfway from white back to red, (1, 0.5, 0.5). Times
  // 2.125 and -0.875 both wrap to 0.125. The node without keys scales by white.
  struct row {
    const CowbellTint* node;
    float time;
    float r, g, b;
  } rows[] = {
      {keyed.root, 0.0f, 1, 0, 0},        {keyed.root, 0.125f, 0.5f, 0.5f, 0}, {keyed.root, 0.25f, 0, 1, 0},
      {keyed.root, 0.875f, 1, 0.5f, 0.5f},{keyed.root, 2.125f, 0.5f, 0.5f, 0}, {empty.root, 0.125f, 1, 1, 1},
      // A negative time still lands inside the cycle; a time that is not
      // finite counts as phase 0.
      {keyed.root, -0.875f, 0.5f, 0.5f, 0}, {keyed.root, INFINITY, 1, 0, 0},
  };
  for (const row& r : rows) {
    CowbellState s = state_at(r.time);
    r.node->apply(s);
    const matrix4x4 before = numbered();
    const float scale[4] = {r.r, r.g, r.b, 0.0f};  // the key's fourth value is not used
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        EXPECT_FLOAT_EQ(s.diffuse_colour_matrix.m[i][j], before.m[i][j] * scale[j])
            << "time " << r.time << " [" << i << "][" << j << "]";
  }
}

TEST(CowbellSurface, AlphaScalesTheOpacityPairAfterThePhatCurve) {
  auto opacity = load<CowbellPhatOpacity>(
      [](cowbell_writer& w) { return w.phat("CowbellPhatOpacity", 1.0f, {0.8f, 0.4f}); });
  auto alpha = load<CowbellAlpha>([](cowbell_writer& w) { return w.alpha(1.0f, {0.5f}); });
  auto no_keys = load<CowbellAlpha>([](cowbell_writer& w) { return w.alpha(1.0f, {}); });
  ASSERT_NE(opacity.root, nullptr);
  ASSERT_NE(alpha.root, nullptr);
  ASSERT_NE(no_keys.root, nullptr);
  // The curves have one key each, so they are constant and the time chosen does not affect the
  // result.
  CowbellState s = state_at(0.3f);
  s.texture_vectors[2] = vector4(7, 7, 7, 7);
  s.texture_vectors[3] = vector4(9, 9, 9, 9);
  // The phat node sets the pair and alpha scales it, so this order is needed: 0.8 and 0.4 replace
  // the 7 and 9 in x, then become 0.4 and 0.2. Run the other way round, the phat node would
  // discard alpha's work.
  opacity.root->apply(s);
  no_keys.root->apply(s);  // multiplies by 1
  alpha.root->apply(s);
  EXPECT_FLOAT_EQ(s.texture_vectors[2].x, 0.4f);
  EXPECT_FLOAT_EQ(s.texture_vectors[3].x, 0.2f);
  // Only slot 4 is touched.
  EXPECT_EQ(s.texture_vectors[2].y, 7.0f);
  EXPECT_EQ(s.texture_vectors[3].w, 9.0f);
}

// c x e for a diagonal c (the offset row (1, 2, 3)) and an e that mixes the
// channels and offsets them: the product applies c first.
TEST(CowbellSurface, AdjustmentTransformsAfterTheColourMatrix) {
  const cowbell_colour_key e{{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0.5f, 0.25f, 0.125f}}};
  matrix4x4 c;
  c.set_identity();
  c.m[0][0] = 2.0f;
  c.m[3][0] = 1.0f;
  c.m[3][1] = 2.0f;
  c.m[3][2] = 3.0f;
  cowbell_colour_matrix_apply(c, e);
  // Row 0 of c is (2, 0, 0), and e sends red to green, giving (0, 2, 0). The offset (1, 2, 3) is
  // permuted to (3, 1, 2), and e's own offset then makes it (3.5, 1.25, 2.125). With e applied
  // first the offset would be (2, 2.25, 3.125), so a swapped product fails. The identity's 1 at
  // [3][3] must end as 0.
  const float expected[4][4] = {{0, 2, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}, {3.5f, 1.25f, 2.125f, 0}};
  // These values are exact in binary floating point, so the comparison needs no tolerance.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(c.m[i][j], expected[i][j]) << i << "," << j;
}

// Entry k of the fixtures scales the red input by 10 + k, so the entry used
// shows in element [0][0].
std::vector<float> family_entries(int n) {
  std::vector<float> f;
  for (int k = 0; k < n; ++k) {
    // Twelve floats make one cowbell_colour_key: four rows of three, the last being the offset.
    // Green and blue pass unchanged.
    const float e[12] = {10.0f + k, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    f.insert(f.end(), e, e + 12);
  }
  return f;
}

TEST(CowbellSurface, AdjustmentsPickTheEntryOfTheDrawsFamily) {
  auto three = load<CowbellAdjustments>([](cowbell_writer& w) { return w.adjustments(family_entries(3)); });
  auto none = load<CowbellAdjustments>([](cowbell_writer& w) { return w.adjustments({}); });
  ASSERT_NE(three.root, nullptr);
  ASSERT_NE(none.root, nullptr);
  ASSERT_EQ(three.root->entries.count, 3u);
  // A library no loaded pack holds stays unresolved.
  auto missing = load<CowbellAdjustmentLayersLibrary>(
      [](cowbell_writer& w) { return w.adjustment_layers_library(0x1234abcdu); });
  ASSERT_NE(missing.root, nullptr);
  EXPECT_EQ(missing.root->library.name, 0x1234abcdu);
  EXPECT_EQ(missing.root->loaded_library(), nullptr);

  // The library node over the same entries, and without a library.
  const std::vector<float> entries = family_entries(3);
  AdjustmentLayersLibrary library{};
  library.entries.count = 3;
  // The library borrows the vector's floats, twelve to an entry, so the vector must outlive each
  // use of the library.
  library.entries.data = reinterpret_cast<cowbell_colour_key*>(const_cast<float*>(entries.data()));
  CowbellAdjustmentLayersLibrary with_library;
  with_library.library = {1, &library};
  CowbellAdjustmentLayersLibrary without_library;
  without_library.library = {1, nullptr};

  // With three entries, variation 4 selects entry 1 (red 11) and variation 5 entry 2 (red 12).
  // Where there is no entry to use, the node must leave the identity's 1.
  struct row {
    const char* what;
    const Cowbell* node;
    uint32_t variation;
    float red;
  } rows[] = {
      {"list, variation 4", three.root, 4, 11},      {"list, variation 0", three.root, 0, 10},
      {"list, variation 5", three.root, 5, 12},      {"empty list", none.root, 4, 1},
      {"library, variation 4", &with_library, 4, 11}, {"no library", &without_library, 4, 1},
      {"unresolved library", missing.root, 4, 1},
  };
  for (const row& r : rows) {
    CowbellState s = state_at(0.0f);
    // From an identity matrix, element [0][0] ends up as the chosen entry's red scale itself.
    s.diffuse_colour_matrix.set_identity();
    s.variation = r.variation;
    r.node->apply(s);
    EXPECT_EQ(s.diffuse_colour_matrix.m[0][0], r.red) << r.what;
    EXPECT_EQ(s.diffuse_colour_matrix.m[1][1], 1.0f) << r.what;
  }
  library.entries.data = nullptr;  // not the vector's own storage
  // After release the node must report no library, just as the unresolved one does above.
  with_library.release_members();
  EXPECT_EQ(with_library.loaded_library(), nullptr);
}

TEST(CowbellSurface, FilterModesWriteTheirCodesAndOthersLeaveThem) {
  struct row {
    uint32_t mode;
    uint32_t codes[3];
  } rows[] = {{0, {1, 1, 1}}, {1, {2, 2, 1}}, {2, {2, 2, 2}}, {3, {2, 2, 2}}, {5, {7, 8, 9}}};
  for (const row& r : rows) {
    CowbellState s = state_at(0.0f);
    // 7, 8 and 9 differ from each other and from the codes in the table, so a skipped or swapped
    // write shows. Mode 5 lies outside the table and must leave all three.
    s.mip_filter = 7;
    s.filter_2 = 8;
    s.filter_3 = 9;
    CowbellFilter n;
    n.mode = r.mode;
    n.apply(s);
    EXPECT_EQ(s.mip_filter, r.codes[0]) << r.mode;
    EXPECT_EQ(s.filter_2, r.codes[1]) << r.mode;
    EXPECT_EQ(s.filter_3, r.codes[2]) << r.mode;
  }
}

// Each value node lands in its own field and nowhere else.
TEST(CowbellSurface, ValueNodesSetTheirOwnFields) {
  CowbellFresnel fresnel;
  CowbellAwesomeFresnel awesome;
  CowbellRimLight rim;
  CowbellNormalScale normal;
  const float v[4] = {0.25f, 0.5f, 0.75f, 2.0f};
  for (float* values : {fresnel.values, awesome.values, rim.values, normal.values})
    for (int i = 0; i < 4; ++i) values[i] = v[i];
  struct row {
    const char* what;
    const Cowbell* node;
    // A pointer to member lets one loop check nodes that write different fields. Both fresnel
    // nodes name the same field.
    vector4 CowbellState::*field;
  } rows[] = {{"fresnel", &fresnel, &CowbellState::fresnel},
              {"awesome fresnel", &awesome, &CowbellState::fresnel},
              {"rim light", &rim, &CowbellState::rim_lighting},
              {"normal scale", &normal, &CowbellState::normal_decode}};
  for (const row& r : rows) {
    CowbellState s = state_at(0.0f);
    const CowbellState before = s;
    r.node->apply(s);
    const vector4& got = s.*r.field;
    EXPECT_EQ(got.x, v[0]) << r.what;
    EXPECT_EQ(got.w, v[3]) << r.what;
    // Restoring the one field the node may write leaves the two states equal, so whatever
    // difference the byte comparison still finds is a stray write.
    s.*r.field = before.*r.field;
    EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0) << r.what << " wrote another field";
  }

  CowbellState s = state_at(0.0f);
  CowbellSimplePhat simple;
  // Each element holds its own index: 9 sits in row 2, column 1, and must arrive in
  // texture_vectors[2].y. A transposed copy would put 6 there.
  for (int i = 0; i < 16; ++i) simple.block[i / 4][i % 4] = static_cast<float>(i);
  simple.apply(s);
  EXPECT_EQ(s.texture_vectors[1].x, 4.0f);  // offset of slot 0
  EXPECT_EQ(s.texture_vectors[2].y, 9.0f);  // scale of slot 5
  EXPECT_EQ(s.texture_vectors[3].w, 15.0f);
  CowbellPhatHeight height;
  height.lower = -2.0f;
  height.upper = 3.0f;
  height.apply(s);
  EXPECT_EQ(s.phat_height_band[0], -2.0f);
  EXPECT_EQ(s.phat_height_band[1], 3.0f);
  CowbellMeshKill kill;
  kill.apply(s);
  EXPECT_EQ(s.mesh_kill, 1u);
}

}  // namespace
