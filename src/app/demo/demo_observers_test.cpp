#include "app/demo/demo_observers.h"

#include <gtest/gtest.h>

#include <string>

#include "app/demo/reports/actors/ai_report.h"
#include "app/world_frame/frame_observers.h"
#include "app/game/game_test_support.h"
#include "app/world_frame/world_frame_advance.h"

namespace {

std::string ai_line() {
  char text[256];
  ai_report_line(text, sizeof text);
  return text;
}

class DemoObservers : public game_test::app_fixture {
 protected:
  void SetUp() override {
    app_fixture::SetUp();
    frame_observers_clear();
    ai_report_reset();
  }
  void TearDown() override {
    demo_observers_remove();
    ai_report_reset();
    app_fixture::TearDown();
  }
};

// The samples run in the world frames played while the demo is installed,
// once a frame however often it was installed, and not after it is removed.
TEST_F(DemoObservers, TheSamplesRunOnceAWorldFrameWhileInstalled) {
  world_frame_advance(g_world, 0.05f);
  EXPECT_NE(ai_line().find("over 0 world frames"), std::string::npos) << ai_line();
  demo_observers_install();
  demo_observers_install();
  world_frame_advance(g_world, 0.05f);
  world_frame_advance(g_world, 0.05f);
  EXPECT_NE(ai_line().find("over 2 world frames"), std::string::npos) << ai_line();
  demo_observers_remove();
  world_frame_advance(g_world, 0.05f);
  EXPECT_NE(ai_line().find("over 2 world frames"), std::string::npos) << ai_line();
}

}  // namespace
