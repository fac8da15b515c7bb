#include "hero/challenges/swirling_stick_pattern_detector.h"

swirling_stick_pattern_detector::swirling_stick_pattern_detector()
    : axis(nullptr), last_sector(0), rotation{}, step_timer(-1.0f) {
  quit_control.clear();
}

dual_swirling_stick_pattern_detector::dual_swirling_stick_pattern_detector()
    : left_axis(nullptr),
      right_axis(nullptr),
      last_left_sector(0),
      last_right_sector(0),
      left_rotation{},
      right_rotation{},
      combined(0),
      pad_combined{} {
  quit_control.clear();
}
