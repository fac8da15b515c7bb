/*
 * Checks the bars by stepping a widget through fixed time steps and comparing height and alpha
 * with values worked out by hand. The timing tests need only the widget itself. The drawing test
 * also opens a scene, since the quads are read back from the lists of the current one.
 */
#include "ui/hud/letterbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/textures/ngl_quad.h"

namespace {

// Steps of 0.1 s: the height and the alpha after each.
struct sample {
  float height, alpha;
};
// Records the state after each step, so out[0] already holds one step of progress and not the
// starting state.
std::vector<sample> run(IGO3DLetterbox& box, int steps, float dt = 0.1f) {
  std::vector<sample> out;
  for (int i = 0; i < steps; ++i) {
    box.Update(dt);
    out.push_back({box.height, box.bar_alpha});
  }
  return out;
}

// With a time of 0 the request itself finishes the transition, so no update is needed between it
// and the checks.
TEST(Letterbox, ATimeOfZeroShowsOrHidesTheBarsAtOnce) {
  IGO3DLetterbox box;
  box.Init();
  box.SetLetterbox(0.0f, 40.0f);
  EXPECT_TRUE(box.IsVisible());
  EXPECT_FLOAT_EQ(box.height, 40.0f);
  EXPECT_FLOAT_EQ(box.bar_alpha, 1.0f);
  box.SetLetterbox(0.0f, 0.0f);
  EXPECT_FALSE(box.IsVisible());
  EXPECT_FLOAT_EQ(box.height, 0.0f);
  EXPECT_FLOAT_EQ(box.bar_alpha, 0.0f);
}

TEST(Letterbox, OpeningIsLinearOverTheTime) {
  IGO3DLetterbox box;
  box.Init();
  box.SetLetterbox(1.0f, 40.0f);
  const std::vector<sample> s = run(box, 10);
  // Stops at nine because the tenth step brings the clock to the full second and takes the
  // finishing path, which is checked on its own below.
  for (int i = 0; i < 9; ++i) {
    EXPECT_NEAR(s[i].height, 4.0f * static_cast<float>(i + 1), 1e-4f) << i;
    EXPECT_NEAR(s[i].alpha, 0.1f * static_cast<float>(i + 1), 1e-5f) << i;
  }
  EXPECT_FLOAT_EQ(s[9].height, 40.0f) << "the end sets the target";
  EXPECT_FLOAT_EQ(s[9].alpha, 1.0f);
  EXPECT_FLOAT_EQ(box.duration, 0.0f);
  EXPECT_TRUE(box.IsVisible());
}

// Each frame the height is multiplied by the share still to go: after
// 0.1 s 40 x 0.9, after 0.2 s that x 0.8, and so on; the alpha falls
// linearly. A linear close would leave 40 x (1 - f).
TEST(Letterbox, ClosingShrinksTheHeightByTheShareLeftEachFrame) {
  IGO3DLetterbox box;
  box.Init();
  box.SetLetterbox(0.0f, 40.0f);
  box.SetLetterbox(1.0f, 0.0f);
  const std::vector<sample> s = run(box, 10);
  float expected = 40.0f;
  for (int i = 0; i < 9; ++i) {
    expected *= 1.0f - 0.1f * static_cast<float>(i + 1);
    EXPECT_NEAR(s[i].height, expected, 1e-3f) << i;
    EXPECT_NEAR(s[i].alpha, 1.0f - 0.1f * static_cast<float>(i + 1), 1e-5f) << i;
  }
  EXPECT_LT(s[1].height, 40.0f * 0.8f) << "faster than linear";
  EXPECT_FLOAT_EQ(s[9].height, 0.0f);
  EXPECT_FALSE(box.IsVisible()) << "hidden at the end";
}

TEST(Letterbox, AHiddenWidgetDoesNotAdvanceItsTransition) {
  IGO3DLetterbox box;
  box.Init();
  box.SetLetterbox(1.0f, 40.0f);
  // The request has just made the widget visible, so it must be hidden after it for the update to
  // be skipped.
  box.SetVisible(false);
  run(box, 5);
  EXPECT_FLOAT_EQ(box.elapsed, 0.0f);
  EXPECT_FLOAT_EQ(box.height, 0.0f);
}

TEST(Letterbox, ANewRequestRestartsTheClockFromWhereTheBarsAre) {
  IGO3DLetterbox box;
  box.Init();
  box.SetLetterbox(1.0f, 40.0f);
  // Five steps bring the height to 20. An opening computes target times share and ignores the
  // current height, so the first step after the repeat gives 40 x 0.1 = 4.
  run(box, 5);
  box.SetLetterbox(1.0f, 40.0f);
  EXPECT_FLOAT_EQ(box.elapsed, 0.0f);
  box.Update(0.1f);
  EXPECT_NEAR(box.height, 4.0f, 1e-4f) << "an opening grows again from 0";
}

TEST(Letterbox, TwoBlackBarsAtDepth201WhileVisible) {
  IGO3DLetterbox box;
  box.Init();
  ngl_reset_frame();
  nglListBeginScene(0);
  box.Draw();
  EXPECT_EQ(nglGetCurrentScene()->opaque.head, nullptr);
  EXPECT_EQ(nglGetCurrentScene()->transparent.head, nullptr) << "hidden: no bars";
  box.SetLetterbox(1.0f, 40.0f);
  run(box, 5);
  box.Draw();
  std::vector<nglQuad> quads;
  // Both lists are collected, so the test does not depend on which one takes a translucent quad.
  for (nglRenderNode* list : {nglGetCurrentScene()->opaque.head, nglGetCurrentScene()->transparent.head})
    for (nglRenderNode* n = list; n != nullptr; n = n->next) quads.push_back(static_cast<nglQuadNode*>(n)->quad);
  ASSERT_EQ(quads.size(), 2u);
  // Sorted by top edge to make the upper bar come first, whatever order the lists hold.
  std::sort(quads.begin(), quads.end(), [](const nglQuad& a, const nglQuad& b) { return a.verts[0].y < b.verts[0].y; });
  // Half of the one second has passed, so each bar is 40 x 0.5 = 20 high and the lower one starts
  // at 480 - 20 = 460.
  const float rects[2][4] = {{0.0f, 0.0f, 640.0f, 20.0f}, {0.0f, 460.0f, 640.0f, 480.0f}};
  for (int i = 0; i < 2; ++i) {
    const nglQuad& q = quads[static_cast<size_t>(i)];
    EXPECT_NEAR(q.verts[0].x, rects[i][0], 1e-3f);
    EXPECT_NEAR(q.verts[0].y, rects[i][1], 1e-3f);
    // Vertex 3 is the corner opposite vertex 0, so these two give the whole rectangle.
    EXPECT_NEAR(q.verts[3].x, rects[i][2], 1e-3f);
    EXPECT_NEAR(q.verts[3].y, rects[i][3], 1e-3f);
    EXPECT_FLOAT_EQ(q.z, 201.0f);
    EXPECT_EQ(q.verts[0].colour.a, 127) << "alpha 0.5 x 255, truncated";
    EXPECT_EQ(q.verts[0].colour.r, 0);
    EXPECT_EQ(q.verts[0].colour.g, 0);
    EXPECT_EQ(q.verts[0].colour.b, 0);
  }
  nglListEndScene();
  ngl_reset_frame();
}

}  // namespace
