#include "app/demo/reports/actors/respawn_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct respawn_sample {
  bool alive;
  uint32_t respawn_count;
  uint32_t frame;
};

std::string respawn_line_after(const std::vector<respawn_sample>& samples) {
  respawn_report_reset();
  for (const respawn_sample& s : samples) respawn_report_note(s.alive, s.respawn_count, s.frame);
  char line[256];
  respawn_report_line(line, sizeof line);
  respawn_report_reset();
  return line;
}

// The line tells the deaths and the respawns that happened, with their
// frames; a hero not yet standing (before placement, no hit points) is no
// death, and a respawn counted before the report began is none of this run.
TEST(RespawnReport, TellsTheDeathsAndRespawnsWithTheirFrames) {
  struct {
    const char* what;
    std::vector<respawn_sample> samples;
    const char* line;
  } cases[] = {
      {"no hero", {}, "respawns: 0; hero deaths: 0"},
      {"never placed", {{false, 0, 10}, {false, 0, 11}}, "respawns: 0; hero deaths: 0"},
      {"stands throughout", {{false, 0, 300}, {true, 0, 313}, {true, 0, 900}}, "respawns: 0; hero deaths: 0"},
      {"killed, the dialog left open",
       {{true, 0, 313}, {true, 0, 1835}, {false, 0, 1836}, {false, 0, 1888}, {false, 0, 3000}},
       "respawns: 0; hero deaths: 1 (on frame 1836)"},
      {"killed and brought back",
       {{true, 0, 313}, {false, 0, 1836}, {false, 1, 2460}, {true, 1, 2461}},
       "respawns: 1 (on frame 2460); hero deaths: 1 (on frame 1836)"},
      {"two respawns in one sample", {{true, 0, 1}, {false, 0, 2}, {true, 2, 9}},
       "respawns: 2 (on frames 9, 9); hero deaths: 1 (on frame 2)"},
      {"more deaths than the line lists",
       {{true, 0, 1},  {false, 0, 2},  {true, 1, 3},  {false, 1, 4},  {true, 2, 5},  {false, 2, 6},
        {true, 3, 7},  {false, 3, 8},  {true, 4, 9},  {false, 4, 10}, {true, 5, 11}, {false, 5, 12}},
       "respawns: 5 (on frames 3, 5, 7, 9 and 1 more); hero deaths: 6 (on frames 2, 4, 6, 8 and 2 more)"},
  };
  for (const auto& c : cases) EXPECT_EQ(respawn_line_after(c.samples), c.line) << c.what;
}

// A line cut by a small buffer stays terminated inside it.
TEST(RespawnReport, ASmallBufferKeepsTheLineInside) {
  respawn_report_reset();
  respawn_report_note(true, 0, 1);
  respawn_report_note(false, 0, 1836);
  char line[16];
  const int written = respawn_report_line(line, sizeof line);
  EXPECT_EQ(std::string(line), "respawns: 0; he");
  EXPECT_EQ(written, 15);
  respawn_report_reset();
}

}  // namespace
