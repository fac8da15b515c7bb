#pragma once
// The performance-tool markers of the render-data job's steps: a short step
// is marked where it starts, a long one spans its work.

#include "core/debug/perf.h"

inline void occlusion_marker(const char* name) {
  perf_begin_event(0xFFFFFFFFu, name);
  perf_end_event();
}

class occlusion_marker_span {
 public:
  explicit occlusion_marker_span(const char* name) { perf_begin_event(0xFFFFFFFFu, name); }
  ~occlusion_marker_span() { perf_end_event(); }
  occlusion_marker_span(const occlusion_marker_span&) = delete;
  occlusion_marker_span& operator=(const occlusion_marker_span&) = delete;
};
