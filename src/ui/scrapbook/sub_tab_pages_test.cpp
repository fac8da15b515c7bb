#include "ui/scrapbook/sub_tab_pages.h"

#include <gtest/gtest.h>

#include <vector>

#include "hwospc/input/input_mgr.h"
#include "ui/front_end/front_end_test_support.h"
#include "ui/front_end/nav_button_widget.h"
#include "ui/text/text.h"
#include "ui/text/text_test_support.h"

namespace {

class SubTabPages : public ui_text_test::text_fixture {};

// A prompt that notes where the bar drew it: the position row of its
// placement during its draw.
class noting_prompt : public IGO3DNavButtonWidget {
 public:
  explicit noting_prompt(std::vector<vector3d>* seen, const char* label) : seen_(seen) {
    SetTexts(mString(label), mString("~confirm"));
  }
  void Draw() override {
    const matrix4x4& m = *parameters->placement;
    seen_->push_back(vector3d(m.m[3][0], m.m[3][1], m.m[3][2]));
  }

 private:
  std::vector<vector3d>* seen_;
};

float width_of(const IGO3DNavButtonWidget* p) { return p->label_text->MeasureWidestLine(); }

// Each prompt counts its label and 20 units, with 25 between two; the bar
// stands at the row's width and the anchor moves left by 0.16 per unit. An
// empty label still leaves its 45 units; a missing entry adds nothing.
TEST_F(SubTabPages, LayoutSpacesThePromptsByTheirLabels) {
  IGO3DScrapbookSubTabPages bar;
  ASSERT_NE(bar.anchor, nullptr);
  EXPECT_STREQ(bar.anchor->label_text->GetText().c_str(), "TEST");
  EXPECT_STREQ(bar.anchor->glyph_text->GetText().c_str(), "~confirm");
  const float anchor_x = bar.anchor_home[0];
  std::vector<vector3d> seen;
  auto* a = new noting_prompt(&seen, "SAVE");
  auto* b = new noting_prompt(&seen, "");
  auto* c = new noting_prompt(&seen, "BACK");
  bar.prompts = {a, nullptr, b, c};
  ASSERT_GT(width_of(a), 0.0f);
  ASSERT_EQ(width_of(b), 0.0f);
  const float total = width_of(a) + 20.0f + 25.0f + 0.0f + 20.0f + 25.0f + width_of(c) + 20.0f;
  bar.Layout();
  EXPECT_FLOAT_EQ(bar.GetX(), total);
  EXPECT_FLOAT_EQ(bar.anchor->GetX(), anchor_x - 0.16f * total);
  EXPECT_FLOAT_EQ(bar.anchor->GetY(), bar.anchor_home[1]);
  bar.prompts.erase(bar.prompts.begin() + 1);
}

// Where the widget tree reaches the anchor the prompts are drawn instead,
// in order, each moved along the frame's x axis by the labels before it
// (0.01 per unit); the anchor itself is not drawn. Another child is drawn
// at its own transform.
TEST_F(SubTabPages, TheAnchorDrawsTheRowOfPrompts) {
  IGO3DScrapbookSubTabPages bar;
  std::vector<vector3d> seen;
  auto* a = new noting_prompt(&seen, "SAVE");
  auto* b = new noting_prompt(&seen, "");
  auto* c = new noting_prompt(&seen, "BACK");
  bar.prompts = {a, b, c};
  // A frame turned a quarter: its x axis runs along the world's y.
  matrix4x4 frame;
  frame.set_identity();
  frame.m[0][0] = 0.0f;
  frame.m[0][1] = 1.0f;
  frame.m[1][0] = -1.0f;
  frame.m[1][1] = 0.0f;
  frame.m[3][0] = 5.0f;
  frame.m[3][1] = 6.0f;
  frame.m[3][2] = 7.0f;
  matrix4x4 identity;
  identity.set_identity();
  bar.RenderChildWidget(bar.anchor, identity, frame, nullptr, nullptr);
  ASSERT_EQ(seen.size(), 3u);
  const float x1 = (width_of(a) + 45.0f) * 0.01f;
  const float x2 = x1 + (0.0f + 45.0f) * 0.01f;
  for (size_t i = 0; i < 3; ++i) {
    const float along = i == 0 ? 0.0f : i == 1 ? x1 : x2;
    EXPECT_NEAR(seen[i].x, 5.0f, 1e-5f) << i;
    EXPECT_NEAR(seen[i].y, 6.0f + along, 1e-5f) << i;
    EXPECT_NEAR(seen[i].z, 7.0f, 1e-5f) << i;
  }
  seen.clear();
  noting_prompt other(&seen, "X");
  bar.RenderChildWidget(&other, identity, frame, nullptr, nullptr);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NEAR(seen[0].y, 6.0f, 1e-5f);
}

// A prompt's label is its global text upper-cased; its face is the
// keyboard's while the player's device is the keyboard, else the pad's.
// Clearing deletes them all.
TEST_F(SubTabPages, PromptsTakeTheFaceOfThePlayersDevice) {
  front_end_test::game_texts texts;
  input_mgr* saved = g_input_mgr;
  g_input_mgr = nullptr;
  IGO3DScrapbookSubTabPages bar("ui_mainmenu_nav_bar", "ui_mainmenu_nav_bar_button");
  IGO3DNavButtonWidget* pad = bar.AddTab(246, mString("~confirm"));
  ASSERT_NE(pad, nullptr);
  EXPECT_STREQ(pad->glyph_layout, "nav_button_face");
  EXPECT_STREQ(pad->label_layout, "nav_button_text");
  mString upper(global_text_by_index(246));
  upper.to_upper();
  EXPECT_STREQ(pad->label_text->GetText().c_str(), upper.c_str());
  input_mgr manager;
  g_input_mgr = &manager;
  ASSERT_TRUE(manager.add_device(new front_end_test::fake_keyboard));
  IGO3DNavButtonWidget* keys = bar.AddTab(232, mString("~cancel"));
  ASSERT_NE(keys, nullptr);
  EXPECT_STREQ(keys->glyph_layout, "nav_button_face_PC_FIGS");
  EXPECT_EQ(bar.prompts, (std::vector<IGO3DNavButtonWidget*>{pad, keys}));
  bar.ClearTabs();
  EXPECT_TRUE(bar.prompts.empty());
  g_input_mgr = saved;
}

}  // namespace
