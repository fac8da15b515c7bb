#include "render/entity_draw/actors/morph_weights.h"

#include <gtest/gtest.h>

#include <vector>

#include "render/entity_draw/entity_draw_test_support.h"
#include "render/render_game_services.h"

namespace {

using namespace entity_draw_test;

// Global because the service entries are plain function pointers, whose lambdas cannot capture the
// fixture.
std::vector<float> g_channel;

class MorphWeights : public draw_fixture {
 protected:
  void SetUp() override {
    draw_fixture::SetUp();
    g_channel.clear();
    // Starts from the services the base fixture left in place and changes two entries, so the rest
    // keep working.
    render_game_services s = render_game();
    s.morph_channel_weights = [](actor*, uint32_t* count) -> const float* {
      *count = static_cast<uint32_t>(g_channel.size());
      return g_channel.data();
    };
    // The address is only a non-null value to compare against; these tests do not evaluate it as
    // an animation.
    s.create_morph_animation = [](actor*, uint32_t) -> void* { return &g_channel; };
    render_game.install(s);
    params_ = frame_ptr_list_alloc();
    source_.targets = &targets_;
  }
  void TearDown() override {
    draw_fixture::TearDown();
  }
  const morph_weights_record* record() const {
    return reinterpret_cast<const morph_weights_record*>(
        static_cast<uintptr_t>(mesh_params_get(params_, mesh_param.morph)));
  }
  // Four targets, so channel weights 0 to 2 can reach targets 1 to 3.
  morph_target_set targets_{{0, 0}, 4};
  morph_draw_source source_{};
  mesh_instance_params* params_ = nullptr;
};

TEST_F(MorphWeights, AnimationWeightsAbovePointZeroOneBecomePairs) {
  // Only 0.5 passes the 0.01 threshold. It stands at k = 1, hence target index 2.
  g_channel = {0.005f, 0.5f, 0.0f};
  morph_build_render_weights(&source_, params_);
  EXPECT_TRUE(source_.active);
  ASSERT_NE(record(), nullptr);
  EXPECT_EQ(record()->targets, &targets_);
  ASSERT_EQ(record()->count, 1u);
  EXPECT_EQ(record()->indices[0], 2u);
  EXPECT_FLOAT_EQ(record()->weights[0], 0.5f);
}

TEST_F(MorphWeights, WeightWhoseTargetIsBeyondTheSetIsDropped) {
  g_channel = {0.2f, 0.3f, 0.4f, 0.9f};  // k = 3: k + 1 reaches the 4 targets
  morph_build_render_weights(&source_, params_);
  ASSERT_NE(record(), nullptr);
  ASSERT_EQ(record()->count, 3u);
  EXPECT_EQ(record()->indices[2], 3u);
}

TEST_F(MorphWeights, NoTargetSetOrNothingToShowSetsNoParameter) {
  // The channel is empty here and the source has no animation or track, so nothing makes it
  // active. The second call has a usable weight but no target set, which ends the build early.
  morph_build_render_weights(&source_, params_);
  EXPECT_FALSE(source_.active);
  EXPECT_FALSE(mesh_params_has(params_, mesh_param.morph));
  source_.targets = nullptr;
  g_channel = {0.5f};
  morph_build_render_weights(&source_, params_);
  EXPECT_FALSE(mesh_params_has(params_, mesh_param.morph));
}

TEST_F(MorphWeights, TrackSamplesDecodeToFiveTimesTheirFraction) {
  const uint16_t samples[] = {0, 65535, 13107, 0, 0, 0};  // two frames of three targets
  // With the channel empty, the build falls through to the track. Time 0 selects the first three
  // samples: the zero is skipped, 65535 gives 5.0, and 13107 / 65535 × 5 gives 1.0.
  morph_track track{3, 2, 30, samples};
  source_.track = &track;
  source_.track_time = 0.0f;
  morph_build_render_weights(&source_, params_);
  ASSERT_NE(record(), nullptr);
  ASSERT_EQ(record()->count, 2u);
  EXPECT_EQ(record()->indices[0], 1u);
  EXPECT_FLOAT_EQ(record()->weights[0], 5.0f);
  EXPECT_EQ(record()->indices[1], 2u);
  EXPECT_FLOAT_EQ(record()->weights[1], 1.0f);
}

TEST_F(MorphWeights, FinishedTrackIsCleared) {
  const uint16_t samples[30] = {};
  morph_track track{1, 10, 30, samples};
  // Zeroed by hand because the samples are all zero, and sampling then returns without touching
  // the record.
  morph_weights_record r{};
  source_.track = &track;
  source_.track_time = 0.32f;
  morph_sample_weights(&source_, &r);
  EXPECT_EQ(source_.track, &track);
  // 30 × 0.334 is just over 10, one past the last frame. The added 0.001 keeps rounding from
  // landing on frame 9.
  source_.track_time = 1.0f / 3.0f + 0.001f;
  morph_sample_weights(&source_, &r);
  EXPECT_EQ(source_.track, nullptr);
  EXPECT_EQ(r.count, 0u);
}

TEST_F(MorphWeights, BlinkShowsForAFiftiethAndPausesOneToFourSeconds) {
  source_.blink_name = "blink";
  // A step of 0 creates the animation without using up its first 0.01 s, so the amount can be
  // checked exactly.
  morph_update_blink(&source_, 0.0f);
  EXPECT_EQ(source_.blink_animation, &g_channel);
  EXPECT_FLOAT_EQ(source_.blink_amount, 0.01f);
  morph_update_blink(&source_, 0.02f);  // runs out: a pause is drawn
  EXPECT_LE(source_.blink_amount, 0.0f);
  EXPECT_GE(source_.blink_pause, 1.0f);
  EXPECT_LE(source_.blink_pause, 4.0f);
  float pause = source_.blink_pause;
  // Steps just past the random pause, whatever its length, so the next blink starts with its full
  // 0.05 s.
  morph_update_blink(&source_, pause + 0.01f);
  EXPECT_FLOAT_EQ(source_.blink_amount, 0.05f);

  // With an empty blink name no animation is made, and both timers stay at 0 through ten seconds
  // of updates.
  morph_draw_source quiet{};
  quiet.targets = &targets_;
  quiet.blink_name = "";
  for (int i = 0; i < 10; ++i) morph_update_blink(&quiet, 1.0f);
  EXPECT_EQ(quiet.blink_animation, nullptr);
  EXPECT_FLOAT_EQ(quiet.blink_amount, 0.0f);
}

}  // namespace
