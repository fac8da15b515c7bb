#include "render/materials/nodes/cowbell_node.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "fixtures/support/debug_capture.h"
#include "render/entity_draw/props/seed_temper.h"

namespace {

CowbellState state_at(float time) {
  CowbellState s{};
  s.time = time;
  return s;
}

TEST(CowbellPhase, FractionOfTimeTimesRate) {
  const float below_one = std::bit_cast<float>(0x3F7FFFFFu);
  struct row {
    float time, rate, phase;
  } rows[] = {
      {12.75f, 0.0f, 0.0f},      // rate 0: phase 0 at any time
      {2.25f, 1.0f, 0.25f},      // the fractional part
      {-0.25f, 1.0f, 0.75f},     // a negative product still lies in [0, 1)
      {-3.0f, 0.5f, 0.5f},       // -1.5 -> 0.5
      {5.0f, -2.0f, 0.0f},       // a whole negative product is phase 0
      {1e-9f, -1.0f, below_one}, // rounds to 1.0f: kept below 1
      {3e7f, 1.0f, 0.0f},        // past 2^24 every float is whole
  };
  for (const row& r : rows) {
    CowbellBasic node;
    node.rate = r.rate;
    const float p = node.phase(state_at(r.time));
    EXPECT_EQ(p, r.phase) << r.time << " x " << r.rate;
    EXPECT_GE(p, 0.0f);
    EXPECT_LT(p, 1.0f);
  }
}

TEST(CowbellPhase, NotFiniteIsZero) {
  for (float x : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                  std::numeric_limits<float>::quiet_NaN()})
    EXPECT_EQ(cowbell_phase_of(x), 0.0f) << x;
  CowbellBasic node;
  node.rate = 1e30f;
  EXPECT_EQ(node.phase(state_at(1e30f)), 0.0f);  // the product overflows to infinity
}

TEST(CowbellPhase, TableIndexStaysInsideTheTable) {
  const float below_one = std::bit_cast<float>(0x3F7FFFFFu);
  struct row {
    float phase;
    uint32_t n, index;
  } rows[] = {
      {0.0f, 8, 0},      {0.55f, 8, 4},  {0.125f, 8, 1}, {below_one, 8, 7}, {below_one, 7, 6},
      {1.0f, 8, 7},      {1.5f, 3, 2},   {-0.25f, 4, 0}, {0.5f, 0, 0},      {0.99f, 1, 0},
      {std::numeric_limits<float>::quiet_NaN(), 5, 0},
  };
  for (const row& r : rows) EXPECT_EQ(cowbell_table_index(r.phase, r.n), r.index) << r.phase << " of " << r.n;
}

TEST(CowbellRandom, LinearCongruentialDraws) {
  uint32_t seed = 0;
  EXPECT_EQ(cowbell_lcg_next(seed), 12345u);
  EXPECT_EQ(seed, 12345u);
  seed = 1;
  EXPECT_EQ(cowbell_lcg_next(seed), 1103515245u + 12345u);
  // The draw is the new state over 2^32; a range scales it.
  seed = 0x7FFFFFFFu;
  uint32_t copy = seed;
  const uint32_t next = cowbell_lcg_next(copy);
  EXPECT_EQ(cowbell_random_unit(seed), static_cast<float>(next / 4294967296.0));
  seed = 0;
  const float unit = static_cast<float>(12345.0 / 4294967296.0);
  EXPECT_EQ(cowbell_random_range(seed, 2.0f, 6.0f), 2.0f + 4.0f * unit);
}

TEST(CowbellRandom, MtTemperIsTheTwistersFirstThreeSteps) {
  // The masked form the entity draw used before must agree everywhere.
  for (uint32_t y : {0u, 1u, 0x80000000u, 0xFFFFFFFFu, 0x12345678u, 0x0804A000u, 0x0804A040u}) {
    uint32_t masked = y;
    masked ^= masked >> 11;
    masked ^= (masked & 0xFF3A58ADu) << 7;
    masked ^= (masked & 0xFFFFDF8Cu) << 15;
    EXPECT_EQ(mt_temper(y), masked) << y;
    EXPECT_EQ(temper_seed(y), masked * 1103515245u + 12345u) << y;
  }
  // Without the last shift: the full tempering would give 0x400091.
  EXPECT_EQ(mt_temper(1u), 0x400081u);
}

// Counts its applications and applies its file again: a file that includes
// itself.
struct self_including : Cowbell {
  const CowbellFile* file = nullptr;
  mutable int applied = 0;
  void apply(CowbellState& state) const override {
    ++applied;
    cowbell_file_apply(file, state);
  }
};

TEST(CowbellFileApply, DepthGuardStopsAFileThatIncludesItself) {
  self_including root;
  CowbellFile file{0x1234u, &root};
  root.file = &file;
  CowbellState s{};
  {
    debug_capture capture;
    cowbell_file_apply(&file, s);
    EXPECT_TRUE(capture.contains("0x00001234 nests more than 32 files deep")) << debug_capture::text();
  }
  EXPECT_EQ(root.applied, static_cast<int>(cowbell_max_file_depth));
  EXPECT_EQ(s.file_depth, 0u);  // unwound: the next evaluation starts clean
  debug_capture again;
  cowbell_file_apply(&file, s);
  EXPECT_EQ(root.applied, 2 * static_cast<int>(cowbell_max_file_depth));
  EXPECT_EQ(debug_capture::text(), "");  // reported once, not on every draw
}

TEST(CowbellFileApply, MissingFileOrRootDoesNothing) {
  CowbellState s{};
  s.time = 3.0f;
  cowbell_file_apply(nullptr, s);
  CowbellFile empty{1u, nullptr};
  cowbell_file_apply(&empty, s);
  EXPECT_EQ(s.time, 3.0f);
  EXPECT_EQ(s.file_depth, 0u);
}

// Counts its releases.
struct release_counter : Cowbell {
  int released = 0;
  void release_members() override { ++released; }
};

TEST(CowbellFileApply, ReleaseReleasesTheRootAndClearsIt) {
  release_counter root;
  CowbellFile file{1u, &root};
  cowbell_file_release(&file);
  EXPECT_EQ(root.released, 1);
  EXPECT_EQ(file.root, nullptr);
  cowbell_file_release(&file);  // a second release finds nothing
  cowbell_file_release(nullptr);
  EXPECT_EQ(root.released, 1);
}

}  // namespace
