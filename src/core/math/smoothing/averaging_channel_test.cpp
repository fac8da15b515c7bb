#include "core/math/smoothing/averaging_channel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// A channel as the loaded image holds it: header bytes from the image, its
// ring placed from a buffer with a guard band behind it.
struct placed_channel {
  placed_channel() {
    std::memset(&channel, 0xCD, sizeof(channel));
    channel.clear();
    std::memset(storage, 0xEE, sizeof(storage));
    EXPECT_TRUE(channel.place(storage));
  }
  bool guard_intact() const {
    for (size_t i = averaging_channel::ring_bytes; i < sizeof(storage); ++i)
      if (storage[i] != 0xEE) return false;
    return true;
  }
  averaging_channel channel;
  alignas(4) unsigned char storage[averaging_channel::ring_bytes + 16];
};

constexpr float bucket = averaging_channel::bucket_seconds;

TEST(AveragingChannel, PlacingTakesTheRingAndMendsADamagedHeader) {
  placed_channel p;
  EXPECT_EQ(static_cast<void*>(p.channel.ring), static_cast<void*>(p.storage));
  EXPECT_EQ(p.channel.bucket_count, 30u);
  EXPECT_EQ(p.channel.reset_pending, 1);

  const struct {
    const char* what;
    uint32_t cursor, bucket_count;
    bool accepted;
  } cases[] = {
      {"last ring bucket", 30, 30, true},
      {"cursor past the ring", 31, 30, false},
      {"huge cursor", 0xFFFFFFFFu, 30, false},
      {"no buckets", 0, 0, false},
      {"more buckets than the ring holds", 0, 31, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    averaging_channel ch;
    std::memset(&ch, 0, sizeof(ch));
    ch.cursor = c.cursor;
    ch.bucket_count = c.bucket_count;
    ch.reset_pending = 0;
    EXPECT_EQ(ch.place(p.storage), c.accepted);
    EXPECT_EQ(static_cast<void*>(ch.ring), static_cast<void*>(p.storage));
    EXPECT_LT(ch.cursor, averaging_channel::ring_buckets);
    EXPECT_EQ(ch.bucket_count, 30u);
    EXPECT_EQ(ch.reset_pending, c.accepted ? 0 : 1);
  }
}

TEST(AveragingChannel, AResetAnswersItsValueForEveryWindow) {
  placed_channel p;
  p.channel.reset(0.75f);
  EXPECT_EQ(p.channel.reset_pending, 0);
  for (float window : {0.0006f, 0.01f, bucket, 0.3f, 0.99f, 1.0f, 5.0f})
    EXPECT_FLOAT_EQ(p.channel.average(window), 0.75f) << window;
  EXPECT_TRUE(p.guard_intact());
}

TEST(AveragingChannel, AStepIsSpreadOverTheBucketsItsTimeCovers) {
  placed_channel p;
  p.channel.reset(0.0f);
  // A bucket of 1, two of 3, then half a bucket of 5 (the one being filled).
  p.channel.add(bucket, 1.0f);
  p.channel.add(2.0f * bucket, 3.0f);
  p.channel.add(0.5f * bucket, 5.0f);
  const struct {
    float window;  // in buckets
    float mean;
  } cases[] = {
      {0.5f, 5.0f},                              // the partial bucket alone
      {1.0f, (2.5f + 0.5f * 3.0f) / 1.0f},       // and half of the one before
      {1.5f, (2.5f + 3.0f) / 1.5f},
      {3.5f, (2.5f + 6.0f + 1.0f) / 3.5f},
      {4.5f, (2.5f + 6.0f + 1.0f) / 4.5f},       // a bucket of the reset's zeros
      {30.0f, (2.5f + 6.0f + 1.0f) / 30.0f},     // one second
  };
  for (const auto& c : cases) EXPECT_NEAR(p.channel.average(c.window * bucket), c.mean, 1e-4f) << c.window;
  EXPECT_TRUE(p.guard_intact());
}

TEST(AveragingChannel, TheWindowIsCutToOneSecond) {
  placed_channel p;
  p.channel.reset(0.0f);
  // Two seconds of 1 after a second of 0: only the last second is kept,
  // and longer windows see no more of it.
  for (int i = 0; i < 60; ++i) p.channel.add(1.0f / 60.0f, i < 30 ? 0.0f : 1.0f);
  EXPECT_NEAR(p.channel.average(0.5f), 1.0f, 1e-5f);
  EXPECT_NEAR(p.channel.average(1.0f), 0.5f, 1e-4f);
  EXPECT_EQ(p.channel.average(1.5f), p.channel.average(1.0f));
  EXPECT_EQ(p.channel.average(100.0f), p.channel.average(1.0f));
  // A step longer than the ring leaves only itself.
  p.channel.add(3.0f, -2.0f);
  EXPECT_EQ(p.channel.average(1.0f), -2.0f);
  EXPECT_TRUE(p.guard_intact());
}

TEST(AveragingChannel, WindowsTooShortGiveNoNumber) {
  placed_channel p;
  p.channel.reset(2.0f);
  for (float window : {0.0f, -1.0f, 0.0005f, std::nanf("")}) EXPECT_TRUE(std::isnan(p.channel.average(window))) << window;
  EXPECT_EQ(p.channel.average(0.00051f), 2.0f);
}

TEST(AveragingChannel, StepsTooShortAreDropped) {
  placed_channel p;
  p.channel.reset(0.0f);
  for (int i = 0; i < 1000; ++i) p.channel.add(0.0004f, 100.0f);
  p.channel.add(0.0f, 100.0f);
  p.channel.add(-1.0f, 100.0f);
  p.channel.add(std::nanf(""), 100.0f);
  EXPECT_EQ(p.channel.average(1.0f), 0.0f);
  p.channel.add(0.0005f, 100.0f);
  EXPECT_GT(p.channel.average(1.0f), 0.0f);
}

TEST(AveragingChannel, APendingResetAnswersZeroUntilTheFirstStepSeedsIt) {
  placed_channel p;
  EXPECT_EQ(p.channel.average(0.5f), 0.0f);
  // The first step's value fills the whole history, even a step too short
  // to count.
  p.channel.add(0.0001f, 4.0f);
  EXPECT_EQ(p.channel.reset_pending, 0);
  EXPECT_EQ(p.channel.average(1.0f), 4.0f);
  p.channel.clear();
  EXPECT_EQ(p.channel.average(0.5f), 0.0f);
  // Without a ring nothing is written anywhere, and nothing is answered.
  averaging_channel bare;
  std::memset(&bare, 0, sizeof(bare));
  bare.clear();
  bare.add(0.1f, 1.0f);
  bare.reset(1.0f);
  EXPECT_EQ(bare.average(0.5f), 0.0f);
}

// Three channels walked together answer, bit for bit, what each answers
// alone: fed alike (as a vector's components are) over uneven steps, and fed
// apart, so that their cursors or weights differ and the shared walk must
// give up part way.
TEST(AveragingChannel, AveragingThreeTogetherAnswersEachOnesOwnAverage) {
  enum feeding { alike, shorter_last_step_on_one, one_reset_pending, one_unplaced };
  const struct {
    const char* what;
    feeding how;
  } cases[] = {
      {"fed alike", alike},
      {"one channel's last step shorter", shorter_last_step_on_one},
      {"one channel not yet seeded", one_reset_pending},
      {"one channel without a ring", one_unplaced},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    placed_channel p[3];
    if (c.how == one_unplaced) p[2].channel.ring = nullptr;
    averaging_channel channels[3];
    for (int k = 0; k < 3; ++k) {
      if (!(c.how == one_reset_pending && k == 1)) p[k].channel.reset(0.1f * static_cast<float>(k + 1));
    }
    // Steps of uneven length with values of mixed size and sign, so the
    // double sums round and the last bucket reached is cut part way.
    for (int i = 0; i < 70; ++i) {
      const float dt = (i % 3 == 0) ? 1.0f / 60.0f : (i % 3 == 1) ? 0.021f : 0.0047f;
      for (int k = 0; k < 3; ++k) {
        if (c.how == one_reset_pending && k == 1) continue;
        const float value = std::sin(0.37f * static_cast<float>(i * (k + 1))) * (k == 2 ? 1.0e-6f : 0.9f);
        const float step = (c.how == shorter_last_step_on_one && k == 2 && i == 69) ? dt * 0.5f : dt;
        p[k].channel.add(step, value);
      }
    }
    for (int k = 0; k < 3; ++k) channels[k] = p[k].channel;
    for (float window : {0.0f, 0.0005f, 0.00051f, 0.01f, 0.3f, 0.3371f, 0.99f, 1.0f, 2.0f, std::nanf("")}) {
      SCOPED_TRACE(window);
      float together[3];
      averaging_channel::average_three(channels, window, together);
      for (int k = 0; k < 3; ++k) {
        const float alone = channels[k].average(window);
        uint32_t want, got;
        std::memcpy(&want, &alone, 4);
        std::memcpy(&got, &together[k], 4);
        EXPECT_EQ(got, want) << "channel " << k;
      }
    }
  }
}

// The shared walk at every cursor position, so that its way back through the
// ring's start to its end is taken at every point: it answers each channel's
// own average, and a weight that differs in either other ring behind the
// wrap still stops it.
TEST(AveragingChannel, AveragingThreeTogetherAgreesAtEveryCursor) {
  placed_channel p[3];
  for (int k = 0; k < 3; ++k) p[k].channel.reset(0.25f * static_cast<float>(k - 1));
  bool seen[averaging_channel::ring_buckets] = {};
  for (int i = 0; i < 60; ++i) {
    for (int k = 0; k < 3; ++k) p[k].channel.add(0.021f, std::cos(0.61f * static_cast<float>(i + 7 * k)));
    const uint32_t cursor = p[0].channel.cursor;
    ASSERT_LT(cursor, averaging_channel::ring_buckets);
    seen[cursor] = true;
    // The poked ring: none, the second or the third (the walk compares
    // each against the first).
    for (int poked : {0, 1, 2}) {
      averaging_channel channels[3] = {p[0].channel, p[1].channel, p[2].channel};
      averaging_bucket copy[averaging_channel::ring_buckets];
      if (poked != 0) {
        // One bucket of that ring, reached only after the walk wraps (or,
        // at the last cursor, just before it stops), weighs a little more
        // there.
        std::memcpy(copy, channels[poked].ring, sizeof copy);
        const uint32_t at = cursor + 1 < averaging_channel::ring_buckets ? averaging_channel::ring_buckets - 1 : 0;
        copy[at].weight *= 1.001f;
        copy[at].value *= 3.0f;
        channels[poked].ring = copy;
      }
      for (float window : {0.3371f, 0.99f, 1.0f}) {
        SCOPED_TRACE(testing::Message() << "cursor " << cursor << ", ring " << poked << " poked, window " << window);
        float together[3];
        averaging_channel::average_three(channels, window, together);
        for (int k = 0; k < 3; ++k) {
          const float alone = channels[k].average(window);
          uint32_t want, got;
          std::memcpy(&want, &alone, 4);
          std::memcpy(&got, &together[k], 4);
          EXPECT_EQ(got, want) << "channel " << k;
        }
      }
    }
  }
  for (uint32_t c = 0; c < averaging_channel::ring_buckets; ++c) EXPECT_TRUE(seen[c]) << "cursor " << c << " never reached";
}


// Three channels fed together are left, byte for byte, as each one's own
// `add` leaves it: fed alike over steps that fill part of a bucket, cross
// several, fall below the smallest step or reset the whole ring, and fed
// apart (a weight that differs, a reset still pending), where the shared
// walk must not be taken.
TEST(AveragingChannel, AddingThreeTogetherLeavesEachAsItsOwnAdd) {
  enum feeding { alike, one_weight_apart, one_reset_pending };
  const struct {
    const char* what;
    feeding how;
  } cases[] = {
      {"fed alike", alike},
      {"one channel's weights apart", one_weight_apart},
      {"one channel not yet seeded", one_reset_pending},
  };
  const float steps[] = {1.0f / 60.0f, 0.021f, 0.0047f, 0.0004f, 0.11f, std::nanf(""), 1.0f / 60.0f, 1.2f, 0.05f};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    placed_channel together[3];
    placed_channel apart[3];
    averaging_channel channels[3];
    for (int k = 0; k < 3; ++k) {
      if (c.how == one_reset_pending && k == 1) continue;
      together[k].channel.reset(0.2f * static_cast<float>(k - 1));
      apart[k].channel.reset(0.2f * static_cast<float>(k - 1));
    }
    if (c.how == one_weight_apart) {
      together[2].channel.add(0.003f, 1.0f);
      apart[2].channel.add(0.003f, 1.0f);
    }
    for (int k = 0; k < 3; ++k) channels[k] = together[k].channel;
    int i = 0;
    for (float dt : steps) {
      SCOPED_TRACE(testing::Message() << "step " << i);
      const float values[3] = {std::sin(0.7f * static_cast<float>(i)), -0.3f * static_cast<float>(i),
                               1.0e-7f * static_cast<float>(i + 1)};
      averaging_channel::add_three(channels, dt, values);
      for (int k = 0; k < 3; ++k) apart[k].channel.add(dt, values[k]);
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(channels[k].cursor, apart[k].channel.cursor) << "channel " << k;
        EXPECT_EQ(channels[k].reset_pending, apart[k].channel.reset_pending) << "channel " << k;
        EXPECT_EQ(std::memcmp(together[k].storage, apart[k].storage, sizeof together[k].storage), 0)
            << "channel " << k;
      }
      ++i;
    }
  }
}

}  // namespace
