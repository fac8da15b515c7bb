/*
 * These tests drive the box with hand-stepped updates and check its records, row alphas and offset
 * against exact clock values. An update judges messages before it advances the clock, so the
 * expected numbers refer to the clock the last update saw, one step behind the current one. The
 * widget tests draw into the root scene and read the queued quads and the decorations' positions
 * back. A last test binds a model to check who deletes the box.
 */
#include "ui/dialogs/message_box.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/strings/string_hash.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/textures/ngl_quad.h"
#include "ui/widgets/widget_model_test_support.h"
#include "ui/hud/hud_input_test_support.h"
#include <algorithm>

namespace {

constexpr uint32_t green = 0xFF00FF00u;

// The growth anchor is 0, so the box keeps its offset however many rows it has.
class MessageLog : public ::testing::Test {
 protected:
  IGO3DMessageBox box{compute_string_hash("ui_HUD_unified_message_text"), 0.0f};

  // The defaults make an ordinary message: no identity to renew, no priority, and an opaque colour
  // that is kept as given.
  void post(const char* text, float duration, uint32_t id = 0, uint32_t sub = 0, float priority = 0.0f,
            uint32_t colour = green) {
    box.AddMessage(mString(text), duration, id, sub, priority, colour);
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& m : box.Messages()) out.emplace_back(m.text.c_str());
    return out;
  }
  // The row must exist, as the item is used without a null test.
  float row_alpha(int32_t i) const { return box.GetItem(i)->GetAlpha(); }
  void run(float seconds, float dt = 0.5f) {
    // The small margin absorbs rounding in the summed steps, which could otherwise add an update.
    // Starting at clock 0, run(9.0f) makes 18 updates: the last sees 8.5 and leaves the clock at
    // 9.0.
    for (float t = 0.0f; t < seconds - 1e-4f; t += dt) box.UpdateReveal(dt);
  }
};

// A posted message names the bound key of a button token while the
// keyboard is in use, and keeps the token with a pad; a message put at the
// top keeps its text as given.
TEST_F(MessageLog, ButtonTokensReadAsKeyNamesWithTheKeyboard) {
  hud_test::input_in_use input;
  // The token is bound to code 3, which the callback names K3, and the message shows it in
  // brackets as [K3].
  input.use(true, {{"~confirm", 3}}, [](int code) { return "K" + std::to_string(code); });
  post("press ~confirm now", 5.0f);
  box.InsertMessageAtTop(mString("top ~confirm"), 0, 0, green);
  input.use(false, {{"~confirm", 3}}, [](int code) { return "K" + std::to_string(code); });
  post("pad ~confirm", 5.0f);
  const std::vector<std::string> t = texts();
  EXPECT_NE(std::find(t.begin(), t.end(), "press [K3] now"), t.end());
  EXPECT_NE(std::find(t.begin(), t.end(), "top ~confirm"), t.end());
  EXPECT_NE(std::find(t.begin(), t.end(), "pad ~confirm"), t.end());
}

TEST_F(MessageLog, AMessageHoldsThenFadesDuringItsLastSecond) {
  post("ten seconds", 10.0f);
  run(9.0f);
  box.UpdateReveal(0.5f);  // clock 9.0
  EXPECT_FLOAT_EQ(row_alpha(0), 1.0f);
  // Alpha is masked out because the fade sets it separately from the colour.
  EXPECT_EQ(box.GetItem(0)->GetColor32() & 0x00FFFFFFu, green & 0x00FFFFFFu);
  box.UpdateReveal(0.5f);  // clock 9.5
  EXPECT_FLOAT_EQ(row_alpha(0), 0.5f);
  // Expiry needs the clock to be strictly greater, so at exactly 10.0 the record is still there
  // although its alpha has reached 0.
  box.UpdateReveal(0.5f);  // clock 10.0: not yet past
  EXPECT_EQ(box.Messages().size(), 1u);
  box.UpdateReveal(0.5f);  // clock 10.5
  EXPECT_TRUE(box.Messages().empty());
  EXPECT_EQ(box.GetCount(), 0u);
}

TEST_F(MessageLog, AColourWithoutAlphaTakesTheBoxsOwn) {
  post("red without alpha", 5.0f, 0, 0, 0.0f, 0x00FF0000u);
  EXPECT_EQ(box.Messages()[0].colour, box.GetColor32());
  EXPECT_EQ(box.Messages()[0].colour >> 24, 0xFFu);
}

TEST_F(MessageLog, TheSameIdAndSubIdRenewsTheMessageInPlace) {
  post("first", 5.0f, 4, 1, 0.0f, green);
  // The same id with another sub id is a different message, so the renewal below must leave it
  // alone.
  post("other", 5.0f, 4, 2);
  run(2.0f);
  post("renewed", 5.0f, 4, 1, 3.0f, 0xFFFF0000u);
  ASSERT_EQ(texts(), (std::vector<std::string>{"renewed", "other"}));
  const auto& m = box.Messages()[0];
  // Renewed at clock 2.0 for 5 seconds, counted from the renewal and not from the old expiry of
  // 5.0.
  EXPECT_FLOAT_EQ(m.expiry, 7.0f);
  EXPECT_EQ(m.colour, green) << "colour and priority stay";
  EXPECT_FLOAT_EQ(m.priority, 0.0f);
}

TEST_F(MessageLog, IdZeroNeverReplacesAndExpiredRecordsAreReusedFirst) {
  post("a", 1.0f);
  post("b", 5.0f);
  post("c", 5.0f);
  // This update judges at clock 0 and then moves to 1.5, past the expiry of "a" at 1.0, so the
  // record is stale but present.
  box.UpdateReveal(1.5f);  // clock 0 -> 1.5
  // "a" has expired but is not removed until the next update.
  ASSERT_EQ(box.Messages().size(), 3u);
  post("d", 5.0f);
  EXPECT_EQ(texts(), (std::vector<std::string>{"d", "b", "c"}));
  // The stale slot has been taken by "d" and the others live until 5.0 or later, so this post has
  // to be appended.
  post("e", 5.0f);
  EXPECT_EQ(texts(), (std::vector<std::string>{"d", "b", "c", "e"}));
}

TEST_F(MessageLog, PositivePriorityComesFirstAndIsNeverTrimmed) {
  for (const char* t : {"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7"}) post(t, 20.0f);
  post("important", 1.0f, 0, 0, 2.0f);
  ASSERT_EQ(box.Messages().front().text.c_str(), std::string("important"));
  // Nine rows against a window of eight: posting alone does not trim, the update below does.
  ASSERT_EQ(box.GetCount(), 9u);
  box.UpdateReveal(0.1f);
  EXPECT_EQ(texts(), (std::vector<std::string>{"important", "p1", "p2", "p3", "p4", "p5", "p6", "p7"}))
      << "the earliest expiry among priority 0 goes (the first on ties)";
  // Far beyond the 20 seconds of the ordinary messages and the single second given to the
  // important one.
  run(30.0f);
  EXPECT_EQ(texts(), std::vector<std::string>{"important"}) << "renewed every update";
}

TEST_F(MessageLog, TrimmingStopsWhenOnlyStayingMessagesAreLeft) {
  for (int i = 0; i < 10; ++i) post(("stay " + std::to_string(i)).c_str(), 5.0f, 0, 0, 1.0f);
  box.UpdateReveal(0.1f);
  // With priority 1 on each record RemoveOldestMessage finds no candidate and returns false, which
  // ends the trim loop with ten rows left.
  EXPECT_EQ(box.GetCount(), 10u) << "more rows than the window shows";
}

TEST_F(MessageLog, StickyIdKeepsItsMessagesUntilCleared) {
  post("seven", 1.0f, 7);
  box.SetStickyId(7);
  EXPECT_TRUE(box.Messages().empty()) << "a new sticky id removes what was posted under it";
  post("seven", 1.0f, 7);
  post("nine", 10.0f, 9);
  // Ten updates, the last seeing clock 4.5; "seven" would have gone after one second without the
  // sticky id.
  run(5.0f);
  ASSERT_EQ(texts(), (std::vector<std::string>{"seven", "nine"}));
  EXPECT_FLOAT_EQ(row_alpha(0), 1.0f);
  // Id 9 becomes sticky, so the "nine" already posted is erased, while "seven" is no longer
  // renewed and starts to run out.
  box.SetStickyId(9);
  EXPECT_EQ(texts(), std::vector<std::string>{"seven"});
  // Its last renewal (at clock 4.5) lets it live to 6.5: full until 5.5.
  box.UpdateReveal(0.5f);
  // This update sees clock 5.5, exactly one second before the expiry, where the fade has not
  // begun.
  box.UpdateReveal(0.5f);
  EXPECT_FLOAT_EQ(row_alpha(0), 1.0f);
  box.UpdateReveal(0.5f);
  EXPECT_FLOAT_EQ(row_alpha(0), 0.5f) << "fading in its last second";
  // The updates see 6.5 and 7.0; the second is the first one past the expiry.
  run(2.0f);
  EXPECT_TRUE(box.Messages().empty()) << "gone within 2 s";

  post("nine again", 10.0f, 9);
  // Id 9 is still the sticky one here, so passing 0 targets its messages.
  box.SetStickyId(0);
  EXPECT_TRUE(box.Messages().empty()) << "clearing removes the sticky id's messages";
}

// Removing an id empties its records in place (the update then drops them)
// and an id nobody carries changes nothing; clearing erases every record,
// staying ones too, and leaves no rows.
TEST_F(MessageLog, RemovingEmptiesInPlaceAndClearingErasesEverything) {
  post("one", 10.0f, 1);
  post("two", 10.0f, 2);
  post("stays", 10.0f, 3, 0, 5.0f);
  box.RemoveMessagesWithId(99);
  EXPECT_EQ(box.Messages().size(), 3u);
  box.RemoveMessagesWithId(1);
  ASSERT_EQ(box.Messages().size(), 3u) << "kept in place until the update";
  // The priority sort has put "stays" first, so the ids are 3, 0 and 2. The sum shows that one was
  // cleared without depending on the order.
  EXPECT_EQ(box.Messages()[0].id + box.Messages()[1].id + box.Messages()[2].id, 5u);
  // Two updates are needed: the first sees clock 0, which is not past the cleared expiry of 0, and
  // the second sees 0.5.
  run(1.0f);
  EXPECT_EQ(texts(), (std::vector<std::string>{"stays", "two"})) << "gone once the box's clock passed it";
  EXPECT_EQ(box.GetCount(), 2u);
  box.ClearMessages();
  EXPECT_TRUE(box.Messages().empty());
  EXPECT_EQ(box.GetCount(), 0u);
}

TEST_F(MessageLog, InsertAtTopGoesFirstForAHundredSeconds) {
  post("old", 200.0f);
  box.InsertMessageAtTop(mString("top"), 3, 0, 0);
  EXPECT_EQ(texts(), (std::vector<std::string>{"top", "old"}));
  // 101 updates of one second; at clock 100.0 the top message is at its expiry but not past it.
  run(101.0f, 1.0f);  // the last update saw clock 100.0
  EXPECT_EQ(texts(), (std::vector<std::string>{"top", "old"}));
  box.UpdateReveal(1.0f);
  EXPECT_EQ(texts(), std::vector<std::string>{"old"});
}

TEST_F(MessageLog, TheBoxMovesUpByItsGrowthAnchor) {
  for (float anchor : {1.0f, 0.0f}) {
    IGO3DMessageBox b(compute_string_hash("ui_HUD_unified_message_text"), anchor);
    b.SetRowSpacing(8.0f);
    // Read before the first update, which is what applies the growth shift.
    const float base = b.GetOffsetY();
    for (const char* t : {"a", "b", "c"}) b.AddMessage(mString(t), 5.0f, 0, 0, 0.0f, green);
    b.UpdateReveal(0.1f);
    // Three rows at spacing 8 make 24, taken in full with anchor 1 and not at all with anchor 0.
    EXPECT_FLOAT_EQ(b.GetOffsetY(), base - 24.0f * anchor) << anchor;
  }
}

}  // namespace

namespace {

// The widget draws into the frame's root scene; its quads are the band.
class MessageBoxWidgetDraw : public ::testing::Test {
 protected:
  // The root scene is shared state, so it is reset on both sides to keep quads from leaking
  // between tests.
  void SetUp() override { ngl_reset_frame(); }
  void TearDown() override { ngl_reset_frame(); }
  // The cast holds as long as quads are the only nodes these tests put in the transparent list.
  static std::vector<nglQuadNode*> quads() {
    std::vector<nglQuadNode*> out;
    for (nglRenderNode* n = nglGetRootScene()->transparent.head; n != nullptr; n = n->next)
      out.push_back(static_cast<nglQuadNode*>(n));
    return out;
  }
  // The decorations are plain widgets that the message box widget deletes in its destructor, so
  // tests free only the returned pointer.
  static IGO3DMessageBoxWidget* make(float backdrop) {
    auto* w = new IGO3DMessageBoxWidget(compute_string_hash("ui_HUD_unified_message_text"), 1.0f, backdrop);
    w->marker = new IGO3DWidget(0);
    w->top_cap = new IGO3DWidget(0);
    w->bottom_cap = new IGO3DWidget(0);
    w->Init();
    return w;
  }
};

TEST_F(MessageBoxWidgetDraw, TheBandOnlyWithABackdropOfExactlyOne) {
  // 0.9999 would pass a comparison with tolerance, so it shows that the test for 1.0 is exact.
  for (float backdrop : {1.0f, 0.9999f}) {
    ngl_reset_frame();
    std::unique_ptr<IGO3DMessageBoxWidget> w(make(backdrop));
    // No update is needed before drawing, since AddMessage rebuilds the rows itself.
    w->AddMessage(mString("hello"), 5.0f, 0, 0, 0.0f, green);
    w->Draw();
    const std::vector<nglQuadNode*> q = quads();
    if (backdrop != 1.0f) {
      EXPECT_TRUE(q.empty());
      continue;
    }
    ASSERT_EQ(q.size(), 2u);
    // The translucent list is kept front to back by z: both sit at 200.
    float lefts[2] = {q[0]->quad.verts[0].x, q[1]->quad.verts[0].x};
    // Equal z leaves the order of the two quads open, so they are compared by their left edges.
    if (lefts[0] > lefts[1]) std::swap(lefts[0], lefts[1]);
    EXPECT_FLOAT_EQ(lefts[0], 100.0f);
    EXPECT_FLOAT_EQ(lefts[1], 400.0f);
  }
}

TEST_F(MessageBoxWidgetDraw, EmptyLinesDrawNoMarkerAndABandFromMinusOne) {
  std::unique_ptr<IGO3DMessageBoxWidget> w(make(1.0f));
  // The empty text still makes a row, so the band is drawn, but the line does not count as filled.
  w->AddMessage(mString(""), 5.0f, 0, 0, 0.0f, green);
  // A position the layout would not produce by chance; finding it unchanged after Draw shows the
  // marker was skipped.
  w->marker->SetPosition2D(1.0f, 2.0f);
  w->Draw();
  EXPECT_FLOAT_EQ(w->marker->GetX(), 1.0f) << "no marker placed";
  const std::vector<nglQuadNode*> q = quads();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_FLOAT_EQ(q[0]->quad.verts[0].y, -1.0f);
  // Vertex 3 is the corner opposite vertex 0, so equal y values mean a band without height.
  EXPECT_FLOAT_EQ(q[0]->quad.verts[3].y, -1.0f);
}

TEST_F(MessageBoxWidgetDraw, MarkersSitLeftOfTheLinesWithLeftAlignment) {
  std::unique_ptr<IGO3DMessageBoxWidget> w(make(0.0f));
  w->AddMessage(mString("hello"), 5.0f, 0, 0, 0.0f, green);
  w->Draw();
  const float right = w->marker->GetX();
  const float top_right = w->top_cap->GetX();
  w->SetWidescreenAlignment(1);
  w->Draw();
  // The offset changes from +55 to -55, a difference of 110.
  EXPECT_FLOAT_EQ(right - w->marker->GetX(), 110.0f);
  EXPECT_FLOAT_EQ(top_right - w->top_cap->GetX(), 110.0f);
  EXPECT_FLOAT_EQ(w->bottom_cap->GetX(), w->top_cap->GetX()) << "one line is first and last";
}

}  // namespace

namespace {

// The widget's box hangs at its marker model's text member once the assets
// are bound; the widget still owns it and lets it go once.
TEST(MessageBoxWidgetModel, TheBoxAtTheMarkerMemberIsDeletedOnceWithTheWidget) {
  widget_model_world world;
  // The model has to be registered before BindAssets, which looks up the marker model and its text
  // member by these names.
  world.add_model("ui_single_marker", {"ui_text_marker", "ui_single_marker_back"});
  auto* w = new IGO3DMessageBoxWidget(compute_string_hash("ui_HUD_unified_message_text"), 1.0f, 0.0f);
  w->BindAssets();
  ASSERT_NE(w->model, 0u);
  const int32_t member = w->FindMemberIndex(compute_string_hash("ui_text_marker"));
  ASSERT_GE(member, 0);
  ASSERT_EQ(w->member_texts.count(member), 1u);
  EXPECT_EQ(w->member_texts.at(member), w->box);
  delete w;  // a second delete of the box aborts the test
}

}  // namespace
