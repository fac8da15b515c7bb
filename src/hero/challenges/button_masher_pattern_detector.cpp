#include "hero/challenges/button_masher_pattern_detector.h"

#include <cstring>

button_masher_pattern_detector::button_masher_pattern_detector()
    : cycling(0), pad_cycling{}, cycle_interval(1.0f), cycle_timer(0.0f) {
  std::memset(&action_control, 0, sizeof action_control);
  std::memset(&quit_control, 0, sizeof quit_control);
}
