#pragma once
// The update's forecast: the particle steps of the frame's update worked out
// ahead, in parallel, by ranges of the ring, and taken in order by the update
// itself. Most of a frame's particles only move: such a step depends on the
// particle, its instance's frames and time and the state's camera and
// collision planes alone, so working it out on another thread from the same
// inputs gives the same bits. The update (efx_update_all) still walks every
// instance in ring order on one thread and does everything that touches
// shared records there: emission, deaths and their follow-up effects, path
// emission, marks, trails and the sort. A step it takes from the forecast is
// checked against the inputs the forecast read first; anything that changed
// in between (a particle emitted, a stop, a new target) is worked out again
// in place, so the result never depends on how the ranges fell to threads.

#include <cstdint>

#include "world/effects/particles/efx_state.h"

// The ranges a frame's forecast is cut into at most.
constexpr int32_t efx_forecast_range_limit = 16;

// One range of ring positions and the part of the forecast buffer its
// entries go to.
struct efx_forecast_range {
  uint32_t first;      // ring positions [first, last)
  uint32_t last;
  uint32_t out_first;  // buffer entries [out_first, out_last)
  uint32_t out_last;
  uint32_t generation;
};

// Runs the forecast of the live range [tail, published) over `ranges`
// ranges (range 0 on the calling thread, the others as jobs of
// particle_forecast_job_type, waited for) and opens it for the update that
// follows; nothing below two ranges. The caller holds the global spin lock
// and is a reader of the ring, so no slot moves and nothing spawns, stops or
// collects meanwhile; the forecast takes each instance's exclusive lock.
void efx_forecast_open(efx_state* state, uint32_t tail, uint32_t published, int32_t ranges);
// The update is done: nothing is taken from the forecast any more.
void efx_forecast_close();
// The particle steps the last update took from its forecast.
uint32_t efx_forecast_steps_taken();
// One range's work (a job's, or the opener's own).
void efx_forecast_run(efx_state* state, const efx_forecast_range& range);

// The update's simulate: an instance advanced from t0 to t1 takes its
// forecast when these and its inputs are still those the forecast read
// (efx_forecast_enter) until efx_forecast_leave.
void efx_forecast_enter(efx_state* state, const FxInstance* instance, double t0, double t1);
void efx_forecast_leave();

namespace efx_forecast_detail {
extern bool taking;
bool take(efx_state* state, int list, uint16_t link, FxParticle* particle);
}  // namespace efx_forecast_detail

// The particle at `link` of list `list` of the entered instance, moved as
// forecast: true when it was (its step is then done).
inline bool efx_forecast_take(efx_state* state, int list, uint16_t link, FxParticle* particle) {
  return efx_forecast_detail::taking && efx_forecast_detail::take(state, list, link, particle);
}
