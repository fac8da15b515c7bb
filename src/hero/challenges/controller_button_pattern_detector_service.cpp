#include "hero/challenges/controller_button_pattern_detector_service.h"

#include "core/base/stub_log.h"

namespace {

constexpr controller_button_pattern_detector_services defaults = [] {
  controller_button_pattern_detector_services s{};
  // Runs in every idle frame: a frame step of the trace.
  s.reset = [] { frame_trace("controller_button_pattern_detector_service::reset"); };
  return s;
}();

}  // namespace

constinit service_table<controller_button_pattern_detector_services> controller_button_pattern_detector_service{
    defaults};
