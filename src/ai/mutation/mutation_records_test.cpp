/*
 * Checks the channel arithmetic of the mutation records, then their set-up and reset, then the key
 * order they are sorted and searched by. The channel tests call step directly on hand-built
 * channels, while the record tests go through set_anim, step_channels and reset_animation in that
 * order. The last test compares records and searches a sorted pointer list, which must agree on
 * one unsigned order for the search to work.
 */
#include "ai/mutation/mutation_records.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/math/scalar/fast_math.h"

namespace {

mutation_channel channel(float base, float amplitude, float rate, float phase = 0.0f) {
  // The value starts on the base whatever the phase is, so value and phase match only after the
  // first step.
  return {base, amplitude, rate, base, phase};
}

// Rows: the channel, its mode, one step, and the value and phase after it.
TEST(MutationChannel, StepsLoopingAndOneShotChannels) {
  // For example, phase 6 plus rate 1 for 1 s is 7, which wraps to about 0.717 when looping. A
  // one-shot at 1.5 would reach 2.5, so it is held at pi / 2 and its value is 1 + 0.5.
  const struct {
    const char* what;
    mutation_channel c;
    bool one_shot;
    float dt;
    float value, phase;
  } rows[] = {
      {"a swing of 0.00005 rests on the base", channel(2, 0.00005f, 1, 0.3f), false, 1.0f, 2.0f, 0.3f},
      {"a negative swing of 0.0001 too", channel(2, -0.0001f, 1, 0.3f), true, 1.0f, 2.0f, 0.3f},
      {"looping wraps past 2 pi", channel(1, 0.5f, 1, 6.0f), false, 1.0f, 1.0f + 0.5f * std::sin(7.0f - two_pi),
       7.0f - two_pi},
      {"looping wraps a negative phase back from 2 pi", channel(1, 0.5f, -1, 0.5f), false, 1.0f,
       1.0f + 0.5f * std::sin(two_pi - 0.5f), two_pi - 0.5f},
      {"one-shot below pi / 2 follows the sine", channel(1, 0.5f, 1), true, 0.5f, 1.0f + 0.5f * std::sin(0.5f), 0.5f},
      {"one-shot stops at pi / 2", channel(1, 0.5f, 1, 1.5f), true, 1.0f, 1.5f, half_pi},
      {"one-shot stops at -pi / 2 going down", channel(1, 0.5f, -1, -1.5f), true, 1.0f, 0.5f, -half_pi},
  };
  for (const auto& r : rows) {
    mutation_channel c = r.c;
    c.step(r.dt, r.one_shot);
    // The tolerance is tight enough to tell rest from a tiny swing: 0.00005 * sin(1.3) would put
    // the first row about 0.000048 off.
    EXPECT_NEAR(c.value, r.value, 2e-6f) << r.what;
    EXPECT_NEAR(c.phase, r.phase, 2e-6f) << r.what;
  }
}

TEST(MutationChannel, AFinishedOneShotHoldsUntilItsRateTurns) {
  mutation_channel c = channel(1, 0.5f, 1, half_pi);
  for (int i = 0; i < 5; ++i) c.step(1.0f, true);
  EXPECT_EQ(c.value, 1.5f);
  EXPECT_EQ(c.phase, half_pi);
  c.rate = -1.0f;
  c.step(0.5f, true);
  // The held phase has not run on during the five extra steps, so turning the rate moves it at
  // once from 1.571 to 1.071.
  EXPECT_NEAR(c.value, 1.0f + 0.5f * std::sin(half_pi - 0.5f), 2e-6f);
}

TEST(MutationRecord, AnimationSetUpAndReset) {
  mutation_scale_record r;
  r.set_bases(vector3d(2, 1, 1));
  EXPECT_TRUE(r.set_anim(vector3d(0.5f, 0, -0.25f), 2.0f, false));
  EXPECT_EQ(r.one_shot, 1);
  // A one-shot covers a quarter cycle in its period, a looping channel a full one, hence half_pi
  // here and two_pi below.
  EXPECT_FLOAT_EQ(r.channels[0].rate, half_pi / 2.0f);
  EXPECT_EQ(r.channels[2].amplitude, -0.25f);
  EXPECT_EQ(r.channels[0].value, 2.0f);
  // One period takes a one-shot channel exactly to base + amplitude.
  for (int i = 0; i < 4; ++i) r.step_channels(0.5f);
  EXPECT_EQ(r.channels[0].value, 2.5f);
  EXPECT_EQ(r.channels[1].value, 1.0f);
  EXPECT_EQ(r.channels[2].value, 0.75f);

  mutation_trans_record t;
  // The call answers false for this period but still fills in the rates.
  EXPECT_FALSE(t.set_anim(vector3d(1, 1, 1), 0.0f, true));
  // A period of 0 is taken as 0.0001 s.
  EXPECT_FLOAT_EQ(t.channels[1].rate, two_pi / 0.0001f);
  t.step_channels(0.016f);
  t.reset_animation();
  for (const mutation_channel& c : t.channels) {
    EXPECT_EQ(c.amplitude, 0.0f);
    EXPECT_EQ(c.rate, two_pi);
    EXPECT_EQ(c.phase, 0.0f);
    EXPECT_EQ(c.value, 0.0f);
  }
  EXPECT_EQ(t.one_shot, 0);
}

TEST(MutationRecord, KeysCompareAndSearchUnsigned) {
  mutation_scale_record a, b, c;
  a.head.key = 1;
  // As a signed number this key would be negative and sort before 1.
  b.head.key = 0x80000000u;
  c.head.key = 0x80000000u;
  const void* pa = &a;
  const void* pb = &b;
  const void* pc = &c;
  EXPECT_EQ(mutation_record_key_compare(&pa, &pb), -1);
  EXPECT_EQ(mutation_record_key_compare(&pb, &pa), 1);
  EXPECT_EQ(mutation_record_key_compare(&pb, &pc), 0);

  mutation_scale_record d;
  d.head.key = 0xF0000000u;
  void* sorted[] = {&a, &b, &d};
  // 99 is no possible answer for three entries, so a search that leaves the index unwritten shows
  // up.
  uint32_t index = 99;
  for (uint32_t k = 0; k < 3; ++k) {
    const uint32_t wanted = static_cast<mutation_scale_record*>(sorted[k])->head.key;
    EXPECT_TRUE(sorted_ptr_find(&wanted, sorted, 3, &index));
    EXPECT_EQ(index, k);
  }
  const uint32_t absent = 2;
  EXPECT_FALSE(sorted_ptr_find(&absent, sorted, 3, nullptr));
  EXPECT_FALSE(sorted_ptr_find(&a.head.key, sorted, 0, &index));
  EXPECT_EQ(index, 0u) << "an empty list inserts at 0";
  // A key that is absent answers where it would go, so the list stays sorted.
  const struct {
    uint32_t key, at;
  } gaps[] = {{0, 0}, {0x7FFFFFFFu, 1}, {0x90000000u, 2}, {0xFFFFFFFFu, 3}};
  for (const auto& g : gaps) {
    index = 99;
    EXPECT_FALSE(sorted_ptr_find(&g.key, sorted, 3, &index)) << g.key;
    EXPECT_EQ(index, g.at) << g.key;
  }
}

}  // namespace
