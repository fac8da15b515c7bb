#include "ui/scrapbook/igo_scrapbook.h"

#include <gtest/gtest.h>

#include <string>

#include "common/call_log.h"
#include "ui/front_end/nav_button_widget.h"
#include "ui/text/text.h"
#include "ui/text/text_test_support.h"

namespace {

class Scrapbook : public ui_text_test::text_fixture {
 protected:
  void TearDown() override {
    IGO3DScrapbook::fail_station_from = -1;
    text_fixture::TearDown();
  }
  static int calls(const char* name) {
    int n = 0;
    for (const platform::call_record& c : platform::call_log_snapshot()) n += c.call == name;
    return n;
  }
};

// A page that answers as a test sets it.
class test_station : public IGO3DScrapbookStationWidget {
 public:
  test_station() : IGO3DScrapbookStationWidget(0) {}
  bool IsAvailable(bool) const override { return available; }
  bool IsInputBlocked() const override { return blocked; }
  bool available = true, blocked = false;
};

TEST_F(Scrapbook, InitBuildsThreeStationsTheBarsAndTheCaption) {
  IGO3DScrapbook book;
  book.Init();
  ASSERT_EQ(book.stations.size(), 3u);
  EXPECT_NE(dynamic_cast<IGO3DScrapbook_MissionLog*>(book.stations[0]), nullptr);
  EXPECT_NE(dynamic_cast<IGO3DScrapbook_Skills*>(book.stations[1]), nullptr);
  EXPECT_NE(dynamic_cast<IGO3DScrapbook_Options*>(book.stations[2]), nullptr);
  ASSERT_NE(book.tab_pages, nullptr);
  EXPECT_EQ(book.tab_pages->titles.size(), 3u);
  EXPECT_FALSE(book.tab_pages->IsVisible());
  ASSERT_NE(book.tab_pages->left, nullptr);
  ASSERT_NE(book.tab_pages->right, nullptr);
  EXPECT_STREQ(book.tab_pages->left->glyph_text->GetText().c_str(), "~l2");
  EXPECT_STREQ(book.tab_pages->right->glyph_text->GetText().c_str(), "~r2");
  ASSERT_NE(book.main_panel, nullptr);
  EXPECT_FLOAT_EQ(book.slide_start_x, book.main_panel->GetX());
  EXPECT_FLOAT_EQ(book.home_x, book.main_panel->GetX());
  ASSERT_NE(book.pause_bar_text, nullptr);
  const std::string caption = book.pause_bar_text->GetText().c_str();
  for (char c : caption) EXPECT_FALSE(c >= 'a' && c <= 'z') << caption;
  EXPECT_EQ(book.pause_bar->free_texts.back(), book.pause_bar_text);
  EXPECT_EQ(book.current_station, -1);
  EXPECT_FALSE(book.IsOpen());
}

TEST_F(Scrapbook, APageThatFailedIsKeptNullAndGetsNoTab) {
  IGO3DScrapbook::fail_station_from = 1;
  IGO3DScrapbook book;
  book.Init();
  ASSERT_EQ(book.stations.size(), 3u);
  EXPECT_NE(book.stations[0], nullptr);
  EXPECT_EQ(book.stations[1], nullptr);
  EXPECT_EQ(book.stations[2], nullptr);
  EXPECT_EQ(book.tab_pages->titles.size(), 1u);
  EXPECT_FALSE(book.SkillsPageAvailable(0));
}

TEST_F(Scrapbook, SkillsShortcut) {
  IGO3DScrapbook book;
  book.Init();
  for (IGO3DScrapbookStationWidget*& s : book.stations) {
    delete s;
    s = new test_station;
  }
  auto* skills = static_cast<test_station*>(book.stations[1]);
  auto* current = static_cast<test_station*>(book.stations[0]);

  struct row {
    int32_t current_index;
    bool current_blocked, skills_available;
    bool turns;
  } rows[] = {
      {0, false, true, true},
      {0, true, true, false},    // the current page keeps the buttons
      {0, false, false, false},  // the skills page is not available
      {-1, false, true, true},   // no current page
      {7, false, true, true},    // an index outside the stations is not blocked
  };
  for (const row& r : rows) {
    platform::call_log_clear();
    book.tab_page = 0;
    book.current_station = r.current_index;
    current->blocked = r.current_blocked;
    skills->available = r.skills_available;
    book.OnSkillsButton(0);
    EXPECT_EQ(book.tab_page, r.turns ? 1 : 0) << r.current_index;
    EXPECT_EQ(calls("IGO3DScrapbook_Skills::SelectSubPage"), r.turns ? 1 : 0) << r.current_index;
  }
}

}  // namespace
