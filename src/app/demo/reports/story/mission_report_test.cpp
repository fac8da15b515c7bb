#include "app/demo/reports/story/mission_report.h"

#include <gtest/gtest.h>

#include <string>

#include "world/missions/mission_manager.h"

namespace {

// The states are listed once per change, the figures are the last sample's
// (the manager may be gone when the summary prints).
TEST(MissionReport, TheLineListsEachStateChangeOnceAndKeepsTheLastFigures) {
  mission_report_reset();
  char line[256];
  mission_report_line(line, sizeof line);
  EXPECT_EQ(std::string(line), "missions: no mission manager ran");
  mission_manager m;
  float counts[4] = {0.0f, 1.0f, 0.0f, 2.0f};
  m.missions_var = counts;
  m.missions_count = 4;
  mission_manager* saved = g_mission_manager;
  g_mission_manager = &m;
  for (int32_t s : {0, 0, 1, 1, 2, 4, 4, 1}) {
    m.state = s;
    mission_report_sample();
  }
  m.clock_seconds = 3600 * 6 + 61;
  m.act_index = 1;
  mission_report_sample();
  g_mission_manager = nullptr;
  mission_report_line(line, sizeof line);
  EXPECT_EQ(std::string(line),
            "missions: states 0 1 2 4 1, 3 completions, act index 1, clock 06:01:01, 0 on the map, 0 start points");
  g_mission_manager = saved;
  mission_report_reset();
}

// Each rise of the pending run's retry count is a retry, a fresh run record
// (its count back at 0) starts over; with no hero the world frame after a
// retry finds nobody reset.
TEST(MissionReport, RetriesAreTheRisesOfThePendingCount) {
  mission_report_reset();
  mission_manager m;
  mission_manager* saved = g_mission_manager;
  g_mission_manager = &m;
  for (int32_t count : {0, 1, 1, 2, 0, 0, 1, 1}) {
    m.pending.retry_count = count;
    mission_report_sample();
  }
  g_mission_manager = nullptr;
  char line[256];
  mission_report_line(line, sizeof line);
  EXPECT_NE(std::string(line).find("start points; 3 retries, the hero at full hit points after 0"), std::string::npos)
      << line;
  g_mission_manager = saved;
  mission_report_reset();
}

}  // namespace
