/*
 * Starts the detector with cycling off, cleared controls and a one-second interval.
 */
#include "hero/challenges/button_masher_pattern_detector.h"

button_masher_pattern_detector::button_masher_pattern_detector()
    : cycling(0), pad_cycling{}, cycle_interval(1.0f), cycle_timer(0.0f) {
  action_control.clear();
  quit_control.clear();
}
