/*
 * Samples the mission manager once a world frame into g_tally and formats that tally as the
 * summary line. Most figures are overwritten by each sample, while the state list and the retries
 * come from comparing a sample with what was kept before. A change that comes and goes between two
 * samples is therefore not seen. The line reads the tally alone, so it needs no live manager, and
 * a reset is what separates one run from the next.
 */
#include "app/demo/reports/story/mission_report.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "app/world_frame/world.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "interfaces/runtime/interface_save_data.h"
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
  // Retries: each one the failure dialog's answer made (the pending run's
  // retry count going up), and those after which the next world frame found
  // the hero back at his full hit points.
  int32_t last_retry_count = 0;
  uint32_t retries = 0;
  uint32_t retries_reset = 0;
  bool retry_to_check = false;
};

mission_tally g_tally;

}  // namespace

void mission_report_sample() {
  const mission_manager* m = g_mission_manager;
  if (m == nullptr) return;
  g_tally.seen = true;
  // This check stands before the search for new retries, so a retry seen in one sample is checked
  // in the next. The flag is cleared at once: each gets a single look, and a missing hero leaves
  // it uncounted.
  if (g_tally.retry_to_check) {
    g_tally.retry_to_check = false;
    const entity* hero = g_world != nullptr ? g_world->hero : nullptr;
    float hit_points = 0.0f;
    float maximum = 0.0f;
    // The test above 0 keeps out a hero whose hit points and maximum are both 0, which would pass
    // as equal.
    if (hero != nullptr &&
        damage_interface_hit_points(entity_get_interface(hero, interface_type_damage), &hit_points, &maximum) &&
        hit_points > 0.0f && hit_points == maximum)
      ++g_tally.retries_reset;
  }
  // A new mission's run record starts its count at 0 again.
  const int32_t retry_count = m->pending.retry_count;
  // Only rises count: samples of 0, 1, 1, 2, 0, 0, 1, 1 make 3 retries. A jump of 2 between
  // samples adds 2.
  if (retry_count > g_tally.last_retry_count) {
    g_tally.retries += static_cast<uint32_t>(retry_count - g_tally.last_retry_count);
    g_tally.retry_to_check = true;
  }
  // Stored when the count falls too; otherwise the first retry of a new run record would not look
  // like a rise.
  g_tally.last_retry_count = retry_count;
  float completions = 0.0f;
  // The counts are summed as floats and cut to a whole number afterwards: 0, 1, 0 and 2 give 3.
  for (uint32_t i = 0; i < m->missions_count; ++i) completions += m->mission_count_at(static_cast<int32_t>(i));
  g_tally.completions = static_cast<uint32_t>(completions);
  g_tally.act_index = m->get_act_index();
  g_tally.clock = m->get_seconds_since_midnight();
  g_tally.on_the_map = static_cast<uint32_t>(m->eligible_list.size());
  g_tally.start_points = static_cast<uint32_t>(m->start_point_list.size());
  const int32_t state = m->get_state();
  // The figures above are already stored, so this return skips only the state list. Samples of 0,
  // 0, 1, 1, 2, 4, 4, 1 leave 0 1 2 4 1: a state entered again later is listed again.
  if (g_tally.count > 0 && g_tally.states[g_tally.count - 1] == state) return;
  if (g_tally.count == kept_states) {
    ++g_tally.more;
    return;
  }
  g_tally.states[g_tally.count++] = state;
}

void mission_report_reset() { g_tally = mission_tally{}; }

int mission_report_line(char* out, size_t size) {
  // seen tells a run without a manager from one whose figures are all 0.
  if (!g_tally.seen) return std::snprintf(out, size, "missions: no mission manager ran");
  std::string states;
  for (uint32_t i = 0; i < g_tally.count; ++i) states += (i == 0 ? "" : " ") + std::to_string(g_tally.states[i]);
  if (g_tally.count == 0) states = "none";
  if (g_tally.more != 0) states += " and " + std::to_string(g_tally.more) + " more";
  // Seconds since midnight, split when printed: 21661 gives 06:01:01.
  const uint32_t c = g_tally.clock;
  const unsigned done = g_tally.completions;
  // Stays empty without retries, so the last %s adds nothing to the line.
  std::string retries;
  if (g_tally.retries != 0)
    retries = "; " + std::to_string(g_tally.retries) + (g_tally.retries == 1 ? " retry" : " retries") +
              ", the hero at full hit points after " + std::to_string(g_tally.retries_reset);
  return std::snprintf(out, size, "missions: states %s, %u completion%s, act index %d, clock %02u:%02u:%02u, %u on the map, "
                       "%u start point%s%s",
                       states.c_str(), done, done == 1 ? "" : "s", g_tally.act_index, c / 3600, c / 60 % 60, c % 60,
                       g_tally.on_the_map, g_tally.start_points, g_tally.start_points == 1 ? "" : "s", retries.c_str());
}
