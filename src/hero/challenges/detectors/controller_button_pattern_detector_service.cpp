/*
 * Keeps one heap-allocated set of detectors behind a single file-local pointer, whose null value
 * means no set exists. Create fills the pointer, the lookup hands out addresses inside the set,
 * and destroy deletes it, so a detector pointer kept past destroy dangles. The input reset goes
 * through the kinds by hand, because the axes sit in the shared base while each kind has its own
 * controls.
 */
#include "hero/challenges/detectors/controller_button_pattern_detector_service.h"

#include <new>

#include "core/base/stub_log.h"
#include "hero/cameras/game_axis.h"
#include "hero/challenges/detectors/button_masher_pattern_detector.h"
#include "hero/challenges/detectors/pull_back_pattern_detector.h"
#include "hero/challenges/detectors/push_away_pattern_detector.h"
#include "hero/challenges/detectors/square_circle_alternator_pattern_detector.h"
#include "hero/challenges/detectors/swirling_stick_pattern_detector.h"
#include "hero/challenges/detectors/wiggle_stick_pattern_detector.h"

namespace {

struct challenge_detector_set {
  square_circle_alternator_pattern_detector alternator;
  swirling_stick_pattern_detector swirling_stick;
  dual_swirling_stick_pattern_detector dual_swirling_stick;
  push_away_pattern_detector push_away;
  button_masher_pattern_detector button_masher;
  pull_back_pattern_detector pull_back;
  wiggle_stick_pattern_detector wiggle_stick;
};

challenge_detector_set* detectors = nullptr;

void reset_axes(controller_button_pattern_detector& d) {
  // A slot can be empty, for instance once release_members has dropped the axes, so each is tested
  // before use.
  for (game_axis* axis : d.axes)
    if (axis != nullptr) axis->reset();
}

// Serves the single swirling stick and both children of the dual one.
void reset_swirling(swirling_stick_pattern_detector& d) {
  reset_axes(d);
  d.quit_control.clear_sample_state();
}

}  // namespace

void challenge_detectors_idle_reset() {
  // Runs in every idle frame: a frame step of the trace.
  frame_trace("controller_button_pattern_detector_service::reset");
  challenge_detectors_reset_input();
}

void challenge_detectors_create() {
  // If the set cannot be allocated the pointer stays null, and lookup and reset behave as before
  // creation.
  if (detectors == nullptr) detectors = new (std::nothrow) challenge_detector_set();
}

void challenge_detectors_destroy() {
  // Deleting null does nothing, so destroy may run without a create; clearing the pointer lets a
  // later create build a new set.
  delete detectors;
  detectors = nullptr;
}

controller_button_pattern_detector* challenge_detector(uint32_t kind) {
  if (detectors == nullptr) return nullptr;
  switch (kind) {
    case challenge_detector_alternator: return &detectors->alternator;
    case challenge_detector_swirling_stick: return &detectors->swirling_stick;
    case challenge_detector_dual_swirling_stick: return &detectors->dual_swirling_stick;
    case challenge_detector_push_away: return &detectors->push_away;
    case challenge_detector_pull_back: return &detectors->pull_back;
    case challenge_detector_wiggle_stick: return &detectors->wiggle_stick;
    // Kind 4 has no case of its own and arrives here together with the out-of-range kinds.
    default: return &detectors->button_masher;
  }
}

void challenge_detectors_reset_input() {
  if (detectors == nullptr) return;
  challenge_detector_set& set = *detectors;
  reset_axes(set.alternator);
  for (game_control* c : {&set.alternator.first_control, &set.alternator.second_control, &set.alternator.quit_control})
    c->clear_sample_state();
  reset_swirling(set.swirling_stick);
  reset_axes(set.dual_swirling_stick);
  set.dual_swirling_stick.quit_control.clear_sample_state();
  // The children are detectors with axes and quit controls of their own, which resetting the
  // parent's does not touch.
  reset_swirling(set.dual_swirling_stick.left_child);
  reset_swirling(set.dual_swirling_stick.right_child);
  reset_axes(set.push_away);
  set.push_away.quit_control.clear_sample_state();
  reset_axes(set.button_masher);
  set.button_masher.action_control.clear_sample_state();
  set.button_masher.quit_control.clear_sample_state();
  reset_axes(set.pull_back);
  set.pull_back.pull_control.clear_sample_state();
  set.pull_back.hold_control.clear_sample_state();
  reset_axes(set.wiggle_stick);
  set.wiggle_stick.quit_control.clear_sample_state();
}
