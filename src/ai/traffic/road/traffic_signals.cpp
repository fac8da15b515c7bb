/*
 * Runs a fixed-time signal cycle from the game clock and answers which state a vehicle or a
 * crossing faces. One shared table has a row per approach count n with an entry per approach k, so
 * junctions using the same row change together. Each update derives the states afresh from the
 * clock and passes changes to the lights of the active regions. Queries just read the table, going
 * from a lane to its segment end, then to the intersection's row and the segment's slot. State 2
 * means stop and is also the answer when a lookup fails or the table is not built.
 */
#include "ai/traffic/road/traffic_signals.h"

#include <cmath>

#include "ai/traffic/road/road_network.h"
#include "ai/framework/ai_world_services.h"
#include "ai/traffic/road/traffic_lanes.h"
#include "physics/collision/static_world/static_collision_world.h"
#include "render/city/world_clock.h"

namespace {

struct signal_table {
  std::vector<std::vector<signal_entry>> rows;
  bool built = false;
  // False makes the next update send every entry to the region lights, changed or not.
  bool shown = false;
};

signal_table& table() {
  static signal_table t;
  return t;
}

constexpr signal_entry stopped{2, 2, 2, 0.0f};

}  // namespace

// Row n gets n entries, so row 0 is empty and k must stay below n. Rows already present keep their
// states.
void traffic_signals_build() {
  signal_table& t = table();
  while (t.rows.size() < signal_max_approaches + 1) t.rows.emplace_back(t.rows.size(), stopped);
  t.built = true;
  t.shown = false;
}

// An n or k outside the table is ignored, as is a call before the build. The turn state is neither
// changed nor sent here.
void traffic_signal_set(uint32_t n, uint32_t k, int32_t main, int32_t crossing) {
  signal_table& t = table();
  if (n >= t.rows.size() || k >= t.rows[n].size()) return;
  t.rows[n][k].main = main;
  t.rows[n][k].crossing = crossing;
  const active_region_entry* slots = active_region_table();
  for (uint32_t i = 0; i < active_region_count; ++i) {
    const uint16_t region = active_region_entry_index(slots[i]);
    if (region == active_region_free || !ai_world().region_has_lights(region)) continue;
    ai_world().region_lights_set(region, n, k, main, crossing);
  }
}

void traffic_signals_update() {
  if (!ai_world().world_ready()) return;
  signal_table& t = table();
  if (!t.built) traffic_signals_build();
  const float clock = world_game_time();
  // A clock that is not a number, or beyond what an int holds, reads as 0.
  const int64_t seconds = std::isfinite(clock) && std::fabs(clock) < 2.0e9f ? static_cast<int64_t>(clock) : 0;
  for (uint32_t n = 1; n < t.rows.size(); ++n) {
    const int64_t cycle = static_cast<int64_t>(signal_phase_seconds) * n;
    // A clock before zero keeps the cycle's order.
    const int64_t p = ((seconds % cycle) + cycle) % cycle;
    // With n = 3 and a clock of four phases plus 6 s, p is one phase plus 6 s, so a = 1 and s = 6:
    // approach 1 has main 0 and turn 2.
    const uint32_t a = static_cast<uint32_t>(p / signal_phase_seconds);
    const uint32_t s = static_cast<uint32_t>(p % signal_phase_seconds);
    const uint32_t before = a == 0 ? n - 1 : a - 1;
    for (uint32_t k = 0; k < n; ++k) {
      int32_t main = 2, turn = 2, crossing = 2;
      // Turning goes first (0 until second 3, 1 until 5), then main (0 until 17, 1 until 19), so
      // one of the two is always 2. The approach's own crossing stays 2 for the whole phase.
      if (k == a) {
        if (s < 3) turn = 0;
        else if (s < 5) turn = 1;
        else if (s < 17) main = 0;
        else if (s < 19) main = 1;
      } else if (k == before) {
        crossing = s < 14 ? 0 : s < 19 ? 1 : 2;
      } else {
        crossing = 0;
      }
      signal_entry& e = t.rows[n][k];
      e.phase_time = static_cast<float>(s);
      // The comparison needs the old values, which the call overwrites. A change of turn alone
      // sends nothing.
      if (!t.shown || main != e.main || crossing != e.crossing) traffic_signal_set(n, k, main, crossing);
      e.turn = turn;
    }
  }
  t.shown = true;
}

// Without this, lights that appear between two changes would not get the current state until the
// next one.
void traffic_signals_lights_changed() { table().shown = false; }

int32_t signal_state_for_vehicle(int32_t n, int32_t k, bool turning) {
  const signal_table& t = table();
  if (n < 0 || t.rows.empty() || static_cast<size_t>(n) >= t.rows.size()) return 2;
  // Rows 0 and 1 let vehicles through, but only once the table exists; the crossing query answers
  // 2 for them instead.
  if (n < 2) return 0;
  const std::vector<signal_entry>& row = t.rows[static_cast<size_t>(n)];
  if (k < 0 || static_cast<size_t>(k) >= row.size()) return 2;
  return turning ? row[static_cast<size_t>(k)].turn : row[static_cast<size_t>(k)].main;
}

int32_t signal_crossing_state(int32_t n, int32_t k) {
  const signal_table& t = table();
  if (n < 2 || t.rows.empty() || static_cast<size_t>(n) >= t.rows.size()) return 2;
  const std::vector<signal_entry>& row = t.rows[static_cast<size_t>(n)];
  if (k < 0 || static_cast<size_t>(k) >= row.size()) return 2;
  return row[static_cast<size_t>(k)].crossing;
}

const std::vector<std::vector<signal_entry>>& traffic_signal_table() { return table().rows; }
bool traffic_signals_shown() { return table().shown; }

void traffic_signals_reset() {
  signal_table& t = table();
  t.rows.clear();
  t.rows.shrink_to_fit();
  t.built = false;
  t.shown = false;
}

// Row and slot are written only on success, and their range is left to the state queries. An open
// profile overrides a closed side.
bool lane_end_signal_slot(const road_segment* s, uint32_t end, int32_t& row, int32_t& slot) {
  if (s == nullptr || end > 1) return false;
  const road_profile* p = road_network_profile(s);
  if (p == nullptr) return false;
  if ((p->flags & road_profile::flag_open) == 0 && (s->side_flags[end] & road_segment::side_closed) != 0) return false;
  const road_intersection* x = road_network_intersection(s->intersection[end]);
  if (x == nullptr) return false;
  row = x->signal_row;
  slot = s->signal_slot[end];
  return true;
}

int32_t lane_signal_state(int32_t lane, bool turning) {
  if (!g_traffic_lanes_ready || g_road_network == nullptr) return 2;
  const traffic_lane* l = traffic_lane_at(lane);
  if (l == nullptr) return 2;
  // Direction 1 drives toward point b, direction 0 toward point a.
  int32_t row = 0, slot = 0;
  if (!lane_end_signal_slot(l->segment, l->direction == 1 ? 1u : 0u, row, slot)) return 2;
  return signal_state_for_vehicle(row, slot, turning);
}

int32_t crossing_signal_state(const road_segment* s, uint32_t end) {
  if (!g_traffic_lanes_ready || g_road_network == nullptr) return 2;
  int32_t row = 0, slot = 0;
  if (!lane_end_signal_slot(s, end, row, slot)) return 2;
  return signal_crossing_state(row, slot);
}
