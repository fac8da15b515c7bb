#include "ui/front_end.h"

#include <gtest/gtest.h>

#include <memory>

#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/loading_screen.h"
#include "world/missions/mission_manager.h"

namespace {

// The end of loading: a cover still up over the load fades out over a
// second, whatever held it, and the hint of the load is done with; without
// a cover there is nothing to take down.
TEST(FrontEndLoading, LoadingFinishedFadesOutTheCoverAndForgetsItsHint) {
  FEManager* saved = g_fe_manager;
  auto fe = std::make_unique<FEManager>();
  fe->ui = new UIFrontEnd;
  if (fe->ui->controller_dialog != nullptr) fe->ui->controller_dialog->SetVisible(false);
  g_fe_manager = fe.get();
  IGO3DLoadingScreen* screen = fe->ui->loading_screen;
  ASSERT_NE(screen, nullptr);

  loading_screen_loading_finished();
  EXPECT_FALSE(screen->Shows());

  screen->BlackscreenOn(0.0f, true, 1, false, false, 45.0f);
  ASSERT_TRUE(screen->Shows());
  ASSERT_EQ(screen->hint_picked, 1);
  loading_screen_loading_finished();
  EXPECT_EQ(screen->fading_in, 0);
  EXPECT_FLOAT_EQ(screen->fade_time, 1.0f) << "a fade-out of a second";
  EXPECT_EQ(screen->hold, 0);
  EXPECT_EQ(screen->hint_picked, 0);
  screen->Update(1.1f);
  EXPECT_FALSE(screen->Shows());

  g_fe_manager = saved;
}

// The world load waits behind the screen only while an act change is still
// bringing its data in: a screen up with no act change (which nothing could
// take down before play) or an act change with the screen down holds
// nothing back.
TEST(FrontEndLoading, TheScreenWantsToShowOnlyWhileTheActChangeUnderItRuns) {
  FEManager* saved = g_fe_manager;
  mission_manager* saved_missions = g_mission_manager;
  auto fe = std::make_unique<FEManager>();
  fe->ui = new UIFrontEnd;
  if (fe->ui->controller_dialog != nullptr) fe->ui->controller_dialog->SetVisible(false);
  g_fe_manager = fe.get();
  IGO3DLoadingScreen* screen = fe->ui->loading_screen;
  ASSERT_NE(screen, nullptr);
  auto missions = std::make_unique<mission_manager>();

  const struct {
    bool screen_up, mission_manager, act_step;
    bool wants;
  } rows[] = {
      {false, true, false, false}, {true, true, false, false}, {false, true, true, false},
      {true, true, true, true},    {true, false, false, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "up " << r.screen_up << " manager " << r.mission_manager << " act step "
                                    << r.act_step);
    screen->HideNow();
    if (r.screen_up) screen->BlackscreenOn(0.1f, false, 1, false, false, 45.0f);
    missions->act_step = r.act_step ? 4 : 0;
    g_mission_manager = r.mission_manager ? missions.get() : nullptr;
    EXPECT_EQ(loading_screen_wants_to_show(), r.wants);
  }
  // Once the act change ends the same screen no longer holds the world load.
  g_mission_manager = missions.get();
  screen->BlackscreenOn(0.1f, false, 1, false, false, 45.0f);
  missions->act_step = 6;
  EXPECT_TRUE(loading_screen_wants_to_show());
  missions->act_step = 0;
  EXPECT_FALSE(loading_screen_wants_to_show());

  g_mission_manager = saved_missions;
  g_fe_manager = saved;
}

}  // namespace
