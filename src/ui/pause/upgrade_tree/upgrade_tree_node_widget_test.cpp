/*
 * Checks which parts of a node the widget draws for a given state, and how. A spy subclass numbers
 * the parts by hand and overrides the render call that DrawMember ends in, so the real selection,
 * pulse and offset logic runs with a null mesh. Tests load a state, draw one or more parts and
 * read the recorded draws. The pulse phase and the frame arena are shared between tests, so the
 * fixture puts both back after each one.
 */
#include "ui/pause/upgrade_tree/upgrade_tree_node_widget.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/math/matrix4x4.h"
#include "fixtures/support/debug_capture.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/frame/ngl_record.h"
#include "ui/pause/upgrade_tree/upgrade_tree.h"

namespace {

// The parts numbered by hand, and every drawn part recorded with what it
// was drawn with.
class spy_node_widget : public IGO3DUpgradeTreeNodeWidget {
 public:
  // Values run from 0 with four slots for each arrow set: arrows are 5 to 8, wide arrows 9 to 12.
  // An arrow's part is its base plus the direction value, so right (3) is 8, or 12 when wide.
  enum : int32_t { locked_m, purchased_m, selected_m, wide_selected_m, new_m, arrow_m, wide_arrow_m = arrow_m + 4 };
  spy_node_widget() {
    locked_part = locked_m;
    purchased_part = purchased_m;
    selected_part = selected_m;
    wide_selected_part = wide_selected_m;
    new_part = new_m;
    for (int d = 0; d < 4; ++d) {
      arrow_parts[d] = arrow_m + d;
      wide_arrow_parts[d] = wide_arrow_m + d;
    }
  }
  struct drawn {
    int32_t member;
    mesh_instance_params* params;
    matrix4x4 placement;
  };
  void RenderMember(nglMesh*, int32_t member, const matrix4x4& placement, const matrix4x4&,
                    const mesh_instance_record*, mesh_instance_params* params) override {
    // The placement is stored by value, but params stays a pointer, so it has to be read before
    // TearDown resets the frame.
    draws.push_back({member, params, placement});
  }
  std::vector<int32_t> drawn_members() {
    std::vector<int32_t> out;
    matrix4x4 id;
    id.set_identity();
    draws.clear();
    // The bound is one past the plain part, 13, so each pass also shows that a part with no marker
    // role is drawn.
    for (int32_t m = locked_m; m < wide_arrow_m + 4 + 1; ++m) DrawMember(nullptr, m, id, id, nullptr, nullptr);
    for (const drawn& d : draws) out.push_back(d.member);
    return out;
  }
  // Takes the flags in the same order as the fields of the table rows below.
  void state(bool l, bool p, bool a, bool n, bool c, bool cat) {
    locked = l;
    purchased = p;
    available = a;
    is_new = n;
    has_cursor = c;
    is_category = cat;
  }
  std::vector<drawn> draws;
};

constexpr int32_t other_m = spy_node_widget::wide_arrow_m + 4;  // a plain part of the model

class NodeWidget : public ::testing::Test {
 protected:
  void TearDown() override {
    // Detaches any test's own arena first; otherwise the next test would inherit a full one and
    // get no colour overrides.
    ngl_frame_arena_set(nullptr, 0);
    ngl_reset_frame();
    IGO3DUpgradeTreeWidget::pulse_phase = 0.0f;
  }
};

TEST_F(NodeWidget, EachPartFollowsTheNodesState) {
  using S = spy_node_widget;
  spy_node_widget w;
  w.arrow_flags[IGO3DUpgradeTreeNodeWidget::down] = true;
  w.arrow_flags[IGO3DUpgradeTreeNodeWidget::right] = true;
  struct row {
    const char* what;
    bool locked, purchased, available, is_new, cursor, category;
    std::vector<int32_t> drawn;
  } rows[] = {
      {"purchased and still new", false, true, false, true, false, false, {S::purchased_m, other_m}},
      {"locked and new", true, false, false, true, false, false, {S::locked_m, S::new_m, other_m}},
      {"available, not new", false, false, true, false, false, false, {S::new_m, other_m}},
      {"new, neither locked nor purchased", false, false, false, true, false, false,
       {S::locked_m, S::new_m, other_m}},
      {"an upgrade with the cursor", false, false, false, false, true, false,
       {S::selected_m, S::arrow_m + 1, S::arrow_m + 3, other_m}},
      {"a root with the cursor", false, false, false, false, true, true,
       {S::wide_selected_m, S::wide_arrow_m + 1, S::wide_arrow_m + 3, other_m}},
      {"no cursor, whatever the flags", false, false, false, false, false, true, {other_m}},
  };
  for (const row& r : rows) {
    w.state(r.locked, r.purchased, r.available, r.is_new, r.cursor, r.category);
    EXPECT_EQ(w.drawn_members(), r.drawn) << r.what;
  }
  // Without a model every part index is the same: the first rule decides.
  spy_node_widget bare;
  // With all indices equal, the locked flag would draw the part if its rule were tried first. Not
  // drawn means a cursor-dependent frame rule matched before it.
  for (int32_t* part : {&bare.locked_part, &bare.purchased_part, &bare.selected_part, &bare.wide_selected_part,
                        &bare.new_part})
    *part = IGO3DWidget::no_member;
  bare.state(true, false, false, false, false, false);
  EXPECT_FALSE(bare.LookOf(IGO3DWidget::no_member).drawn) << "a frame without the cursor";
}

TEST_F(NodeWidget, ThePulseAndTheWideOffset) {
  EXPECT_FLOAT_EQ(IGO3DUpgradeTreeNodeWidget::PulseFactor(0.0f), 0.0f);
  // Pi is not exact in floating point, so the sine at the end of the pulse is only close to zero.
  EXPECT_NEAR(IGO3DUpgradeTreeNodeWidget::PulseFactor(0.75f), 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(IGO3DUpgradeTreeNodeWidget::PulseFactor(0.375f), 1.0f);

  spy_node_widget w;
  w.SetAlpha(0.8f);
  w.state(true, false, false, true, true, true);
  w.arrow_flags[IGO3DUpgradeTreeNodeWidget::up] = true;
  // The peak, where the factor is 1, so the expected alpha is 0.8 x 1 = 0.8.
  IGO3DUpgradeTreeWidget::pulse_phase = 0.375f;
  matrix4x4 id;
  id.set_identity();
  w.DrawMember(nullptr, spy_node_widget::new_m, id, id, nullptr, nullptr);
  w.DrawMember(nullptr, spy_node_widget::wide_arrow_m, id, id, nullptr, nullptr);
  w.DrawMember(nullptr, spy_node_widget::locked_m, id, id, nullptr, nullptr);
  ASSERT_EQ(w.draws.size(), 3u);
  // Only the first two draws pulse; the third, the locked part, is checked below for having no
  // override.
  for (size_t i = 0; i < 2; ++i) {
    mesh_instance_params* p = w.draws[i].params;
    ASSERT_NE(p, nullptr) << i;
    ASSERT_TRUE(mesh_params_has(p, mesh_param.tint)) << i;
    const float* c = reinterpret_cast<const float*>(mesh_params_get(p, mesh_param.tint));
    EXPECT_FLOAT_EQ(c[0], 1.0f);
    EXPECT_FLOAT_EQ(c[3], 0.8f) << "the widget's opacity at the top of the pulse";
  }
  // Row 3 of the matrix holds the translation, and the placement passed in was identity, so x is
  // exactly the shift applied.
  EXPECT_FLOAT_EQ(w.draws[0].placement.m[3][0], 0.0f);
  EXPECT_FLOAT_EQ(w.draws[1].placement.m[3][0], -0.765f) << "the wide arrow moved";
  EXPECT_EQ(w.draws[2].params, nullptr) << "plain";
}

// A full render-list arena gives no override: the pulsing part is drawn
// with the caller's own parameters rather than dropped or broken.
TEST_F(NodeWidget, AFullArenaDrawsThePulsingPartWithoutItsColour) {
  spy_node_widget w;
  w.state(false, false, false, true, false, false);
  // Static, so the buffer outlives the test body while the arena still points at it.
  alignas(16) static uint8_t tiny[16];
  ngl_frame_arena_set(tiny, sizeof tiny);
  debug_capture capture;
  matrix4x4 id;
  id.set_identity();
  w.DrawMember(nullptr, spy_node_widget::new_m, id, id, nullptr, nullptr);
  ASSERT_EQ(w.draws.size(), 1u);
  EXPECT_EQ(w.draws[0].params, nullptr);
}

TEST_F(NodeWidget, ThePulseClockWraps) {
  IGO3DUpgradeTreeNodeWidget w;
  w.Update(0.5f);
  EXPECT_FLOAT_EQ(w.pulse_time, 0.5f);
  // 0.5 + 0.3 = 0.8 restarts the clock at zero; the excess is not carried over.
  w.Update(0.3f);
  EXPECT_FLOAT_EQ(w.pulse_time, 0.0f);
  w.SetCaption(mString("SPEED"));
}

}  // namespace
