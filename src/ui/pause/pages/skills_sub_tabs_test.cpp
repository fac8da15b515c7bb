/*
 * Checks the sub tab bar of the skills page without running a pause menu. Titles, resting place
 * and selection are tested on a bar made in each test, and the attachment of labels to model
 * members on a bar bound against the model of the HUD fixture. Titles are looked up by Init, so a
 * text table has to be in place before it runs, and the member test calls Init before BindAssets.
 */
#include "ui/pause/pages/skills_sub_tabs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/game_data/lang_writer.h"
#include "ui/front_end/nav_button_widget.h"
#include "ui/hud/hud_test_support.h"
#include "ui/text/text.h"
#include "ui/text/text_test_support.h"

namespace {

using Tabs = IGO3DScrapbookTabPages_Skills;

std::vector<std::string> titles(const Tabs& t) {
  std::vector<std::string> out;
  for (const mString& n : t.page_names) out.emplace_back(n.c_str());
  return out;
}

class SkillsSubTabs : public ui_text_test::text_fixture {};

TEST_F(SkillsSubTabs, FourTabsTitledFromTheTextTableOrInvalidWithoutOne) {
  {
    // This bar lives in its own block, before any table is installed, so all four lookups fail.
    Tabs bar;
    bar.Init();
    EXPECT_EQ(titles(bar), (std::vector<std::string>(4, "INVALID_GTE")));
    EXPECT_FALSE(bar.IsVisible());
    EXPECT_EQ(bar.slide_state, 0);
  }
  lang_writer w;
  w.set_text(3045, "Red");
  w.set_text(3044, "Black");
  w.set_text(3043, "Heroes");
  w.set_text(406, "Stats");
  ui_text_test::global_text_scope texts(w);
  Tabs bar;
  bar.Init();
  EXPECT_EQ(titles(bar), (std::vector<std::string>{"Red", "Black", "Heroes", "Stats"}));
  ASSERT_NE(bar.left, nullptr);
  ASSERT_NE(bar.right, nullptr);
  ASSERT_NE(bar.left->glyph_text, nullptr);
  EXPECT_STREQ(bar.left->glyph_text->GetText().c_str(), "~l1");
  EXPECT_STREQ(bar.right->glyph_text->GetText().c_str(), "~r1");
}

TEST_F(SkillsSubTabs, TheBarRestsTwiceAsFarOffScreenAsTheMainBar) {
  Tabs bar;
  EXPECT_FLOAT_EQ(bar.GetX(), -200.0f) << "placed off screen when made";
  // Moved on screen first, so the reset has something to undo.
  bar.SetPosition(50.0f, bar.GetY(), bar.GetDepth());
  bar.ResetSlidePosition();
  EXPECT_FLOAT_EQ(bar.GetX(), -200.0f);
  EXPECT_FLOAT_EQ(bar.hidden_position[0], -200.0f);
  EXPECT_FLOAT_EQ(bar.hidden_position[1], bar.shown_position[1]);
  IGO3DScrapbookTabPages main_bar;
  main_bar.ResetToHidden();
  EXPECT_FLOAT_EQ(main_bar.GetX(), -100.0f);
}

TEST_F(SkillsSubTabs, SubTabsStopAtBothEndsThoughTheBarsOwnSelectionWraps) {
  Tabs bar;
  bar.Init();
  // The cases run on one bar, so each request starts from the last selection: 4 follows 3 and
  // stays at 3, and -1 then goes to 0 instead of 3.
  const struct {
    int32_t asked, selected;
  } cases[] = {{0, 0}, {3, 3}, {4, 3}, {-1, 0}, {2, 2}, {99, 3}};
  for (const auto& c : cases) {
    bar.SelectSubTab(c.asked);
    EXPECT_EQ(bar.current_page, c.selected) << c.asked;
  }
  bar.SelectTab(-1);
  EXPECT_EQ(bar.current_page, 3) << "the base bar wraps";
}

class SkillsSubTabsModel : public hud_test::hud_fixture {};

TEST_F(SkillsSubTabsModel, EachTabFindsItsMemberAndALabelWithoutOneStaysUnattached) {
  Tabs bar;
  bar.Init();
  bar.BindAssets();
  for (int i = 0; i < Tabs::tab_count; ++i) EXPECT_GE(bar.slot_members[i], 0) << i;
  // BindAssets pairs a model member with its text in member_texts; a text missing there hangs on
  // no member.
  auto attached = [&](const IGO3DText* t) {
    for (const auto& [member, text] : bar.member_texts)
      if (text == t) return true;
    return false;
  };
  EXPECT_TRUE(attached(bar.labels[0]));
  EXPECT_TRUE(attached(bar.labels[2]));
  EXPECT_FALSE(attached(bar.labels[3])) << "the model has no stats label member";
  EXPECT_EQ(std::count(bar.free_widgets.begin(), bar.free_widgets.end(), bar.left), 1);
  EXPECT_EQ(std::count(bar.free_widgets.begin(), bar.free_widgets.end(), bar.right), 1);
}

}  // namespace
