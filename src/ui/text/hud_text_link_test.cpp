/*
 * Runs a trick display against the installed UI services and checks the real texts it makes and
 * changes. The services go in after the base fixture is set up and come out before it is torn
 * down, and the display, local to the test, is destroyed before either.
 */
#include "ui/text/hud_text_link.h"
#include "ui/interfaces_ui_link.h"

#include <gtest/gtest.h>

#include "interfaces/player/trick_display.h"
#include "ui/text/text.h"
#include "ui/text/text_test_support.h"

namespace {

class HudTextLink : public ui_text_test::text_fixture {
 protected:
  void SetUp() override {
    text_fixture::SetUp();
    interfaces_ui_install();
  }
  void TearDown() override {
    interfaces_ui_reset();
    text_fixture::TearDown();
  }
};

TEST_F(HudTextLink, TheTrickDisplayDrivesRealTexts) {
  trick_display d;
  ASSERT_NE(d.level_text, nullptr);
  ASSERT_NE(d.points_text, nullptr);
  EXPECT_EQ(d.level_text->GetFontId(), 3u);
  EXPECT_STREQ(d.level_text->GetText().c_str(), "") << "made with an empty text";

  d.level = 2;
  d.points = 40;
  d.update(0.0f);
  EXPECT_STREQ(d.level_text->GetText().c_str(), "2 TRICK LEVEL");
  EXPECT_STREQ(d.points_text->GetText().c_str(), "40");
  EXPECT_TRUE(d.level_text->IsVisible());
  EXPECT_FLOAT_EQ(d.level_text->GetElement()->x, 160.0f);
  // The offset of 25 is scaled with the text: 160 + 25 * 0.75 = 178.75.
  EXPECT_FLOAT_EQ(d.points_text->GetElement()->y, 160.0f + 25.0f * 0.75f);
  EXPECT_FLOAT_EQ(d.level_text->GetScale(), 0.75f);
  // Grey (180) at full alpha.
  EXPECT_NEAR(d.level_text->GetColor().x, 180.0f / 255.0f, 1e-6f);
  EXPECT_FLOAT_EQ(d.level_text->GetAlpha(), 1.0f);

  // The points are left at 40, so it is the level of 0 that hides both texts.
  d.level = 0;
  d.update(0.0f);
  EXPECT_FALSE(d.level_text->IsVisible());
  EXPECT_FALSE(d.points_text->IsVisible());
}

}  // namespace
