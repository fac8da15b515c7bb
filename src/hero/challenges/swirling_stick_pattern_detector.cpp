#include "hero/challenges/swirling_stick_pattern_detector.h"

#include <cstring>

swirling_stick_pattern_detector::swirling_stick_pattern_detector()
    : axis(nullptr), last_sector(0), rotation{}, step_timer(-1.0f) {
  std::memset(&quit_control, 0, sizeof quit_control);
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
  std::memset(&quit_control, 0, sizeof quit_control);
}
