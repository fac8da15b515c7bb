#include "hero/interface/axis_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// A filter as the hero's image holds it: header bytes loaded (here filled
// with junk and then cleared the way the hero's reset does), each channel's
// ring placed from one buffer.
struct placed_filter {
  placed_filter() {
    std::memset(&filter, 0xCD, sizeof(filter));
    filter.clear();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(filter.channels[i].place(rings[i]));
  }
  axis_filter filter;
  alignas(4) unsigned char rings[3][averaging_channel::ring_bytes];
};

void expect_vector(const vector3d& got, const vector3d& want) {
  EXPECT_EQ(got.x, want.x);
  EXPECT_EQ(got.y, want.y);
  EXPECT_EQ(got.z, want.z);
}

TEST(AxisFilter, AfterAResetEveryUsableWindowAnswersTheResetVector) {
  placed_filter p;
  const vector3d up(0.0f, 1.0f, 0.0f);
  p.filter.reset(up);
  expect_vector(p.filter.reset_value, up);
  for (float window : {0.00051f, 0.01f, 0.3f, 1.0f, 2.0f}) {
    SCOPED_TRACE(window);
    expect_vector(p.filter.raw_average(window), up);
    expect_vector(p.filter.average(window), up);
  }
}

TEST(AxisFilter, SamplesThatCancelKeepThePreviousGoodAverage) {
  placed_filter p;
  p.filter.reset(vector3d(0.0f, 0.0f, 1.0f));
  // Half a second forward, then long enough back the other way that the
  // last 0.3 s average to nothing.
  for (int i = 0; i < 15; ++i) p.filter.add_sample(1.0f / 30.0f, vector3d(1.0f, 0.0f, 0.0f));
  const vector3d good = p.filter.average(0.3f);
  EXPECT_NEAR(good.x, 1.0f, 1e-5f);
  EXPECT_NEAR(good.z, 0.0f, 1e-5f);
  expect_vector(p.filter.last_average, good);
  for (int i = 0; i < 5; ++i) {
    p.filter.add_sample(1.0f / 60.0f, vector3d(1.0f, 0.0f, 0.0f));
    p.filter.add_sample(1.0f / 60.0f, vector3d(-1.0f, 0.0f, 0.0f));
  }
  for (int i = 0; i < 5; ++i) p.filter.add_sample(1.0f / 30.0f, vector3d(0.0f, 0.0f, 0.0f));
  // The raw mean is short (not quite zero from rounding); the filter keeps
  // the earlier direction instead of answering it.
  const vector3d raw = p.filter.raw_average(0.3f);
  EXPECT_LE(raw.x * raw.x + raw.y * raw.y + raw.z * raw.z, 0.0001f);
  expect_vector(p.filter.average(0.3f), good);
  expect_vector(p.filter.last_average, good);
}

TEST(AxisFilter, ANearZeroOrUnusableMeanNeverReplacesTheLastAverage) {
  const vector3d seed(0.0f, 0.0f, 1.0f);
  const struct {
    const char* what;
    float sample_length;  // of a sample along x held for a whole second
    float window;
    bool replaces;
  } cases[] = {
      {"window 0", 1.0f, 0.0f, false},
      {"window 0.0005", 1.0f, 0.0005f, false},
      {"negative window", 1.0f, -1.0f, false},
      {"just shorter than 0.01", 0.0099f, 0.5f, false},
      {"just longer than 0.01", 0.0101f, 0.5f, true},
      {"a plain direction", 1.0f, 0.5f, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    placed_filter p;
    p.filter.reset(seed);
    p.filter.add_sample(2.0f, vector3d(c.sample_length, 0.0f, 0.0f));
    const vector3d got = p.filter.average(c.window);
    if (c.replaces) {
      EXPECT_NEAR(got.x, c.sample_length, 1e-6f);
      expect_vector(p.filter.last_average, got);
    } else {
      expect_vector(got, seed);
      expect_vector(p.filter.last_average, seed);
    }
  }
}

TEST(AxisFilter, UnfedChannelsFallBackToTheLastAverage) {
  // Cleared channels answer 0 until a sample seeds them; a filter whose
  // rings were never placed answers the same way and writes nowhere.
  placed_filter p;
  p.filter.last_average = vector3d(0.0f, 1.0f, 0.0f);
  expect_vector(p.filter.raw_average(0.5f), vector3d(0.0f, 0.0f, 0.0f));
  expect_vector(p.filter.average(0.5f), vector3d(0.0f, 1.0f, 0.0f));
  p.filter.add_sample(0.0001f, vector3d(1.0f, 0.0f, 0.0f));  // seeds, though too short to add
  expect_vector(p.filter.average(0.5f), vector3d(1.0f, 0.0f, 0.0f));

  axis_filter bare;
  std::memset(&bare, 0, sizeof(bare));
  bare.clear();
  bare.reset(vector3d(0.0f, 0.0f, -1.0f));
  bare.add_sample(0.5f, vector3d(1.0f, 0.0f, 0.0f));
  expect_vector(bare.average(0.3f), vector3d(0.0f, 0.0f, -1.0f));
}

}  // namespace
