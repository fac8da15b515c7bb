#include "physics/collision/queries/time_window_average.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct window {
  time_window_bin bins[time_window_bin_count];
  time_window_average avg{};
  window() {
    avg.bins = bins;
    avg.init();
  }
};

TEST(time_window_average, FirstSampleFillsTheWholeWindow) {
  window w;
  EXPECT_EQ(w.avg.get_average(0.5f), 0.0f);  // nothing yet
  w.avg.add_sample(0.0001f, 5.0f);           // too short to count, but it fills
  for (float span : {0.01f, 0.2f, 1.0f, 3.0f}) EXPECT_NEAR(w.avg.get_average(span), 5.0f, 1e-5f) << span;
}

TEST(time_window_average, SamplesSpillIntoNewBinsAndWindowsWeighByTime) {
  window w;
  w.avg.add_sample(1.0f, 0.0f);  // a full second of 0
  w.avg.add_sample(0.05f, 6.0f);
  // The 0.05 s ran into a fresh bin of 1/30 s and a second one of 1/60 s.
  EXPECT_EQ(w.avg.current, 2u);
  EXPECT_NEAR(w.avg.bins[2].duration, 1.0f / 60.0f, 1e-6f);
  EXPECT_NEAR(w.avg.bins[1].duration, 1.0f / 30.0f, 1e-6f);
  EXPECT_NEAR(w.avg.get_average(0.05f), 6.0f, 1e-4f);
  EXPECT_NEAR(w.avg.get_average(0.1f), 3.0f, 1e-4f);
  // Windows past one second read one second.
  EXPECT_NEAR(w.avg.get_average(5.0f), w.avg.get_average(1.0f), 1e-6f);
  // The bins hold 59/60 s here: a one-second window comes round to the
  // newest bin again for the last 1/60 s.
  EXPECT_NEAR(w.avg.get_average(1.0f), 6.0f * (0.05f + 1.0f / 60.0f), 1e-3f);
}

TEST(time_window_average, DegenerateInputsAnswerCalmly) {
  window w;
  w.avg.add_sample(0.5f, 2.0f);
  w.avg.add_sample(std::numeric_limits<float>::quiet_NaN(), 100.0f);
  w.avg.add_sample(std::numeric_limits<float>::infinity(), 100.0f);
  EXPECT_NEAR(w.avg.get_average(0.5f), 2.0f, 1e-5f);
  EXPECT_EQ(w.avg.get_average(0.0005f), 0.0f);
  EXPECT_EQ(w.avg.get_average(-1.0f), 0.0f);
  // Bins of no duration use nothing up; the walk stops after a round.
  for (auto& b : w.bins) b = {0.0f, 0.0f};
  EXPECT_EQ(w.avg.get_average(0.5f), 0.0f);
}

TEST(time_window_average, BinsResetAndGuardRestores) {
  time_window_bin bins[3] = {{1, 2}, {3, 4}, {5, 6}};
  time_window_bins_reset(bins, 2);
  EXPECT_EQ(bins[1].sum, 0.0f);
  EXPECT_FLOAT_EQ(bins[1].duration, 0.033333335f);
  EXPECT_EQ(bins[2].sum, 5.0f);
  float f = 1.5f;
  {
    float_restore_guard g(&f);
    f = 9.0f;
  }
  EXPECT_EQ(f, 1.5f);
}

}  // namespace
