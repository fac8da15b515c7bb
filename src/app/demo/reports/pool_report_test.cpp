#include "app/demo/reports/pool_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string line_of(uint32_t pool) {
  char line[256];
  pool_report_line(pool, line, sizeof line);
  return line;
}

struct sample {
  uint32_t in_use, limit;
};

// The line keeps the most one sample held, with that sample's limit, and
// tells apart a pool that filled, one that never did and one never made.
TEST(PoolReport, EachLineGivesTheHighWaterMarkItsLimitAndWhetherItFilled) {
  struct row {
    std::vector<sample> samples;
    const char* line;
  };
  const row rows[] = {
      {{}, "pool effect instances: not in play"},
      {{{3, 512}, {40, 512}, {7, 512}}, "pool effect instances: at most 40 of 512 (never full)"},
      {{{512, 512}, {100, 512}, {512, 512}}, "pool effect instances: at most 512 of 512 (full in 2 frames)"},
      // A pool whose limit grows (the impostors' settings): full at the
      // small limit counts, and the mark keeps the limit it was taken at.
      {{{20, 20}, {30, 128}, {25, 128}}, "pool effect instances: at most 30 of 128 (full in 1 frames)"},
      {{{0, 0}}, "pool effect instances: at most 0 of 0 (never full)"},
  };
  for (const row& r : rows) {
    pool_report_reset();
    for (const sample& s : r.samples) pool_report_observe(3, s.in_use, s.limit);
    EXPECT_EQ(line_of(3), r.line);
  }
  pool_report_reset();
}

TEST(PoolReport, PoolsKeepTheirOwnTalliesAndABadIndexIsNamed) {
  pool_report_reset();
  pool_report_observe(1, 128, 128);
  pool_report_observe(2, 50, 2048);
  pool_report_observe(99, 1, 1);
  EXPECT_EQ(line_of(1), "pool impostors: at most 128 of 128 (full in 1 frames)");
  EXPECT_EQ(line_of(2), "pool traffic records: at most 50 of 2048 (never full)");
  EXPECT_EQ(line_of(0), "pool peds in play: not in play");
  EXPECT_EQ(line_of(99), "pool 99: no such pool");
  char tiny[8];
  EXPECT_EQ(pool_report_line(1, tiny, sizeof tiny), 7);
  EXPECT_EQ(std::string(tiny), "pool im");
  pool_report_reset();
}

std::string traffic_line() {
  char line[256];
  pool_report_traffic_line(line, sizeof line);
  return line;
}

// The traffic line counts the samples at the trim limit (the pool's own
// size is out of the records' reach) and gives the latest tallies.
TEST(PoolReport, TheTrafficLineCountsFramesAtTheTrimLimit) {
  struct row {
    std::vector<sample> samples;  // records, trim limit
    const char* line;
  };
  const row rows[] = {
      {{}, "traffic records: not in play"},
      {{{12, 180}, {147, 180}, {90, 180}},
       "traffic records: at most 147, under the trim limit of 180 (never at it), 3 lane changes, 2 signal stops"},
      {{{180, 180}, {179, 180}, {180, 180}},
       "traffic records: at the trim limit of 180 in 2 frames (the spawner keeps at most 180 of the pool's 2048, "
       "trimming the farthest), 3 lane changes, 2 signal stops"},
  };
  for (const row& r : rows) {
    pool_report_reset();
    uint32_t k = 0;
    for (const sample& s : r.samples) {
      ++k;
      pool_report_observe_traffic(s.in_use, s.limit, k, k - 1);
    }
    EXPECT_EQ(traffic_line(), r.line);
  }
  pool_report_reset();
  EXPECT_EQ(traffic_line(), "traffic records: not in play");
  char tiny[9];
  EXPECT_EQ(pool_report_traffic_line(tiny, sizeof tiny), 8);
  EXPECT_EQ(std::string(tiny), "traffic ");
}

// The voices keep the most one sampled sound frame started; before any
// sample the line says so rather than claim none played.
TEST(PoolReport, TheVoicesLineKeepsTheMostOneSoundFrameStarted) {
  pool_report_reset();
  char line[160];
  pool_report_voices_line(line, sizeof line);
  EXPECT_EQ(std::string(line), "sound voices: never sampled");
  for (uint32_t v : {3u, 0u, 17u, 9u}) pool_report_observe_voices(v);
  pool_report_voices_line(line, sizeof line);
  EXPECT_EQ(std::string(line).rfind("sound voices: at most 17 in one sound frame, ", 0), 0u) << line;
  EXPECT_NE(std::string(line).find(" in all (no limit)"), std::string::npos) << line;
  pool_report_reset();
  pool_report_observe_voices(0);
  pool_report_voices_line(line, sizeof line);
  EXPECT_EQ(std::string(line).rfind("sound voices: at most 0 in one", 0), 0u) << line;
  pool_report_reset();
}

}  // namespace
