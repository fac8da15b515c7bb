#include "ui/dialogs/dialog_widget.h"
#include "ui/front_end/nav_button_widget.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ui/front_end/front_end_test_support.h"
#include "ui/root/ui_members.h"
#include "ui/text/text.h"

namespace {

class PromptBar : public front_end_test::front_end_fixture {
 protected:
  // A bar whose templates stand at (tx, ty) and space by (sx, sy).
  void place(IGO3DNavButtonBar& bar) {
    bar.button_template->SetPosition2D(tx, ty);
    bar.spacing_template->SetPosition2D(sx, sy);
  }
  std::vector<std::pair<float, float>> positions(const IGO3DNavButtonBar& bar) {
    std::vector<std::pair<float, float>> out;
    for (IGO3DNavButtonWidget* p : bar.prompts) out.push_back({p->GetX(), p->GetY()});
    return out;
  }
  const float tx = 320.0f, ty = 400.0f, sx = 100.0f, sy = 30.0f;
};

// One prompt sits on the template; two at tx -+ sx/2; six: five centred in
// row 1 and the sixth alone under tx; twelve: seven centred in row 2.
TEST_F(PromptBar, PromptsFillRowsOfFiveCentredOnTheTemplate) {
  IGO3DNavButtonBar bar;
  place(bar);
  bar.AddPrompt(246, mString("~confirm"));
  EXPECT_EQ(positions(bar), (std::vector<std::pair<float, float>>{{tx, ty}}));
  bar.AddPrompt(232, mString("~cancel"));
  EXPECT_EQ(positions(bar), (std::vector<std::pair<float, float>>{{tx - 50.0f, ty}, {tx + 50.0f, ty}}));
  for (int i = 0; i < 4; ++i) bar.AddPrompt(232, mString("~cancel"));
  std::vector<std::pair<float, float>> six = positions(bar);
  ASSERT_EQ(six.size(), 6u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(six[i], std::make_pair(tx + (i - 2) * sx, ty)) << i;
  EXPECT_EQ(six[5], std::make_pair(tx, ty - sy));
  for (int i = 0; i < 6; ++i) bar.AddPrompt(232, mString("~cancel"));
  std::vector<std::pair<float, float>> twelve = positions(bar);
  ASSERT_EQ(twelve.size(), 12u);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(twelve[5 + i], std::make_pair(tx + (i - 3) * sx, ty - sy)) << i;
  bar.Clear();
  EXPECT_TRUE(bar.prompts.empty());
}

// The six forms: the label layout and the glyph face each form takes; the
// keyboard's face wins over a glyph layout given beside it.
TEST_F(PromptBar, EachConstructorFormTakesItsLayoutsAndFace) {
  IGO3DNavButtonWidget plain;
  IGO3DNavButtonWidget both("label_a", "glyph_a");
  IGO3DNavButtonWidget named_pad("w", false), named_keys("w", true);
  IGO3DNavButtonWidget full_pad("w", "glyph_a", "label_a", false), full_keys("w", "glyph_a", "label_a", true);
  IGO3DNavButtonWidget named("w");
  IGO3DNavButtonWidget named_both("w", "glyph_a", "label_a");
  const struct {
    const IGO3DNavButtonWidget* prompt;
    const char *label, *glyph;
  } forms[] = {
      {&plain, "nav_button_text", "nav_button_face"},
      {&both, "label_a", "glyph_a"},
      {&named_pad, "nav_button_text", "nav_button_face"},
      {&named_keys, "nav_button_text", "nav_button_face_PC_FIGS"},
      {&full_pad, "label_a", "glyph_a"},
      {&full_keys, "label_a", "nav_button_face_PC_FIGS"},
      {&named, "nav_button_text", "nav_button_face"},
      {&named_both, "label_a", "glyph_a"},
  };
  for (const auto& f : forms) {
    EXPECT_STREQ(f.prompt->label_layout, f.label);
    EXPECT_STREQ(f.prompt->glyph_layout, f.glyph);
    EXPECT_TRUE(f.prompt->IsVisible());
  }
}

// The label is the global text upper-cased, the glyph is the token.
TEST_F(PromptBar, APromptsLabelIsItsTextUpperCased) {
  IGO3DNavButtonWidget prompt;
  prompt.SetPrompt(3064, mString("~updown"));
  EXPECT_STREQ(prompt.label_text->GetText().c_str(), "PRESS ANY KEY");
  EXPECT_STREQ(prompt.glyph_text->GetText().c_str(), "~updown");
  EXPECT_TRUE(prompt.IsVisible());
}

// A hidden bar neither updates nor draws its prompts; a shown one does
// both, except that it does not draw while the 3-D dialog shows.
struct counting_prompt : IGO3DNavButtonWidget {
  void Update(float) override { ++updates; }
  void Draw() override { ++draws; }
  int updates = 0, draws = 0;
};

TEST_F(PromptBar, AHiddenBarOrAShownDialogKeepsThePromptsFromDrawing) {
  IGO3DNavButtonBar& bar = *root->nav_bar;
  auto* prompt = new counting_prompt;
  bar.prompts.push_back(prompt);
  EXPECT_FALSE(bar.IsVisible());
  bar.Update(0.1f);
  bar.Draw();
  EXPECT_EQ(prompt->updates + prompt->draws, 0);
  bar.SetVisible(true);
  bar.Update(0.1f);
  bar.Draw();
  EXPECT_EQ(prompt->updates, 1);
  EXPECT_EQ(prompt->draws, 1);
  root->objectives_dialog->SetVisible(true);
  bar.Update(0.1f);
  bar.Draw();
  EXPECT_EQ(prompt->updates, 2);
  EXPECT_EQ(prompt->draws, 1);
  root->objectives_dialog->SetVisible(false);
  bar.Clear();
}

}  // namespace
