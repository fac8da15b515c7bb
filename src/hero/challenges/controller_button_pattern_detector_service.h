// The process-wide service behind the input challenges' button pattern
// detectors. The player interface resets it with the rest of its input in
// every frame it is not driven.
//
// TODO(hero): the seven detectors the strength challenge addresses by kind
// live behind it, and its reset clears what they keep of the input; until
// the challenge states install it, the default reset records the call.
#pragma once

#include "core/base/service_table.h"

struct controller_button_pattern_detector_services {
  void (*reset)();
};
extern service_table<controller_button_pattern_detector_services> controller_button_pattern_detector_service;
