/*
 * Covers what a script widget adds to a plain one: ids, continuous turns, ageing, texts made on
 * demand, and carried children. No UI root is set up here, which is why a carried widget counts as
 * not live when it is to be drawn. The plain tests step the widget by hand; the text test needs
 * the text fixture.
 */
#include "ui/widgets/script_widget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ui/text/text.h"
#include "ui/text/text_test_support.h"
#include "ui/widgets/widget_records.h"

namespace {

TEST(ScriptWidget, TakesTheNextIdOfTheCounter) {
  // The counter is static and keeps its value between tests, so it is reset before exact ids are
  // expected.
  IGO3DScriptWidget::id_counter = 0;
  IGO3DScriptWidget a(0, 0), b(0, 0);
  EXPECT_EQ(a.GetId(), 0u) << "until its Init";
  a.Init();
  b.Init();
  EXPECT_EQ(a.GetId(), 1u);
  EXPECT_EQ(b.GetId(), 2u);
  EXPECT_FLOAT_EQ(a.lifetime, -1.0f);
  EXPECT_FALSE(a.IsAttached());
}

TEST(ScriptWidget, TurnsAtItsRatesWrappingOnceIntoAFullTurn) {
  // The expected angles: seven steps of 1 reach 7, which wraps to about 0.717; one step of 3π
  // wraps to π; and -0.5 wraps to about 5.783.
  struct row {
    const char* name;
    float rate, dt;
    int steps;
    float angle;
  } rows[] = {
      {"spin 1 rad/s for 7 s", 1.0f, 1.0f, 7, 7.0f - two_pi},
      {"pi for 3 s", 3.14159265f, 3.0f, 1, 3.0f * 3.14159265f - two_pi},
      {"backwards", -1.0f, 0.5f, 1, two_pi - 0.5f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    IGO3DScriptWidget w(0, 0);
    w.SetSpinRate(r.rate);
    w.SetRotationRate(r.rate);
    const matrix4x4 before = *w.parameters->placement;
    for (int i = 0; i < r.steps; ++i) w.UpdateSpin(r.dt);
    EXPECT_NEAR(w.GetSpin(), r.angle, 1e-4f);
    EXPECT_NEAR(w.GetRotation(), r.angle, 1e-4f);
    EXPECT_FLOAT_EQ(w.GetTilt(), 0.0f) << "a rate of 0 leaves its angle";
    // A changed angle alone would not move the widget; the placement matrix has to be computed
    // again as well.
    EXPECT_NE(std::memcmp(&before, w.parameters->placement, sizeof before), 0) << "placed again";
  }
}

TEST(ScriptWidget, AgesOnlyWithALifetimeNotYetReached) {
  IGO3DScriptWidget unlimited(0, 0), limited(0, 0);
  limited.lifetime = 0.25f;
  // At the third step the age of 0.2 is still below 0.25, so it grows to 0.3; from then on it
  // stands still.
  for (int i = 0; i < 3; ++i) {
    unlimited.Update(0.1f);
    limited.Update(0.1f);
  }
  EXPECT_FLOAT_EQ(unlimited.age, 0.0f);
  EXPECT_NEAR(limited.age, 0.3f, 1e-6f) << "the step that reaches it still counts";
  limited.Update(0.1f);
  EXPECT_NEAR(limited.age, 0.3f, 1e-6f);
}

class ScriptWidgetText : public ui_text_test::text_fixture {};

TEST_F(ScriptWidgetText, MakesOneTextPerMemberAndRevealsTheTypewrittenOnes) {
  IGO3DScriptWidget w(0, 0);
  EXPECT_EQ(w.GetMemberText(IGO3DWidget::no_member), nullptr);
  IGO3DText* text = w.GetMemberText(3);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(w.GetMemberText(3), text);
  EXPECT_NE(w.GetMemberText(4), text);
  // Two texts after four calls: no_member made none, and the second ask for member 3 found the
  // first one's text.
  EXPECT_EQ(w.owned_texts.size(), 2u);
  text->SetText(mString("abc"));
  text->typewriter = 1;
  text->ResetRevealFlags();
  const int32_t before = text->revealed_glyphs;
  const float timer = text->reveal_timer;
  w.Update(0.05f);
  // A short step may reveal no glyph yet and only move the timer, so a change in either counts.
  EXPECT_TRUE(text->revealed_glyphs != before || text->reveal_timer != timer) << "the reveal ran";
  text->SetVisible(false);
  const int32_t hidden_glyphs = text->revealed_glyphs;
  w.Update(0.05f);
  EXPECT_EQ(text->revealed_glyphs, hidden_glyphs) << "a hidden text waits";
}

TEST(ScriptWidget, CarriesChildrenAtMembersAndLeavesThemToTheirOwner) {
  // On the heap, so that it can outlive the parent's scope and be deleted by the test, which
  // stands in for the owner.
  auto* child = new IGO3DScriptWidget(0, 0);
  IGO3DScriptWidget other(0, 0);
  {
    IGO3DScriptWidget parent(0, 0);
    parent.AttachChild(child, 2);
    // Without a member the child is only marked as attached; the parent keeps no entry for it.
    parent.AttachChild(&other, IGO3DWidget::no_member);
    EXPECT_TRUE(child->IsAttached());
    EXPECT_TRUE(other.IsAttached()) << "marked even without a member";
    EXPECT_TRUE(parent.Carries(child));
    EXPECT_FALSE(parent.Carries(&other));
    // Detaching clears the mark even of a child that was not carried, and leaves the one at member
    // 2 alone.
    parent.DetachChild(&other);
    EXPECT_FALSE(other.IsAttached());
    EXPECT_EQ(parent.member_widgets.at(2), child);
  }
  // The parent is gone; the child is still whole (the UI's lists own it).
  EXPECT_TRUE(child->IsAttached());
  child->SetPosition2D(10.0f, 20.0f);
  EXPECT_FLOAT_EQ(child->GetX(), 10.0f);
  delete child;
}

TEST(ScriptWidget, DropsACarriedWidgetThatIsNotLive) {
  IGO3DScriptWidget parent(0, 0), child(0, 0);
  parent.AttachChild(&child, 1);
  // The same child is now carried twice, at a member and freely, and the drop has to clear both
  // entries.
  parent.free_widgets.push_back(&child);
  matrix4x4 m;
  m.set_identity();
  // No UI root holds the child: it is not live.
  parent.RenderChildWidget(&child, m, m, nullptr, nullptr);
  EXPECT_EQ(parent.member_widgets.count(1), 0u);
  EXPECT_TRUE(parent.free_widgets.empty());
  EXPECT_FALSE(parent.Carries(&child));
  EXPECT_TRUE(child.IsAttached()) << "dropping is not detaching";
}

}  // namespace
