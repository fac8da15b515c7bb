#include "app/demo/reports/story/mission_report.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "world/missions/mission_manager.h"

namespace {

constexpr uint32_t kept_states = 32;

// The manager goes with the game before the summary prints: the last
// frame's figures are kept.
struct mission_tally {
  int32_t states[kept_states];
  uint32_t count = 0;
  uint32_t more = 0;
  bool seen = false;
  uint32_t completions = 0;
  int32_t act_index = 0;
  uint32_t clock = 0;
  uint32_t on_the_map = 0;
  uint32_t start_points = 0;
};

mission_tally g_tally;

}  // namespace

void mission_report_sample() {
  const mission_manager* m = g_mission_manager;
  if (m == nullptr) return;
  g_tally.seen = true;
  float completions = 0.0f;
  for (uint32_t i = 0; i < m->missions_count; ++i) completions += m->mission_count_at(static_cast<int32_t>(i));
  g_tally.completions = static_cast<uint32_t>(completions);
  g_tally.act_index = m->get_act_index();
  g_tally.clock = m->get_seconds_since_midnight();
  g_tally.on_the_map = static_cast<uint32_t>(m->eligible_list.size());
  g_tally.start_points = static_cast<uint32_t>(m->start_point_list.size());
  const int32_t state = m->get_state();
  if (g_tally.count > 0 && g_tally.states[g_tally.count - 1] == state) return;
  if (g_tally.count == kept_states) {
    ++g_tally.more;
    return;
  }
  g_tally.states[g_tally.count++] = state;
}

void mission_report_reset() { g_tally = mission_tally{}; }

int mission_report_line(char* out, size_t size) {
  if (!g_tally.seen) return std::snprintf(out, size, "missions: no mission manager ran");
  std::string states;
  for (uint32_t i = 0; i < g_tally.count; ++i) states += (i == 0 ? "" : " ") + std::to_string(g_tally.states[i]);
  if (g_tally.count == 0) states = "none";
  if (g_tally.more != 0) states += " and " + std::to_string(g_tally.more) + " more";
  const uint32_t c = g_tally.clock;
  const unsigned done = g_tally.completions;
  return std::snprintf(out, size, "missions: states %s, %u completion%s, act index %d, clock %02u:%02u:%02u, %u on the map, "
                       "%u start point%s",
                       states.c_str(), done, done == 1 ? "" : "s", g_tally.act_index, c / 3600, c / 60 % 60, c % 60,
                       g_tally.on_the_map, g_tally.start_points, g_tally.start_points == 1 ? "" : "s");
}
