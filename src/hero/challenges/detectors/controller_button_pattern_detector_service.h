// The process-wide button pattern detectors: one of each kind the strength
// challenge uses, made at start-up and released at exit, shared by every
// challenge (one at a time) and addressed by kind index. The player
// interface resets them (challenge_detectors_idle_reset) in every frame it
// is not driven, as it resets its own input.
// The strength and slingshot challenges drive them (start, update, prompts,
// stop) through their strength-test records.
#pragma once

#include <cstdint>

class controller_button_pattern_detector;

// The kind indices of the strength challenge's detector names.
enum challenge_detector_kind : uint32_t {
  challenge_detector_alternator = 0,
  challenge_detector_swirling_stick = 1,
  challenge_detector_dual_swirling_stick = 2,
  challenge_detector_push_away = 3,
  challenge_detector_button_masher = 4,
  challenge_detector_pull_back = 5,
  challenge_detector_wiggle_stick = 6,
};
inline constexpr uint32_t challenge_detector_kind_count = 7;

// Start-up and exit (the app): the seven detectors are made and released.
// Creating twice keeps the first set.
void challenge_detectors_create();
void challenge_detectors_destroy();

// The detector of a kind; a kind above 6 gives the button masher. Null
// outside the detectors' life.
controller_button_pattern_detector* challenge_detector(uint32_t kind);

// Every detector's axes back to rest and the controls' sample state cleared
// (values, held times, taps, direction bits); bindings, progress and
// settings stay, and a started detector stays started.
void challenge_detectors_reset_input();
// The reset of the player interface's idle frame: a frame step of the trace,
// then challenge_detectors_reset_input.
void challenge_detectors_idle_reset();
