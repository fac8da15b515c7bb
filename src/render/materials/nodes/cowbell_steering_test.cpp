/*
 * Exercises the steering nodes in two ways. Some tests build nodes on the stack, set their fields
 * by hand and call apply; others describe a tree with cowbell_writer, load the resulting image and
 * check both the loaded objects and what they do to a state. Nearly all start from fresh_state,
 * whose known seed and time let random and timing results be computed beside the node. Small
 * Cowbell subclasses serve as children where a test must observe the time, throw or scale a
 * matrix.
 */
#include "render/materials/nodes/cowbell_steering.h"
#include "render/render_game_services.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <vector>

#include "fixtures/packs/byte_writer.h"
#include "fixtures/render_data/materials/cowbell_writer.h"
#include "render/city/view/world_view.h"
#include "render/entity_draw/camera_render_globals.h"
#include "render/materials/cowbell_phat.h"
#include "render/materials/nodes/cowbell_test_support.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_object.h"
#include "render/city/world_clock.h"
#include "entity/model/services/game_state.h"

namespace {

using node = cowbell_writer::node;

// The writer's sizes are the loaded classes'.
namespace L = cowbell_layout;
// These stop the build when a class gains or loses a field while cowbell_layout stays as it was;
// otherwise the tests would write images whose objects have the wrong size.
static_assert(sizeof(CowbellMode) == L::mode && sizeof(CowbellVariation) == L::variation);
static_assert(sizeof(CowbellRandomVariation) == L::random_variation && sizeof(CowbellRandomDelay) == L::random_range &&
              sizeof(CowbellRandomSpeed) == L::random_range && sizeof(CowbellRealtime) == L::realtime);
static_assert(sizeof(CowbellFourFamilies) == L::families && sizeof(CowbellEightFamilies) == L::families);
static_assert(sizeof(CowbellArray) == L::array && sizeof(CowbellArrayByMode) == L::array &&
              sizeof(CowbellArrayByVariation) == L::array_by_variation);
static_assert(sizeof(CowbellBySomething) == L::by_something && sizeof(CowbellCowbell) == L::cowbell);
static_assert(sizeof(CowbellPivot) == L::pivot && sizeof(CowbellTexcoordPivot) == L::pivot);
static_assert(sizeof(CowbellByConstant) == L::by_constant && sizeof(CowbellByDistance) == L::by_source &&
              sizeof(CowbellByAltitude) == L::by_source && sizeof(CowbellByVariation) == L::by_source);

// Tests compare against the seed 777 and the time 10, and count on the selectors being 0 and the
// matrices being identity unless they set them.
CowbellState fresh_state() {
  CowbellState s{};
  cowbell_state_build_defaults(s);
  s.local_to_world.set_identity();
  s.seed = 777u;
  s.time = 10.0f;
  return s;
}

template <class T>
using loaded = cowbell_loaded<T>;

template <class T>
loaded<T> load(cowbell_writer& w, size_t root) {
  // A refused image shows up as a null root, so the tests check root before they use it.
  return loaded<T>(w.finish(root));
}

// Builders of the children the selection tests tell apart: each leaves its
// number in the variation copy.
node marker(uint32_t k) {
  // The number is captured by value because the returned function runs later, when the tree is
  // written.
  return [k](cowbell_writer& w) { w.variation(cowbell_target_variation_copy, k); };
}

TEST(CowbellSteering, SelectorsAndFamilies) {
  // Four distinct bytes, so a wrong shift shows in the result. Index 2 of four families is 0xAB =
  // 171, and index 6 wraps to the same byte; of the nibbles D, C, 2, 1, B, A, 0, 0, index 3 is 1
  // and index 9 wraps to C.
  const uint32_t bytes = 0x00AB12CDu;  // CD, 12, AB, 00 from the lowest
  // The three numbers are the whole selector state expected afterwards, so a write to the wrong
  // selector fails as well as a missing one.
  struct row {
    const char* what;
    std::function<void(CowbellState&)> apply;
    uint32_t mode, variation, copy;
  } rows[] = {
      {"mode", [](CowbellState& s) { CowbellMode n; n.value = 9; n.apply(s); }, 9, bytes, 5},
      {"variation 0", [](CowbellState& s) { CowbellVariation n; n.target = 0; n.value = 4; n.apply(s); }, 3, 4, 5},
      {"variation 1", [](CowbellState& s) { CowbellVariation n; n.target = 1; n.value = 4; n.apply(s); }, 3, bytes, 4},
      {"variation 2", [](CowbellState& s) { CowbellVariation n; n.target = 2; n.value = 4; n.apply(s); }, 4, bytes, 5},
      {"variation 3", [](CowbellState& s) { CowbellVariation n; n.target = 3; n.value = 4; n.apply(s); }, 3, bytes, 5},
      {"four families 2", [](CowbellState& s) { CowbellFourFamilies n; n.index = 2; n.apply(s); }, 3, 171, 5},
      {"four families 6", [](CowbellState& s) { CowbellFourFamilies n; n.index = 6; n.apply(s); }, 3, 171, 5},
      {"four families 0", [](CowbellState& s) { CowbellFourFamilies n; n.index = 0; n.apply(s); }, 3, 0xCD, 5},
      {"eight families 3", [](CowbellState& s) { CowbellEightFamilies n; n.index = 3; n.apply(s); }, 3, 1, 5},
      {"eight families 9", [](CowbellState& s) { CowbellEightFamilies n; n.index = 9; n.apply(s); }, 3, 0xC, 5},
  };
  for (const row& r : rows) {
    CowbellState s = fresh_state();
    // The mode, variation and copy start out different from each other, so that a mix-up between
    // them cannot go unnoticed.
    s.mode = 3;
    s.variation = bytes;
    s.variation_copy = 5;
    r.apply(s);
    EXPECT_EQ(s.mode, r.mode) << r.what;
    EXPECT_EQ(s.variation, r.variation) << r.what;
    EXPECT_EQ(s.variation_copy, r.copy) << r.what;
    EXPECT_EQ(s.seed, 777u) << r.what;  // none of these draws
  }
}

TEST(CowbellSteering, RandomVariationDrawsOnlyForKnownTargets) {
  for (uint32_t target : {0u, 1u, 2u, 3u}) {
    CowbellState s = fresh_state();
    uint32_t expected_seed = 777u;
    // The call also advances expected_seed, which gives both the value to be written and the seed
    // the node must leave behind.
    const uint32_t drawn = cowbell_lcg_next(expected_seed);
    CowbellRandomVariation n;
    n.target = target;
    n.apply(s);
    // In the order of the target numbers, so a target indexes its own selector; the check below
    // keeps 3 from reading past the end.
    const uint32_t* written[] = {&s.variation, &s.variation_copy, &s.mode};
    if (target < 3) {
      EXPECT_EQ(*written[target], drawn) << target;
      EXPECT_EQ(s.seed, expected_seed) << target;
    } else {
      EXPECT_EQ(s.seed, 777u);
      EXPECT_EQ(s.variation, 0u);
      EXPECT_EQ(s.mode, 0u);
    }
  }
}

TEST(CowbellSteering, RandomTimeNodesAdvanceTheSeedSoTheirOrderMatters) {
  const auto tree = [](bool delay_first) {
    cowbell_writer w;
    // The delay is negative in its whole range, so it moves the time back from 10 to somewhere
    // from 6 to 8.
    const node delay = [](cowbell_writer& c) { c.random_delay(-4.0f, -2.0f); };
    const node speed = [](cowbell_writer& c) { c.random_speed(0.5f, 2.0f); };
    const size_t root = w.array(delay_first ? std::vector<node>{delay, speed} : std::vector<node>{speed, delay});
    return load<CowbellArray>(w, root);
  };
  auto a = tree(true), b = tree(false);
  ASSERT_NE(a.root, nullptr);
  ASSERT_NE(b.root, nullptr);

  // Repeats by hand the draws the tree makes, in the order of its nodes: the delay takes the first
  // draw, the speed the second.
  uint32_t seed = 777u;
  const float first = cowbell_random_range(seed, -4.0f, -2.0f);
  const float second = cowbell_random_range(seed, 0.5f, 2.0f);
  CowbellState s = fresh_state();
  a.root->apply(s);
  // Exact equality is fair here, since the same operations run in the same order on the same
  // floats.
  EXPECT_EQ(s.time, (10.0f + first) * second);
  EXPECT_EQ(s.seed, seed);

  // The nodes keep no random state of their own, so an equal seed in a new state must repeat the
  // result.
  CowbellState again = fresh_state();
  a.root->apply(again);
  EXPECT_EQ(again.time, s.time);  // the same instance draws the same values

  CowbellState other = fresh_state();
  // Here the speed gets the first draw and the delay the second, and the delay is no longer
  // scaled, so the time differs although the seed ends the same.
  b.root->apply(other);
  EXPECT_NE(other.time, s.time);
  EXPECT_EQ(other.seed, seed);  // two draws either way
}

TEST(CowbellSteering, ArraysPickTheirChildByModeAndSelector) {
  {
    cowbell_writer w;
    const size_t root = w.array_by_mode({marker(10), marker(11), marker(12)});
    auto t = load<CowbellArrayByMode>(w, root);
    ASSERT_NE(t.root, nullptr);
    // Over three children, mode 7 picks slot 1. 0xFFFFFFFF is a multiple of 3 and picks slot 0; a
    // mode treated as signed would not give a valid slot that way.
    for (uint32_t mode : {0u, 7u, 0xFFFFFFFFu}) {
      CowbellState s = fresh_state();
      s.mode = mode;
      t.root->apply(s);
      EXPECT_EQ(s.variation_copy, 10u + mode % 3u) << mode;
    }
  }
  // 5 % 4 and 9 % 4 both give slot 1 and 7 % 4 gives slot 3, while selectors 3 and 100 fall back
  // to key 0. With selector 1 the chosen marker overwrites the copy that chose it, so the 23 also
  // shows that the key is read first.
  struct row {
    uint32_t selector;
    uint32_t expected;  // variation 5, copy 7, mode 9 over four children
  } rows[] = {{0, 21}, {1, 23}, {2, 21}, {3, 20}, {100, 20}};
  for (const row& r : rows) {
    cowbell_writer w;
    const size_t root = w.array_by_variation(r.selector, {marker(20), marker(21), marker(22), marker(23)});
    auto t = load<CowbellArrayByVariation>(w, root);
    ASSERT_NE(t.root, nullptr);
    CowbellState s = fresh_state();
    s.variation = 5;
    s.variation_copy = 7;
    s.mode = 9;
    t.root->apply(s);
    EXPECT_EQ(s.variation_copy, r.expected) << "selector " << r.selector;
  }
}

TEST(CowbellSteering, EmptyArraysApplyNothing) {
  cowbell_writer w;
  const size_t root = w.array_by_variation(0, {});
  auto t = load<CowbellArrayByVariation>(w, root);
  // An empty array is a valid node, not a failed load.
  ASSERT_NE(t.root, nullptr);
  EXPECT_EQ(t.root->children.data, nullptr);
  EXPECT_EQ(t.root->children.count, 0u);
  // The vector's in-place block is its own words only.
  EXPECT_LE(t.root->children.in_place_extent, 20u);
  CowbellState s = fresh_state();
  // With a count of 0 this would divide by zero if apply_child did not return first.
  t.root->apply(s);
  EXPECT_EQ(s.variation_copy, 0u);
}

// Records the time it sees; may throw.
struct time_probe : Cowbell {
  // Mutable because apply is const; -1 means that the probe has not run.
  mutable float seen = -1.0f;
  bool throws = false;
  void apply(CowbellState& state) const override {
    seen = state.time;
    // Spoils the time before the possible throw, so a parent that merely leaves the time alone
    // cannot pass.
    state.time = 1234.0f;
    if (throws) throw std::runtime_error("probe");
  }
};

TEST(CowbellSteering, BySomethingRunsItsChildOnTheSourceAndRestoresTheTime) {
  CowbellByConstant constant;
  constant.value = 2.5f;
  time_probe probe;
  CowbellBySomething by;
  by.source = &constant;
  by.child = &probe;
  CowbellState s = fresh_state();
  by.apply(s);
  EXPECT_EQ(probe.seen, 2.5f);
  EXPECT_EQ(s.time, 10.0f);

  probe.throws = true;
  // Unwinding out of apply destroys its saved_time, which is what brings back the 10 checked next.
  EXPECT_THROW(by.apply(s), std::runtime_error);
  EXPECT_EQ(s.time, 10.0f);

  // No source or no child: nothing runs.
  probe.seen = -1.0f;
  by.source = nullptr;
  by.apply(s);
  // The probe still throws at this point, so running it by mistake would also end the test with an
  // exception.
  EXPECT_EQ(probe.seen, -1.0f);
}

TEST(CowbellSteering, SourcesReadTheInstanceAndTheCamera) {
  // The camera is global state, so it is reset before the test sets a position and again once the
  // distance has been read.
  camera_globals_reset();
  g_world_view.camera.m[3][0] = 1.0f;
  g_world_view.camera.m[3][1] = 2.0f;
  g_world_view.camera.m[3][2] = 3.0f;
  CowbellState s = fresh_state();
  // From the camera at (1, 2, 3) to (4, 6, 15) the squares are 9 + 16 + 144 = 169, whose root is
  // exactly 13. The height of 6 comes from the same row.
  s.local_to_world.m[3][0] = 4.0f;
  s.local_to_world.m[3][1] = 6.0f;
  s.local_to_world.m[3][2] = 15.0f;
  s.variation = 0xFFFFFFFEu;
  EXPECT_EQ(CowbellByDistance().apply(s), 13.0f);  // (3, 4, 12)
  EXPECT_EQ(CowbellByAltitude().apply(s), 6.0f);
  EXPECT_EQ(CowbellByVariation().apply(s), -2.0f);  // read as signed
  camera_globals_reset();

  // Declared before the game state that is given its address, so the clock is destroyed after it.
  world_clock clock;
  clock.game_time = 42.5f;
  scoped_game_state game({.clock = &clock});
  CowbellRealtime().apply(s);
  EXPECT_EQ(s.time, 42.5f);
}

// Scales the object matrix by 2 after what is in it (a transform node's
// post-multiplication), and the texture-coordinate matrix likewise.
struct doubler : Cowbell {
  // All four rows are scaled, the translation row included. Used alone this moves a translated
  // object away from where it was, which is the effect the pivots have to cancel.
  void apply(CowbellState& state) const override {
    for (auto& row : state.object_matrix.m)
      for (int c = 0; c < 3; ++c) row[c] *= 2.0f;
    for (auto& row : state.texture_transform.m)
      for (int c = 0; c < 3; ++c) row[c] *= 2.0f;
  }
};

// Treats the point as a row vector with w = 1, so row 3 is the translation. The result's w is only
// filled in; the tests do not compare it.
vector4 transform(const matrix4x4& m, float x, float y, float z) {
  vector4 r;
  r.x = x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0];
  r.y = x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1];
  r.z = x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2];
  r.w = 0.0f;
  return r;
}

TEST(CowbellSteering, PivotsKeepTheirPointInPlace) {
  doubler child;
  CowbellPivot pivot;
  pivot.pivot[0] = 1.0f;
  pivot.pivot[1] = 2.0f;
  pivot.pivot[2] = 3.0f;
  pivot.child = &child;
  CowbellState s = fresh_state();
  // With an identity matrix a pivot that ignored the object's own placement would pass too; the
  // offset of 10 tells the two apart.
  s.object_matrix.m[3][0] = 10.0f;  // the object already moved
  pivot.apply(s);
  // The pivot, placed by the matrix as it was (11, 2, 3), stays there.
  const vector4 at = transform(s.object_matrix, 1.0f, 2.0f, 3.0f);
  EXPECT_EQ(at.x, 11.0f);
  EXPECT_EQ(at.y, 2.0f);
  EXPECT_EQ(at.z, 3.0f);
  // Another point doubles its distance from it.
  const vector4 origin = transform(s.object_matrix, 0.0f, 0.0f, 0.0f);
  // The origin stood at (10, 0, 0), which is (-1, -2, -3) from the pivot at (11, 2, 3). Doubled,
  // that offset is (-2, -4, -6), so the origin lands at (9, -2, -3).
  EXPECT_EQ(origin.x, 9.0f);
  EXPECT_EQ(origin.y, -2.0f);
  EXPECT_EQ(origin.z, -3.0f);

  CowbellTexcoordPivot tp;
  tp.pivot[0] = 0.5f;
  tp.pivot[1] = 0.5f;
  tp.pivot[2] = 0.0f;
  tp.child = &child;
  CowbellState t = fresh_state();
  // The translation goes from 0 to -0.5, is doubled to -1 and ends at -0.5. The centre therefore
  // maps to 0.5 * 2 - 0.5 = 0.5, and coordinate 0 to -0.5.
  tp.apply(t);
  const vector4 centre = transform(t.texture_transform, 0.5f, 0.5f, 0.0f);
  EXPECT_EQ(centre.x, 0.5f);
  EXPECT_EQ(centre.y, 0.5f);
  EXPECT_EQ(transform(t.texture_transform, 0.0f, 0.0f, 0.0f).x, -0.5f);

  // Without a child nothing moves.
  pivot.child = nullptr;
  CowbellState u = fresh_state();
  pivot.apply(u);
  const CowbellState untouched = fresh_state();
  // Compares the bytes, so even a change from 0 to -0 would be found.
  EXPECT_EQ(std::memcmp(&u.object_matrix, &untouched.object_matrix, sizeof(matrix4x4)), 0);
}

TEST(CowbellSteering, PivotRoundTripWithAndWithoutItsChild) {
  for (bool with_child : {true, false}) {
    cowbell_writer w;
    // An empty node makes the writer record the child as absent.
    const size_t root = w.pivot(1.0f, 2.0f, 3.0f, with_child ? marker(33) : node{});
    auto t = load<CowbellPivot>(w, root);
    ASSERT_NE(t.root, nullptr) << with_child;
    EXPECT_EQ(t.root->pivot[2], 3.0f);
    ASSERT_EQ(t.root->child != nullptr, with_child);
    if (with_child) {
      // The class hash shows that the loader built the class that was written, not just some
      // object.
      EXPECT_EQ(t.root->child->get_class_hash(), CowbellVariation::mash_class_hash);
    }
    CowbellState s = fresh_state();
    t.root->apply(s);
    EXPECT_EQ(s.variation_copy, with_child ? 33u : 0u);
    // Runs in both passes of the loop, so releasing a pivot without a child is covered as well.
    t.root->release_members();
    EXPECT_EQ(t.root->child, nullptr);
  }
}

TEST(CowbellSteering, AMarkerOtherThanPresentIsAnAbsentChildOfOneByte) {
  // BySomething{source: marker 174, child: Variation}: the absent source
  // takes exactly its byte, so the child's marker is read where it lies.
  cowbell_writer w;
  // Written piece by piece so that the marker byte of the source can be chosen freely.
  const size_t root = w.w.object("CowbellBySomething", cowbell_layout::by_something);
  w.w.presence_byte(174);
  w.w.presence(true);
  marker(8)(w);
  auto t = load<CowbellBySomething>(w, root);
  ASSERT_NE(t.root, nullptr);
  EXPECT_EQ(t.root->source, nullptr);
  ASSERT_NE(t.root->child, nullptr);
  // Had the absent source taken more or less than its byte, the child's marker would be read from
  // the wrong place and this class would not come out.
  EXPECT_EQ(t.root->child->get_class_hash(), CowbellVariation::mash_class_hash);
}

TEST(CowbellSteering, NestedTreeRoundTripAndRelease) {
  cowbell_writer w;
  // The order matters: the mode is set to 2 before the array by mode picks slot 2 % 3 = 2, and the
  // indices used below count from this list.
  const size_t root = w.array({
      [](cowbell_writer& c) { c.mode(2); },
      [](cowbell_writer& c) {
        c.by_something([](cowbell_writer& s) { s.by_constant(3.0f); },
                       [](cowbell_writer& s) { s.random_speed(2.0f, 2.0f); });
      },
      [](cowbell_writer& c) { c.array_by_mode({marker(40), marker(41), marker(42)}); },
      [](cowbell_writer& c) { c.four_families(1); },
      [](cowbell_writer& c) { c.cowbell(0x5151u); },
  });
  auto t = load<CowbellArray>(w, root);
  ASSERT_NE(t.root, nullptr);
  ASSERT_EQ(t.root->children.count, 5u);
  CowbellState s = fresh_state();
  s.variation = 0x0000EE00u;
  // The constant gives the child a time of 3, which a speed range of 2 to 2 turns into 6 before
  // the 10 returns. Family 1 of 0xEE00 is its second byte, 0xEE. The last child names a file that
  // is absent and so changes nothing.
  t.root->apply(s);
  EXPECT_EQ(s.mode, 2u);
  EXPECT_EQ(s.variation_copy, 42u);
  EXPECT_EQ(s.variation, 0xEEu);
  EXPECT_EQ(s.time, 10.0f);  // the speed ran on the source's time only
  // Fetched before the release, because the array's data pointer is null afterwards.
  auto* by = static_cast<CowbellBySomething*>(t.root->children.data[1]);
  ASSERT_NE(by->source, nullptr);
  EXPECT_EQ(by->source->get_class_hash(), CowbellByConstant::mash_class_hash);
  // The file it names is not loaded: the reference stays null.
  auto* include = static_cast<CowbellCowbell*>(t.root->children.data[4]);
  EXPECT_EQ(include->file_name, 0x5151u);
  EXPECT_EQ(include->file, nullptr);

  t.root->release_members();
  EXPECT_EQ(t.root->children.count, 0u);
  EXPECT_EQ(t.root->children.data, nullptr);
  // The array releases its children and each child its own, so the release has to reach this
  // second level. Reading through the pointer still works because release_members does not delete
  // the nodes.
  EXPECT_EQ(by->child, nullptr);
}

TEST(CowbellSteering, AChildArrayLongerThanItsDataFailsTheLoad) {
  // Three slots, one child written: the second child's read runs past the
  // section, and the image is refused rather than read beyond it.
  cowbell_writer w;
  const size_t root = w.w.object("CowbellArray", cowbell_layout::array);
  w.w.ptr_vector(3);
  marker(1)(w);
  auto t = load<CowbellArray>(w, root);
  EXPECT_EQ(t.root, nullptr);
}

TEST(CowbellSteering, IncludedFilesApplyTheirRootAndStopAtTheDepthLimit) {
  CowbellMode mode;
  mode.value = 6;
  CowbellFile other{0x77u, &mode};
  CowbellCowbell include;
  include.file_name = 0x77u;
  // Set by hand, since a node built on the stack does not go through post_unmash.
  include.file = &other;
  CowbellState s = fresh_state();
  include.apply(s);
  EXPECT_EQ(s.mode, 6u);

  // A file whose root includes the file itself ends after the depth limit.
  CowbellCowbell loop;
  CowbellFile self{0x88u, &loop};
  loop.file_name = 0x88u;
  // The node and the file point at each other, so this link can only be closed once both exist.
  loop.file = &self;
  CowbellState t = fresh_state();
  // Each level applies the root, which applies the file again; the depth count in the state is
  // what ends the recursion.
  cowbell_file_apply(&self, t);
  // Every level must take back its step, or later evaluations with this state would have fewer
  // levels left.
  EXPECT_EQ(t.file_depth, 0u);
  loop.release_members();
  EXPECT_EQ(loop.file, nullptr);
}

}  // namespace
