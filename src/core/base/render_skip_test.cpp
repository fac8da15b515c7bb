#include "core/base/render_skip.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int32_t> received;
void record(int32_t frames) { received.push_back(frames); }

TEST(RenderSkip, RequestsReachTheInstalledHandlerAndAreDroppedWithoutOne) {
  received.clear();
  render_skip.reset();
  render_skip_frames_add(3);  // nobody to hide frames for
  EXPECT_TRUE(received.empty());

  render_skip.install({record});
  render_skip_frames_add(3);
  render_skip_frames_add(10);
  render_skip.reset();
  render_skip_frames_add(7);
  EXPECT_EQ(received, (std::vector<int32_t>{3, 10}));
}

}  // namespace
