/*
 * Follows requests through the process-wide mixer as their values rise, change and fall, including
 * when a channel is full. The mixer outlives each case, so both give back what they took.
 */
#include "render/postprocess/requests/screen_effect_request.h"

#include <gtest/gtest.h>

#include "render/postprocess/requests/post_process_mixer.h"

namespace {

TEST(screen_effect_request, HoldsOneRequestWhileItsValueIsAtLeastATenThousandth) {
  post_process_mixer& mixer = post_process_mixer_get();
  // Counts are compared with this starting figure because the mixer is shared by the whole
  // process.
  const uint32_t before = mixer.parameters[37].active;
  screen_effect_request r;
  r.init(37, 2.5f);
  EXPECT_EQ(r.instance, 0u);
  r.set(0.00009f);
  EXPECT_EQ(r.instance, 0u) << "too little makes no request";
  r.set(0.5f);
  ASSERT_NE(r.instance, 0u);
  r.set(0.75f);
  EXPECT_EQ(mixer.parameters[37].active, before + 1) << "one request, weighted anew";
  const post_process_mixer::slot* held = nullptr;
  // The state is checked as well, because a removed slot keeps its old id.
  for (const post_process_mixer::slot& s : mixer.parameters[37].slots)
    if (s.state == 1 && s.id == r.instance) held = &s;
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->value, 2.5f);
  EXPECT_EQ(held->weight, 0.75f);
  r.set(0.0f);
  EXPECT_EQ(r.instance, 0u);
  EXPECT_EQ(mixer.parameters[37].active, before);
  r.release();  // nothing held: nothing to give back
  EXPECT_EQ(mixer.parameters[37].active, before);
}

TEST(screen_effect_request, AChannelFullOfRequestsLeavesTheNextWithoutOne) {
  post_process_mixer& mixer = post_process_mixer_get();
  // One more than the channel holds, so the last effect finds no free slot.
  screen_effect_request rs[post_process_mixer::slot_count + 1];
  for (screen_effect_request& r : rs) {
    r.init(38, 1.0f);
    r.set(1.0f);
  }
  EXPECT_EQ(mixer.parameters[38].active, post_process_mixer::slot_count);
  EXPECT_EQ(rs[post_process_mixer::slot_count].instance, 0u);
  // Its instance is 0, so this must not take away a request held by another effect.
  rs[post_process_mixer::slot_count].release();
  for (screen_effect_request& r : rs) r.release();
  EXPECT_EQ(mixer.parameters[38].active, 0u);
}

}  // namespace
