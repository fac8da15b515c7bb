#pragma once
// The intersection signals. Every signalled intersection runs one fixed
// cycle taken from the world clock: its approaches get green in turn, 21
// seconds each. One row of states per number of approaches serves every
// intersection of that size; vehicles read a main or a turn light, walkers
// a crossing light, and the light models of the loaded regions are told
// whenever a shown light changes.

#include <cstdint>
#include <vector>

#include "core/base/service_table.h"

// Light values: 0 green (go), 1 yellow (finishing), 2 red (stop).
struct signal_entry {
  int32_t main;
  int32_t turn;  // for vehicles that turn off
  int32_t crossing;
  float phase_time;  // seconds into the current 21-second phase
};
static_assert(sizeof(signal_entry) == 16);

inline constexpr uint32_t signal_max_approaches = 7;
inline constexpr uint32_t signal_phase_seconds = 21;

// The per-frame update: builds the table on the first update after the
// world exists, derives every entry from the clock and sends what changed
// (everything on the first update after a build or a region's new lights).
void traffic_signals_update();
// Builds the rows 0 to 7 once, every entry stop; clears the shown flag.
void traffic_signals_build();
// Stores the shown lights of entry k of row n and passes them to the loaded
// regions.
void traffic_signal_set(uint32_t n, uint32_t k, int32_t main, int32_t crossing);
// A region's traffic-light data was set up: every light goes out again on
// the next update.
void traffic_signals_lights_changed();

// The vehicle light of entry k of row n: 2 for a bad row or slot, 0 for an
// intersection of fewer than two approaches; else the turn light when
// turning, the main light otherwise.
int32_t signal_state_for_vehicle(int32_t n, int32_t k, bool turning);
// The walkers' light: 2 wherever the vehicle light gives 2, and also for
// fewer than two approaches.
int32_t signal_crossing_state(int32_t n, int32_t k);

// The table (read by tests and the run's summary).
const std::vector<std::vector<signal_entry>>& traffic_signal_table();
bool traffic_signals_shown();
// Forgets the table (process shut-down and tests).
void traffic_signals_reset();

// ---- by the road network ----
struct road_segment;
// The signal entry that governs a segment end: false when the side is
// closed on a profile that is not open, or the intersection at that end is
// missing; else its row and the end's slot.
bool lane_end_signal_slot(const road_segment* s, uint32_t end, int32_t& row, int32_t& slot);
// The vehicle light at the end a lane drives toward; 2 while the lanes are
// not ready or the end has no signal.
int32_t lane_signal_state(int32_t lane, bool turning);
// The walkers' light at a segment end; 2 while the lanes are not ready or
// the end has no signal.
int32_t crossing_signal_state(const road_segment* s, uint32_t end);
