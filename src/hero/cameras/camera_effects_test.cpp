#include "hero/cameras/camera_effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "interfaces/effects/ise_listener.h"

namespace {

Ise::cam_shake_params shake(float amplitude, float frequency, float duration, float damping, float noise_mix,
                            vector3d direction) {
  Ise::cam_shake_params p{};
  p.values[0] = amplitude;
  p.values[1] = frequency;
  p.values[2] = duration;
  p.values[3] = damping;
  p.values[4] = noise_mix;
  p.direction[0] = direction.x;
  p.direction[1] = direction.y;
  p.direction[2] = direction.z;
  return p;
}

TEST(CameraEffectRecord, ConstructionZeroesEveryField) {
  alignas(camera_effect_record) unsigned char bytes[sizeof(camera_effect_record)];
  memset(bytes, 0xAB, sizeof(bytes));
  new (bytes) camera_effect_record();
  for (unsigned char b : bytes) ASSERT_EQ(b, 0);
}

// A stored parameter block begins with its class word; its axis weights lie
// at bytes 48 to 59 and reach the record's direction.
TEST(CameraEffectRecord, TheDirectionComesFromBytes48To59OfTheStoredBlock) {
  uint8_t block[64] = {};
  const float amplitude = 2.0f, frequency = 3.0f;
  const float direction[3] = {0.25f, -0.5f, 0.75f};
  memcpy(block + 4, &amplitude, 4);
  memcpy(block + 8, &frequency, 4);
  memcpy(block + 48, direction, sizeof(direction));
  Ise::cam_shake_params p;
  static_assert(sizeof(p) == sizeof(block) - 4);
  memcpy(&p, block + 4, sizeof(p));
  camera_effect_record r;
  shake_start(r, p);
  EXPECT_FLOAT_EQ(r.amplitude, 2.0f);
  EXPECT_FLOAT_EQ(r.frequency, 3.0f);
  EXPECT_FLOAT_EQ(r.direction.x, 0.25f);
  EXPECT_FLOAT_EQ(r.direction.y, -0.5f);
  EXPECT_FLOAT_EQ(r.direction.z, 0.75f);
}

// Duration 2, amplitude 1, pure sine along y at a quarter cycle a second:
// the sine is at its top after 1 s, where the strength is 1 - (1/2)² = 0.75.
TEST(CameraEffectManager, StrengthFadesOverTheDurationAndTheRecordThenFrees) {
  camera_effect_manager m;
  const uint32_t key = m.add(shake(1.0f, 0.25f, 2.0f, 0.0f, 0.0f, vector3d(0, 1, 0)));
  ASSERT_NE(key, 0u);
  struct {
    float y;       // this step's offset
    bool active;   // after the step
  } steps[] = {
      {0.0f, true},    // t = 0: sin(0)
      {0.75f, true},   // t = 1: strength 0.75 at sin(1.57)
      {0.0f, true},    // t = 2: strength 0; elapsed not past the duration yet
      {0.0f, false},   // t = 3: past it: freed, stepped once more at strength 0
  };
  for (const auto& s : steps) {
    vector3d offset(0, 0, 0);
    m.apply(&offset, 1.0f);
    EXPECT_NEAR(offset.y, s.y, 1e-5f);
    EXPECT_FLOAT_EQ(offset.x, 0.0f);
    EXPECT_FLOAT_EQ(offset.z, 0.0f);
    EXPECT_EQ(m.is_active(key), s.active);
  }
  const float elapsed = m.records[0].elapsed;
  vector3d offset(0, 0, 0);
  m.apply(&offset, 1.0f);
  EXPECT_FLOAT_EQ(m.records[0].elapsed, elapsed) << "a free record is not stepped";
  EXPECT_EQ(m.lock.owner, 0u) << "the lock is left free";
}

// The phase moves by dt × 6.28 × frequency (not 2π), and the frequency
// loses its damping share each second.
TEST(CameraEffectManager, PhaseConstantAndFrequencyDamping) {
  camera_effect_manager m;
  m.add(shake(1.0f, 1.0f, 0.0f, 0.5f, 0.0f, vector3d(0, 1, 0)));
  vector3d offset(0, 0, 0);
  m.apply(&offset, 1.0f);
  EXPECT_FLOAT_EQ(m.records[0].phase, 6.28f);
  EXPECT_FLOAT_EQ(m.records[0].current_frequency, 0.5f);
  m.apply(&offset, 10.0f);  // a loss above the whole frequency stops at 0
  EXPECT_FLOAT_EQ(m.records[0].current_frequency, 0.0f);
}

TEST(CameraEffectManager, AShakeWithoutDurationNeverEnds) {
  camera_effect_manager m;
  const uint32_t key = m.add(shake(2.0f, 1.0f, 0.0f, 0.0f, 0.0f, vector3d(1, 0, 0)));
  vector3d offset(0, 0, 0);
  for (int i = 0; i < 100; ++i) m.apply(&offset, 1.0f);
  EXPECT_TRUE(m.is_active(key));
  EXPECT_FLOAT_EQ(m.records[0].amplitude, 2.0f);
}

TEST(CameraEffectManager, FourRecordsKeysAndRemoval) {
  camera_effect_manager m;
  const Ise::cam_shake_params p = shake(1.0f, 1.0f, 0.0f, 0.0f, 0.0f, vector3d(0, 1, 0));
  uint32_t keys[4];
  for (uint32_t& k : keys) k = m.add(p);
  EXPECT_EQ(keys[0], 1u);
  EXPECT_EQ(keys[3], 4u);
  EXPECT_EQ(m.add(p), 0u) << "the fifth while four are busy";
  EXPECT_EQ(m.key_counter, 4u) << "a refused add hands out no key";
  EXPECT_FALSE(m.is_active(0));
  m.remove(0);
  for (uint32_t k : keys) EXPECT_TRUE(m.is_active(k));
  m.remove(keys[1]);
  EXPECT_FALSE(m.is_active(keys[1])) << "a stale key";
  EXPECT_EQ(m.add(p), 5u) << "the freed record takes the next key";
  EXPECT_EQ(m.records[1].key, 5u);
  m.clear();
  for (const camera_effect_record& r : m.records) EXPECT_EQ(r.key, 0u);
}

// Taking a record writes the index of the first free one and starts
// nothing; with all four busy the index stays as the caller had it.
TEST(CameraEffectManager, TakingARecordWritesItsIndexAndLeavesItUnstarted) {
  camera_effect_manager m;
  m.records[0].key = 7;
  m.records[2].key = 8;
  int index = -1;
  EXPECT_EQ(shake_record_take(m, index), 1u);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(m.records[1].key, 1u);
  EXPECT_FLOAT_EQ(m.records[1].amplitude, 0.0f);
  EXPECT_EQ(shake_record_take(m, index), 2u);
  EXPECT_EQ(index, 3);
  index = -1;
  EXPECT_EQ(shake_record_take(m, index), 0u);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(m.key_counter, 2u);
}

TEST(CameraEffectManager, KeysSkipZeroWhenTheCounterWraps) {
  camera_effect_manager m;
  const Ise::cam_shake_params p = shake(1.0f, 1.0f, 0.0f, 0.0f, 0.0f, vector3d(0, 1, 0));
  m.key_counter = 0xFFFFFFFEu;
  EXPECT_EQ(m.add(p), 0xFFFFFFFFu);
  EXPECT_EQ(m.add(p), 1u);
  EXPECT_EQ(m.add(p), 2u);
}

// The channels' interval is 0.5 / frequency as it comes; at 1/30 s or
// less, and when it is infinite or NaN (a frequency of 0 or NaN), they draw
// a fresh value each step, and nothing a shake is given makes its offset
// NaN.
TEST(CameraEffectManager, UnusableFrequenciesGiveWhiteNoiseNeverNaN) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct {
    const char* what;
    float frequency;
    float interval;  // as stored in the channels
  } cases[] = {
      {"0", 0.0f, inf},  {"60", 60.0f, 1.0f / 120.0f}, {"-2", -2.0f, -0.25f},
      {"infinite", inf, 0.0f}, {"NaN", nan, nan},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    camera_effect_manager m;
    m.add(shake(1.0f, c.frequency, 0.0f, 0.0f, 0.5f, vector3d(1, 1, 1)));
    for (const random_noise_generator& ch : m.records[0].noise.channels) {
      if (std::isnan(c.interval))
        EXPECT_TRUE(std::isnan(ch.period));
      else
        EXPECT_FLOAT_EQ(ch.period, c.interval);
      EXPECT_FLOAT_EQ(ch.value, 1.0f) << "amplitude 1";
      EXPECT_EQ(ch.active, 1);
    }
    float last = 0.0f;
    int changes = 0;
    for (int i = 0; i < 20; ++i) {
      vector3d offset(0, 0, 0);
      m.apply(&offset, 1.0f / 30.0f);
      ASSERT_TRUE(std::isfinite(offset.x) && std::isfinite(offset.y) && std::isfinite(offset.z));
      if (offset.x != last) ++changes;
      last = offset.x;
    }
    EXPECT_GE(changes, 15) << "a fresh value nearly every step";
  }
}

// The three channels are started and sampled second, third, first: the
// order their draws come from the generator in. Started one by one in that
// order from the same seed, plain channels draw the same values.
TEST(CameraShakeNoise, ChannelsDrawInTheOrderSecondThirdFirst) {
  srand(77);
  camera_shake_noise n{};
  camera_shake_noise_start(n, 1.0f, 1.0f / 60.0f);  // white: each sample draws
  const vector3d s = camera_shake_noise_sample(n, 0.01f);
  srand(77);
  random_noise_generator b{}, c{}, a{};
  noise_start(b, 1.0f, 1.0f / 60.0f);
  noise_start(c, 1.0f, 1.0f / 60.0f);
  noise_start(a, 1.0f, 1.0f / 60.0f);
  EXPECT_EQ(n.channels[1].previous, b.previous);
  EXPECT_EQ(n.channels[2].next, c.next);
  EXPECT_EQ(n.channels[0].time, a.time);
  const float x = noise_sample(b, 0.01f), y = noise_sample(c, 0.01f), z = noise_sample(a, 0.01f);
  EXPECT_EQ(s.x, x);
  EXPECT_EQ(s.y, y);
  EXPECT_EQ(s.z, z);
}

// Smooth channels run a straight line from one random value to the next.
TEST(CameraShakeNoise, ASmoothChannelInterpolatesBetweenItsValues) {
  camera_shake_noise n{};
  camera_shake_noise_start(n, 1.0f, 0.5f);
  random_noise_generator& x = n.channels[1];
  x.previous = -1.0f;
  x.next = 1.0f;
  x.time = 0.0f;
  const vector3d s = camera_shake_noise_sample(n, 0.125f);
  EXPECT_FLOAT_EQ(s.x, -0.5f) << "a quarter of the way, read from the second channel";
  EXPECT_FLOAT_EQ(n.sample.x, s.x);
}

}  // namespace
