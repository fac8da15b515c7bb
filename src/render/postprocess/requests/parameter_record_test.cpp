/*
 * Runs records of real parameter blocks through timed and immediate changes and checks the current
 * value at chosen clock times. The clock is passed in as a plain number, so each case picks its
 * own milliseconds and needs no timer. Between them the cases cover blended floats, rounded whole
 * numbers and words that switch at the end.
 */
#include "render/postprocess/requests/parameter_record.h"

#include <gtest/gtest.h>

#include "render/postprocess/post_process_chain.h"

namespace {

TEST(parameter_record, a_timed_change_is_halfway_at_half_its_duration_and_at_the_target_after_it) {
  parameter_record<bloom_params> bloom;
  bloom.reset(bloom_defaults);
  bloom_params target = bloom_defaults;
  for (float& p : target.p) p += 10.0f;
  bloom.set(target, 500, 1000);
  EXPECT_EQ(bloom.start_ms, 1000u);
  EXPECT_EQ(bloom.end_ms, 1500u);
  bloom.advance(1000);
  for (int i = 0; i < 17; ++i) EXPECT_FLOAT_EQ(bloom.current.p[i], bloom_defaults.p[i]) << i;
  // 250 of 500 ms are left, so t is 0.5 and a field raised by 10 stands 5 above its default.
  bloom.advance(1250);
  for (int i = 0; i < 17; ++i) EXPECT_FLOAT_EQ(bloom.current.p[i], bloom_defaults.p[i] + 5.0f) << i;
  bloom.advance(1500);
  for (int i = 0; i < 17; ++i) EXPECT_FLOAT_EQ(bloom.current.p[i], target.p[i]) << i;
  // A change whose end has passed jumps to the target.
  bloom.set(bloom_defaults, 100, 1600);
  // The change ran from 1600 to 1700, so 5000 is well past it and no blending takes place.
  bloom.advance(5000);
  for (int i = 0; i < 17; ++i) EXPECT_FLOAT_EQ(bloom.current.p[i], bloom_defaults.p[i]) << i;
}

TEST(parameter_record, whole_numbers_round_and_plain_words_wait_for_the_end) {
  parameter_record<vignette_params> vignette;
  vignette.reset(vignette_defaults);
  vignette_params target = vignette_defaults;
  target.v[9] = 1.0f;
  target.word = 7;
  vignette.set(target, 100, 0);
  vignette.advance(50);
  EXPECT_FLOAT_EQ(vignette.current.v[9], 0.5f);
  EXPECT_EQ(vignette.current.word, 0u);
  vignette.advance(100);
  EXPECT_EQ(vignette.current.word, 7u);

  parameter_record<radial_blur_params> radial;
  radial.reset(radial_blur_defaults);  // 4 passes
  radial_blur_params more = radial_blur_defaults;
  more.passes = 9;
  radial.set(more, 100, 0);
  radial.advance(50);  // 6.5 rounds up
  EXPECT_EQ(radial.current.passes, 7u);
  // 4 of 100 ms are left: 4 × 0.04 + 9 × 0.96 = 8.8, and adding 0.5 before truncating gives 9.
  radial.advance(96);  // 8.8
  EXPECT_EQ(radial.current.passes, 9u);
}

TEST(parameter_record, a_change_of_no_duration_takes_the_value_at_once_and_the_start_keeps_the_old_one) {
  parameter_record<luminosity_params> range;
  range.reset(luminosity_defaults);
  range.set(luminosity_params{1, 8}, 0, 1234);
  EXPECT_FLOAT_EQ(range.current.high, 8.0f);
  EXPECT_FLOAT_EQ(range.start.high, 32.0f);
  EXPECT_EQ(range.start_ms, 0u);
  EXPECT_EQ(range.end_ms, 0u);
  // Both times are 0, so even a clock of 0 counts as past the end and copies the target, which
  // already equals the current value.
  range.advance(0);
  EXPECT_FLOAT_EQ(range.current.high, 8.0f);
}

}  // namespace
