/*
 * Runs the save indicator against a fake storage: two static flags answer the busy and
 * second-phase queries, and a small table supplies the global texts. The fixture resets the flags
 * before each test, and the tests step the widget by chosen times or set its clocks directly. The
 * placement test builds a whole front end, because the position depends on which of its windows
 * are up.
 */
#include "ui/dialogs/conversation_menu.h"
#include "ui/widgets/indicator_widget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "resources/text/global_text_table.h"
#include "ui/scrapbook/igo_scrapbook.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/root/ui_game_links.h"
#include "ui/root/ui_members.h"
#include "ui/text/text.h"
#include "ui/text/text_test_support.h"

namespace {

struct storage_state {
  bool busy = false, second = false;
  // The service callbacks capture nothing, so they reach the flags through this one static
  // instance.
  static storage_state& now() {
    static storage_state s;
    return s;
  }
};

ui_game_services storage_services() {
  // Copies the current services first, so that only the two storage queries differ.
  ui_game_services s = ui_game_links();
  s.storage_busy = [] { return storage_state::now().busy; };
  s.storage_second_phase = [] { return storage_state::now().second; };
  return s;
}

class Indicator : public ui_text_test::text_fixture {
 protected:
  void SetUp() override {
    text_fixture::SetUp();
    // The flags are static and outlive a test; without this a busy storage would leak into the
    // next one.
    storage_state::now() = storage_state();
    lang_writer w;
    w.set_text(317, "missing");
    w.set_text(285, "ready");
    w.set_text(1759, "Wait...");
    texts = std::make_unique<ui_text_test::global_text_scope>(w);
    ASSERT_NE(texts->table, nullptr);
  }
  void TearDown() override {
    // Released before the base fixture tears down, the reverse of the set-up order.
    texts.reset();
    text_fixture::TearDown();
  }
  // An indicator with `texts` free texts, hidden as the UI root makes it.
  static void give_texts(IGO3DIndicatorWidget& w, int texts) {
    w.SetVisible(false);
    for (int i = 0; i < texts; ++i) {
      auto* t = new IGO3DText(0u);
      t->SetText(mString("layout"));
      w.free_texts.push_back(t);
    }
  }
  static IGO3DText* text(IGO3DIndicatorWidget& w, int i) {
    auto it = w.free_texts.begin();
    std::advance(it, i);
    return *it;
  }

  scoped_install<ui_game_services> links{ui_game_links, storage_services()};
  std::unique_ptr<ui_text_test::global_text_scope> texts;
};

TEST_F(Indicator, ShowsThePhaseTextsAndClosesAfterTheStorageGoesIdle) {
  IGO3DIndicatorWidget w(0);
  give_texts(w, 1);
  w.Update(0.1f);
  EXPECT_FALSE(w.IsVisible()) << "idle storage";

  storage_state::now().busy = true;
  // The widget's phase flag starts at 0, which is what the first phase wants, so no text is
  // written.
  w.Update(0.1f);
  EXPECT_TRUE(w.IsVisible());
  EXPECT_STREQ(text(w, 0)->GetText().c_str(), "layout") << "the first phase keeps the layout's text";
  storage_state::now().second = true;
  w.Update(0.1f);
  EXPECT_STREQ(text(w, 0)->GetText().c_str(), "ready");
  EXPECT_EQ(w.second_text, 1);
  // Going back is a change of phase, so this time the first phase's text is written.
  storage_state::now().second = false;
  w.Update(0.1f);
  EXPECT_STREQ(text(w, 0)->GetText().c_str(), "missing");
  EXPECT_EQ(w.second_text, 0);
  // Only the three busy updates count; the idle one before them returned before the clock
  // advanced.
  EXPECT_NEAR(w.shown_time, 0.3f, 1e-6f);

  // Idle again: the icon stays until 0.4 s shown, then 0.75 s of closing.
  storage_state::now() = storage_state();
  float t = 0.3f;
  int frames = 0;
  // The frame cap turns a close that never ends into a failure instead of a hang.
  while (w.IsVisible() && frames < 1000) {
    w.Update(0.01f);
    t += 0.01f;
    ++frames;
  }
  EXPECT_EQ(w.closing, 1);
  // The tolerance is two and a half frames, since each limit is passed only by a whole 0.01 s
  // step.
  EXPECT_NEAR(t, 0.4f + 0.75f, 0.025f);
}

TEST_F(Indicator, AQueryWhileClosingDoesNotStopTheCloseAndTheNextShowStartsAfresh) {
  IGO3DIndicatorWidget w(0);
  give_texts(w, 1);
  storage_state::now().busy = true;
  // Already past the 0.4 s minimum, so both idle updates below count in full: 0.1 + 0.1 = 0.2.
  w.Update(0.5f);
  storage_state::now().busy = false;
  w.Update(0.1f);
  w.Update(0.1f);
  EXPECT_FLOAT_EQ(w.closing_time, 0.2f) << "closing counts from the frame it starts";
  storage_state::now().busy = true;
  // The icon is still visible when the busy branch tests it, so nothing restarts, and the end of
  // this same update hides it.
  w.Update(0.7f);
  EXPECT_FALSE(w.IsVisible()) << "closed at 0.9 s of closing, the storage busy again";
  w.Update(0.1f);
  EXPECT_TRUE(w.IsVisible());
  EXPECT_EQ(w.closing, 0);
  EXPECT_FLOAT_EQ(w.closing_time, 0.0f);
  EXPECT_FLOAT_EQ(w.shown_time, 0.1f);
}

TEST_F(Indicator, TheIconTurnsThenFlattens) {
  IGO3DIndicatorWidget w(0);
  struct row {
    float closing_time, turn, flat;
  } rows[] = {
      {0.0f, 0.0f, 1.0f},
      {0.25f, 3.1414f * 0.25f, 1.0f},
      {0.5f, 1.5707f, 1.0f},
      {0.6f, 1.5707f, std::cos(0.1f * 4.0f * 1.5707f)},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.closing_time);
    // The turn depends on the closing time alone, so setting the field is enough and no update is
    // needed.
    w.closing_time = r.closing_time;
    EXPECT_FLOAT_EQ(w.ClosingTurn(), r.turn);
  }
  // The squash reaches the y factor (the scale offset's third argument).
  give_texts(w, 1);
  storage_state::now().busy = true;
  w.Update(0.5f);
  storage_state::now().busy = false;
  // A zero step switches the close on without moving its clock; the 0.1 s update below then ends
  // at 0.6 s, where cos(0.628) is about 0.809.
  w.Update(0.0f);
  w.closing_time = 0.5f;
  w.Update(0.1f);
  EXPECT_NEAR(w.scale_offset[1], 0.809f, 1e-3f);
  EXPECT_FLOAT_EQ(w.scale_offset[0], 1.0f);
  EXPECT_FLOAT_EQ(w.scale_offset[2], 1.0f);
}

TEST_F(Indicator, TheWaitingLineCountsDotsAfterFifteenSeconds) {
  IGO3DIndicatorWidget w(0);
  give_texts(w, 2);
  storage_state::now().busy = true;
  // Makes the widget visible, as the waiting line is not touched while it is hidden.
  w.Update(0.0f);
  struct row {
    float shown;
    const char* text;  // null: hidden
  } rows[] = {{15.0f, nullptr}, {15.2f, "Wait"}, {15.6f, "Wait."}, {16.1f, "Wait.."}, {16.6f, "Wait..."}, {17.2f, "Wait"}};
  // At 16.6 s the count is int(3.2) = 3 dots; at 17.2 s it is int(4.4) % 4 = 0, so the dots start
  // over.
  for (const row& r : rows) {
    SCOPED_TRACE(r.shown);
    w.shown_time = r.shown;
    w.UpdateWaitText();
    EXPECT_EQ(text(w, 1)->IsVisible(), r.text != nullptr);
    if (r.text != nullptr) {
      EXPECT_STREQ(text(w, 1)->GetText().c_str(), r.text);
    }
  }
  // An empty waiting text hides the line.
  global_text_table_set(nullptr);
  // Well past 15 s, so the time alone would show the line and only the empty message can hide it.
  w.shown_time = 20.0f;
  w.UpdateWaitText();
  EXPECT_FALSE(text(w, 1)->IsVisible());
}

// A layout that binds no free text shows nothing but still runs its phases.
TEST_F(Indicator, WithoutFreeTextsThePhasesStillRun) {
  IGO3DIndicatorWidget w(0);
  give_texts(w, 0);
  storage_state::now().busy = true;
  storage_state::now().second = true;
  w.Update(0.2f);
  EXPECT_TRUE(w.IsVisible());
  // The phase is recorded even when there is no text to write it to.
  EXPECT_EQ(w.second_text, 1);
  // Takes the clock past 15 s, so the waiting line's code also meets an empty list.
  w.Update(16.0f);
  storage_state::now() = storage_state();
  for (int i = 0; i < 100 && w.IsVisible(); ++i) w.Update(0.05f);
  EXPECT_FALSE(w.IsVisible());
}

TEST_F(Indicator, StandsByThePauseMenuTheConversationAndTheLoadingScreen) {
  g_fe_manager = new FEManager;
  g_fe_manager->CreateFrontEnd();
  UIFrontEnd* ui = g_fe_manager->ui;
  ASSERT_NE(ui, nullptr);
  ASSERT_NE(ui->save_indicator, nullptr);
  auto* w = static_cast<IGO3DIndicatorWidget*>(ui->save_indicator);
  EXPECT_FALSE(w->IsVisible()) << "made hidden";
  struct row {
    const char* name;
    bool book, conversation, loading;
    uint32_t alignment;
    float x, y;
  } rows[] = {
      {"play", false, false, false, 1, 70.0f, 310.0f},
      {"loading", false, false, true, 1, 70.0f, 430.0f},
      {"conversation", false, true, true, 1, 70.0f, 280.0f},
      {"pause menu", true, true, true, 0, 290.0f, 130.0f},
  };
  // Later rows raise several windows at once to check precedence: the conversation beats the
  // loading screen, and the scrapbook beats both.
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    ui->scrapbook->active = r.book;
    ui->conversation_menu->active = r.conversation;
    ui->loading_screen->SetVisible(r.loading);
    w->Place();
    EXPECT_EQ(w->GetWidescreenAlignment(), r.alignment);
    EXPECT_FLOAT_EQ(w->GetX(), r.x);
    EXPECT_FLOAT_EQ(w->GetY(), r.y);
  }
  ui->scrapbook->active = false;
  delete g_fe_manager;
  // Cleared so that no later test finds the deleted manager.
  g_fe_manager = nullptr;
}

}  // namespace
