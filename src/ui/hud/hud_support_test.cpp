#include "ui/hud/hud_support.h"

#include <gtest/gtest.h>

#include <string>

#include "core/strings/string_hash.h"
#include "ui/front_end/front_end_test_support.h"
#include "ui/root/ui_game_links.h"

namespace {

TEST(EmphasisScale, HighlightedWinsThenDimmedElseOnlyTheFourthGrows) {
  const float in[4] = {0.5f, 0.25f, 0.1f, 0.2f};
  struct row {
    uint8_t highlighted, dimmed;
    float colour_factor, fourth_factor;
  };
  for (const row& r : {row{1, 0, 2.0f, 7.0f}, row{1, 1, 2.0f, 7.0f}, row{0, 1, 0.5f, 3.0f}, row{0, 0, 1.0f, 5.0f}}) {
    float out[4] = {};
    emphasis_scale(out, in, r.highlighted, r.dimmed);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(out[i], in[i] * r.colour_factor) << int(r.highlighted) << int(r.dimmed);
    EXPECT_FLOAT_EQ(out[3], in[3] * r.fourth_factor) << int(r.highlighted) << int(r.dimmed);
  }
}

lang_writer with_waiting_text(const std::string& text) {
  lang_writer w;
  w.set_text(3519, text);
  return w;
}

TEST(WaitingDots, QuietTo15SecondsThenOneDotMoreEachHalfSecondModulo4) {
  front_end_test::game_texts texts(with_waiting_text("Please wait..."));
  struct row {
    float t;
    const char* text;
  };
  for (const row& r : {row{0.0f, ""}, row{15.0f, ""}, row{15.4f, "Please wait"}, row{15.6f, "Please wait."},
                       row{16.2f, "Please wait.."}, row{16.6f, "Please wait..."}, row{17.0f, "Please wait"}})
    EXPECT_EQ(std::string(waiting_dots_text(r.t).c_str()), r.text) << r.t;
}

TEST(WaitingDots, ATextWithoutThreeDotsIsShownAsItIs) {
  front_end_test::game_texts texts(with_waiting_text("Wait"));
  EXPECT_EQ(std::string(waiting_dots_text(16.6f).c_str()), "Wait");
}

TEST(HeroFreezes, EveryFreezeIsGivenBackOnce) {
  static int released = 0;
  released = 0;
  ui_game_services s = ui_game_links();
  s.set_hero_frozen = [](bool freeze) { released += freeze ? -100 : 1; };
  scoped_install<ui_game_services> hook{ui_game_links, s};
  int32_t count = 3;
  release_hero_freezes(count);
  EXPECT_EQ(released, 3);
  EXPECT_EQ(count, 0);
  release_hero_freezes(count);
  EXPECT_EQ(released, 3) << "nothing left to give back";
}

}  // namespace
