/*
 * Writes small node images with cowbell_writer, loads them, applies the nodes to a fresh state or
 * matrix and compares what they leave behind with numbers worked out by hand. load() turns a build
 * callback into a live root, state_at() supplies a known time with identity matrices, and
 * expect_matrix() compares element by element. Cases sit in tables whose rows pair a node with a
 * time and an expected result, so a new case is a new row. Tests of refused data install a
 * report_capture before loading, because the report is made during the load. The captured reports
 * live in one shared list that each new capture empties.
 */
#include "render/materials/nodes/transform_nodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/debug/platform_hooks.h"
#include "fixtures/render_data/materials/cowbell_writer.h"
#include "render/materials/key_curves.h"
#include "render/materials/nodes/cowbell_steering.h"
#include "render/materials/nodes/cowbell_test_support.h"

namespace {

namespace L = cowbell_layout;
// The runtime structs have to match the cowbell_layout constants in size and in the offsets
// checked here. A member added, removed or reordered stops the build at these lines instead of
// showing up later as a node that reads the wrong bytes.
static_assert(sizeof(CowbellPosition) == L::keyed && sizeof(CowbellScale) == L::keyed &&
              sizeof(CowbellTexcoordScale) == L::keyed && sizeof(CowbellTexcoordPath) == L::keyed &&
              offsetof(CowbellPosition, keys) == L::keys);
static_assert(sizeof(CowbellSpin) == L::axis && sizeof(CowbellTexcoordSpin) == L::axis);
static_assert(sizeof(CowbellOscillate) == L::oscillate && offsetof(CowbellOscillate, keys) == L::oscillate_keys);
static_assert(sizeof(CowbellTexcoordScroll) == L::texcoord_scroll);
static_assert(sizeof(CowbellIFL) == L::ifl && offsetof(CowbellIFL, frames) == L::ifl_frames);
static_assert(sizeof(UVScroll) == L::uv_scroll && sizeof(UVPath) == L::uv_path &&
              offsetof(UVPath, v_keys) == L::uv_path_v_keys && offsetof(UVPath, period) == L::uv_path_period &&
              sizeof(UVAnimationArray) == L::array);
static_assert(sizeof(CowbellTexcoordAnimation) == L::texcoord_animation &&
              offsetof(CowbellTexcoordAnimation, frames) == L::texcoord_animation_frames);

using node = cowbell_writer::node;

// T cannot be deduced from the callback, so each caller names the node type it expects at the
// root. The value build returns marks the root within the written data and goes straight to
// finish(); the writer itself is gone once the loaded object is returned.
template <class T>
cowbell_loaded<T> load(const std::function<size_t(cowbell_writer&)>& build) {
  cowbell_writer w;
  const size_t root = build(w);
  return cowbell_loaded<T>(w.finish(root));
}

// The debug reports made while one lives.
std::vector<std::string> reports;
void keep_report(const char* text) { reports.emplace_back(text); }
// Redirects the platform's message hook for the length of a scope. Captures should not be nested:
// an inner one empties the shared list, and the outer one's earlier reports go with it.
struct report_capture {
  // The member initialiser runs before the constructor body, so this holds the previous hook, not
  // keep_report, and the destructor can put it back.
  void (*saved)(const char*) = platform_hooks.message_output;
  report_capture() {
    reports.clear();
    platform_hooks.message_output = keep_report;
  }
  ~report_capture() { platform_hooks.message_output = saved; }
};

// The defaults are built first, so that the time and the two identity matrices set afterwards are
// what the node sees.
CowbellState state_at(float time) {
  CowbellState s{};
  cowbell_state_build_defaults(s);
  s.time = time;
  s.object_matrix.set_identity();
  s.texture_transform.set_identity();
  return s;
}

// With the default tolerance of 0 EXPECT_NEAR demands equal values. Callers leave it at 0 where
// the expected numbers are exact binary fractions and pass a small one where they are not.
void expect_matrix(const matrix4x4& m, const float (&e)[4][4], const char* what, float tolerance = 0.0f) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(m.m[i][j], e[i][j], tolerance) << what << " [" << i << "][" << j << "]";
}

// A 4 x 2 sheet of (0.25, 0.5) cells, 8 frames.
TEST(CowbellTransform, TextureSheetShowsTheFrameOfThePhase) {
  const float sheet[3] = {4, 2, 1}, cell[3] = {0.25f, 0.5f, 1.0f};
  // Without a frame list the phase picks one of the 8 frames directly: 0.55 * 8 = 4.4 gives frame
  // 4. On 4 columns that is column 0 of row 1, so the corner is (0, 0.5).
  auto counted = load<CowbellTexcoordAnimation>(
      [&](cowbell_writer& w) { return w.texcoord_animation(1.0f, sheet, cell, 8, {}); });
  // With a list the phase picks an entry of it, and the entry is the frame: 0.5 * 3 = 1.5 gives
  // entry 1, frame 6, which is column 2 of row 1 and has its corner at (0.5, 0.5).
  auto listed = load<CowbellTexcoordAnimation>(
      [&](cowbell_writer& w) { return w.texcoord_animation(1.0f, sheet, cell, 8, {7, 6, 5}); });
  // A negative rate runs the phase down from 1. At 1e-9 the float result of 1 - 1e-9 rounds to
  // 1.0, and 1.0 * 3 would index entry 3 of a list of three; the row below expects entry 2, frame
  // 5, instead.
  auto backwards = load<CowbellTexcoordAnimation>(
      [&](cowbell_writer& w) { return w.texcoord_animation(-1.0f, sheet, cell, 8, {7, 6, 5}); });
  auto backwards_counted = load<CowbellTexcoordAnimation>(
      [&](cowbell_writer& w) { return w.texcoord_animation(-1.0f, sheet, cell, 8, {}); });
  ASSERT_NE(counted.root, nullptr);
  ASSERT_NE(listed.root, nullptr);
  ASSERT_NE(backwards.root, nullptr);
  ASSERT_NE(backwards_counted.root, nullptr);
  ASSERT_EQ(listed.root->frames.count, 3u);
  struct row {
    const char* what;
    const CowbellTexcoordAnimation* node;
    float time;
    float u, v;  // the cell's corner
  } rows[] = {
      {"frame 4 at 0.55", counted.root, 0.55f, 0, 0.5f},
      {"frame 0 at 0", counted.root, 0.0f, 0, 0},
      {"listed frame 6 at 0.5", listed.root, 0.5f, 0.5f, 0.5f},
      // A phase just below 1 reads the last entry and the last frame.
      {"listed, rate -1 at 1e-9", backwards.root, 1e-9f, 0.25f, 0.5f},
      {"counted, rate -1 at 1e-9", backwards_counted.root, 1e-9f, 0.75f, 0.5f},
  };
  for (const row& r : rows) {
    CowbellState s = state_at(r.time);
    r.node->apply(s);
    // The cell's size belongs on the diagonal and its corner in the fourth row, where these
    // matrices keep their translation.
    const float e[4][4] = {{0.25f, 0, 0, 0}, {0, 0.5f, 0, 0}, {0, 0, 1, 0}, {r.u, r.v, 0, 0}};
    expect_matrix(s.texture_transform, e, r.what);
  }
}

TEST(CowbellTransform, SheetWithoutColumnsRowsOrPagesIsRefusedAndDoesNothing) {
  const float cell[3] = {0.25f, 0.5f, 1.0f};
  // Each sheet breaks one count: half a column, no rows, no pages, a page count that is not a
  // number, and a negative column count.
  const float sheets[][3] = {{0.5f, 2, 1}, {4, 0, 1}, {4, 2, 0}, {4, 2, NAN}, {-3, 2, 1}};
  for (const auto& sheet : sheets) {
    // Placed inside the loop and ahead of the load, so the list starts empty for each sheet and a
    // count of 1 means one report for this sheet.
    report_capture capture;
    auto n = load<CowbellTexcoordAnimation>(
        [&](cowbell_writer& w) { return w.texcoord_animation(1.0f, sheet, cell, 8, {}); });
    ASSERT_NE(n.root, nullptr);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("refused"), std::string::npos) << reports[0];
    // A refused node is still loaded and reachable, which is why apply() has to cope with it: the
    // state's identity matrix must come out unchanged.
    EXPECT_FALSE(n.root->valid());
    CowbellState s = state_at(0.55f);
    n.root->apply(s);
    const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    expect_matrix(s.texture_transform, identity, "refused sheet");
  }
}

TEST(CowbellTransform, CurvesAndScrollEditTheirMatrix) {
  // A single key makes the curve constant, so the time of 0.3 does not affect the expected
  // numbers.
  auto position = load<CowbellPosition>(
      [](cowbell_writer& w) { return w.vector_keyed("CowbellPosition", 1.0f, {1, 2, 3}); });
  auto scale = load<CowbellScale>([](cowbell_writer& w) { return w.vector_keyed("CowbellScale", 1.0f, {}); });
  auto tex_scale = load<CowbellTexcoordScale>(
      [](cowbell_writer& w) { return w.vector_keyed("CowbellTexcoordScale", 1.0f, {2, 3, 4}); });
  auto tex_path = load<CowbellTexcoordPath>(
      [](cowbell_writer& w) { return w.vector_keyed("CowbellTexcoordPath", 1.0f, {0.5f, 0.25f, 0}); });
  auto scroll = load<CowbellTexcoordScroll>([](cowbell_writer& w) { return w.texcoord_scroll(0.5f, 1, 2, 3); });
  // The roots have different node types; the casts give the braced list one element type to loop
  // over.
  for (const void* p : {(const void*)position.root, (const void*)scale.root, (const void*)tex_scale.root,
                        (const void*)tex_path.root, (const void*)scroll.root})
    ASSERT_NE(p, nullptr);

  // A matrix whose every element differs, fourth column included.
  matrix4x4 start;
  // Fills the matrix with 1 to 16 row by row, so a swapped row and column or a touched fourth
  // column changes some expected element. The position node, for example, turns the last row 13,
  // 14, 15, 16 into 14, 16, 18, 16.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) start.m[i][j] = static_cast<float>(1 + 4 * i + j);

  struct row {
    const char* what;
    const Cowbell* node;
    float time;
    bool texture;  // which matrix the node edits
    float e[4][4];
  } rows[] = {
      {"position", position.root, 0.3f, false, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {14, 16, 18, 16}}},
      // No keys: the axes stay, the fourth column is cleared.
      {"scale without keys", scale.root, 0.3f, false, {{1, 2, 3, 0}, {5, 6, 7, 0}, {9, 10, 11, 0}, {13, 14, 15, 0}}},
      {"texture scale", tex_scale.root, 0.3f, true, {{2, 6, 12, 0}, {10, 18, 28, 0}, {18, 30, 44, 0}, {26, 42, 60, 0}}},
      {"texture path", tex_path.root, 0.3f, true, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13.5f, 14.25f, 15, 16}}},
      // Rate 0.5 at 2.3: phase 0.15 of the direction.
      {"scroll", scroll.root, 2.3f, true, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13.15f, 14.3f, 15.45f, 16}}},
  };
  for (const row& r : rows) {
    CowbellState s = state_at(r.time);
    // Both matrices start out the same, so the one the node should leave alone can be compared
    // with start afterwards.
    s.object_matrix = start;
    s.texture_transform = start;
    r.node->apply(s);
    expect_matrix(r.texture ? s.texture_transform : s.object_matrix, r.e, r.what, 1e-5f);
    const matrix4x4& other = r.texture ? s.object_matrix : s.texture_transform;
    // Compares bytes, with no tolerance: the other matrix must not even be rewritten with rounded
    // values.
    EXPECT_EQ(std::memcmp(&other, &start, sizeof start), 0) << r.what << " edited the other matrix";
  }
}

// Rate 0.25 at time 1: a quarter turn. About z the x axis turns into y;
// two spins compose in their stored order.
TEST(CowbellTransform, SpinsTurnByThePhaseAndComposeInOrder) {
  const node spin_z = [](cowbell_writer& w) { w.axis_node("CowbellSpin", 0.25f, 0, 0, 1); };
  const node spin_x = [](cowbell_writer& w) { w.axis_node("CowbellSpin", 0.25f, 1, 0, 0); };
  // Traced on the x axis: the turn about z takes it to y, and the turn about x then takes y to z,
  // giving (0, 0, 1). In the opposite order the turn about x leaves the x axis where it is and the
  // turn about z ends at y, (0, 1, 0).
  auto z_then_x = load<CowbellArray>([&](cowbell_writer& w) { return w.array({spin_z, spin_x}); });
  auto x_then_z = load<CowbellArray>([&](cowbell_writer& w) { return w.array({spin_x, spin_z}); });
  // The key is an angle in radians, here a quarter turn. As the only key it holds at every phase,
  // so the result does not depend on the rate.
  auto wobble = load<CowbellOscillate>([&](cowbell_writer& w) { return w.oscillate(1.0f, 0, 0, 1, {1.5707964f}); });
  auto tex_spin = load<CowbellTexcoordSpin>(
      [](cowbell_writer& w) { return w.axis_node("CowbellTexcoordSpin", 0.25f, 0, 0, 1); });
  ASSERT_NE(z_then_x.root, nullptr);
  ASSERT_NE(x_then_z.root, nullptr);
  ASSERT_NE(wobble.root, nullptr);
  ASSERT_NE(tex_spin.root, nullptr);
  struct row {
    const char* what;
    const Cowbell* node;
    bool texture;
    // Expected first three elements of row 0, which start as (1, 0, 0).
    float x_axis[3];
  } rows[] = {
      {"z then x", z_then_x.root, false, {0, 0, 1}},
      {"x then z", x_then_z.root, false, {0, 1, 0}},
      {"oscillate a quarter turn about z", wobble.root, false, {0, 1, 0}},
      {"texture spin about z", tex_spin.root, true, {0, 1, 0}},
  };
  for (const row& r : rows) {
    CowbellState s = state_at(1.0f);
    s.object_matrix.m[0][3] = 5.0f;  // cleared by the turn
    s.texture_transform.m[0][3] = 5.0f;
    r.node->apply(s);
    const matrix4x4& m = r.texture ? s.texture_transform : s.object_matrix;
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(m.m[0][j], r.x_axis[j], 1e-6f) << r.what << " " << j;
    EXPECT_EQ(m.m[0][3], 0.0f) << r.what;
  }
}

TEST(CowbellTransform, MatrixAdjustmentArrayAppliesPresentChildrenInOrder) {
  MatrixAdjustmentOffset offset;
  offset.x = 1.0f;
  offset.y = 2.0f;
  offset.z = 3.0f;
  MatrixAdjustmentScale twice;
  twice.x = twice.y = twice.z = 2.0f;
  struct row {
    const char* what;
    // May hold null children, which the array has to step over. Offset then scale gives (1, 2, 3)
    // * 2 = (2, 4, 6); scale first has only a zero position to double, so the offset arrives
    // unscaled.
    std::vector<MatrixAdjustment*> children;
    float position[3];
  } rows[] = {
      {"offset then scale", {&offset, nullptr, &twice}, {2, 4, 6}},
      {"scale then offset", {&twice, &offset}, {1, 2, 3}},
      {"none", {}, {0, 0, 0}},
  };
  for (row& r : rows) {
    MatrixAdjustmentArray array;
    array.children.count = static_cast<uint32_t>(r.children.size());
    array.children.data = r.children.empty() ? nullptr : r.children.data();
    matrix4x4 m;
    m.set_identity();
    // Multiplying by a translation matrix on the right would weight the offset by this element and
    // lose it at 0. The expected positions thus require the offset to be added directly to the
    // row.
    m.m[3][3] = 0.0f;
    array.apply(m);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(m.m[3][j], r.position[j]) << r.what;
    // The array borrows the vector's storage and children from the stack, so it is detached before
    // its destructor runs.
    array.children.count = 0;
    array.children.data = nullptr;  // not the vector's own storage
  }
}

// Five frames at rate 1; their textures stand in as distinct addresses.
TEST(CowbellTransform, ImageListShowsTheFrameOfThePhase) {
  // With five frames the index is the phase times 5: 0.19 gives 0.95 and frame 0, 0.21 gives 1.05
  // and frame 1, and 1.5 wraps to 0.5, which gives 2.5 and frame 2. A time just below 0 belongs to
  // the last frame.
  auto n = load<CowbellIFL>([](cowbell_writer& w) { return w.ifl(1.0f, {0, 0, 0, 0, 0}); });
  auto empty = load<CowbellIFL>([](cowbell_writer& w) { return w.ifl(1.0f, {}); });
  ASSERT_NE(n.root, nullptr);
  ASSERT_NE(empty.root, nullptr);
  ASSERT_EQ(n.root->frames.count, 5u);
  int textures[5];
  for (uint32_t i = 0; i < 5; ++i) n.root->frames.data[i]->texture = &textures[i];
  // Any non-null address that differs from the five textures will do. It is compared and not read,
  // and it shows that an empty list leaves the state's texture alone.
  const auto* kept = reinterpret_cast<nglTexture*>(&n);
  struct row {
    const CowbellIFL* node;
    float time;
    const void* texture;
  } rows[] = {{n.root, 0.19f, &textures[0]}, {n.root, 0.21f, &textures[1]}, {n.root, 0.99f, &textures[4]},
              {n.root, 1.5f, &textures[2]},  {n.root, -1e-9f, &textures[4]}, {empty.root, 0.5f, kept}};
  for (const row& r : rows) {
    CowbellState s = state_at(r.time);
    s.diffuse_texture = const_cast<nglTexture*>(kept);
    r.node->apply(s);
    EXPECT_EQ(static_cast<const void*>(s.diffuse_texture), r.texture) << "time " << r.time;
  }
  // Releasing must also reset the list, so that a later walk finds no frames rather than freed
  // ones.
  n.root->release_members();
  EXPECT_EQ(n.root->frames.count, 0u);
  EXPECT_EQ(n.root->frames.data, nullptr);
}

TEST(CowbellTransform, UvAnimationsOffsetTheTextureByTheirTime) {
  const node scroll = [](cowbell_writer& w) { w.uv_scroll(0.1f, 0.2f); };
  // Keys 0, 1 over a period of 2 s: the looping cubic through them.
  const node path = [](cowbell_writer& w) { w.uv_path({0.0f, 1.0f}, {}, 2.0f); };
  // Lives until the end of the test and so covers both loads: the valid array must stay silent,
  // which makes the single report below belong to the path with period 0.
  report_capture capture;
  auto both = load<UVAnimationArray>([&](cowbell_writer& w) { return w.uv_array({scroll, path}); });
  EXPECT_TRUE(reports.empty());
  // The v key of 1 would show up as an offset if the refused path were sampled; its row expects 0
  // in both directions.
  auto refused = load<UVPath>([](cowbell_writer& w) { return w.uv_path({0.0f, 1.0f}, {1.0f}, 0.0f); });
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("period 0 refused"), std::string::npos) << reports[0];
  ASSERT_NE(both.root, nullptr);
  ASSERT_NE(refused.root, nullptr);
  EXPECT_FALSE(refused.root->valid());
  ASSERT_EQ(both.root->children.count, 2u);
  const UVAnimation* scroll_node = both.root->children.data[0];
  const UVAnimation* path_node = both.root->children.data[1];

  float u_at_3 = 0.0f;  // the path's curve at time 3 (phase 1.5, wrapped by the sampler)
  {
    // Borrows the local array k for one sample and is emptied again before it goes out of scope,
    // so it does not hold on to stack memory.
    mash_vector<float> keys{};
    float k[2] = {0.0f, 1.0f};
    keys.count = 2;
    keys.data = k;
    cubic_loop_sample_float(u_at_3, keys, 2, 1.5f);
    keys.count = 0;
    keys.data = nullptr;
  }
  struct row {
    const char* what;
    const UVAnimation* node;
    float time;
    float u, v;
  } rows[] = {
      {"scroll at 3", scroll_node, 3.0f, 0.3f, 0.6f},
      {"scroll does not wrap", scroll_node, 30.0f, 3.0f, 6.0f},
      {"path at 1: the second key", path_node, 1.0f, 1.0f, 0.0f},
      {"path at 3", path_node, 3.0f, u_at_3, 0.0f},
      {"both at 3", both.root, 3.0f, 0.3f + u_at_3, 0.6f},
      {"period 0", refused.root, 3.0f, 0.0f, 0.0f},
  };
  // The record starts as identity, so row 3 holds the bare offset. Children of an array add up: at
  // time 3 the scroll gives 0.1 * 3 = 0.3 in u, to which the path's sample is added. The last two
  // checks make sure that nothing but the offset was edited.
  for (const row& r : rows) {
    uv_animation_record rec;
    rec.texture.set_identity();
    rec.time = r.time;
    r.node->apply(rec);
    EXPECT_NEAR(rec.texture.m[3][0], r.u, 1e-6f) << r.what;
    EXPECT_NEAR(rec.texture.m[3][1], r.v, 1e-6f) << r.what;
    EXPECT_EQ(rec.texture.m[3][3], 1.0f) << r.what;
    EXPECT_EQ(rec.texture.m[0][0], 1.0f) << r.what;
  }
}

}  // namespace
