#include "ui/pause/panels/options_controller.h"

#include <gtest/gtest.h>

#include "ui/front_end/front_end_test_support.h"
#include "ui/text/text.h"

namespace {

class ControllerPicture : public front_end_test::front_end_fixture {};

// The right stick's label is texts 3070 and 3071, the D-pad's 3434, 3074
// and 3433, one per line.
TEST_F(ControllerPicture, TheLabelsAreGlobalTextsOnePerLine) {
  IGO3DScrapbook_Options_Controller picture(0);
  EXPECT_STREQ(picture.right_stick->GetText().c_str(), "T3070\nT3071");
  EXPECT_STREQ(picture.dpad->GetText().c_str(), "T3434\nT3074\nT3433");
  ASSERT_EQ(picture.free_texts.size(), 2u);
  EXPECT_EQ(picture.free_texts.front(), picture.right_stick) << "the right stick's first";
}

// An empty global text still gets its line.
TEST_F(ControllerPicture, AnEmptyTextKeepsItsLine) {
  lang_writer w = front_end_test::game_texts::game_writer();
  w.set_text(3074, "");
  texts.reset();
  texts = std::make_unique<front_end_test::game_texts>(w);
  IGO3DScrapbook_Options_Controller picture(0);
  EXPECT_STREQ(picture.dpad->GetText().c_str(), "T3434\n\nT3433");
}

}  // namespace
