#include "ui/front_end.h"

#include <gtest/gtest.h>

#include <memory>

#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/screens/loading_screen.h"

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

}  // namespace
