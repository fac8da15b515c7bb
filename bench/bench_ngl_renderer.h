// The renderer the send benchmarks draw with: started once without a
// window on the Direct3D 9 stand-in, its recording and the device's call log
// off (only counts kept), the frame arena at the size the game's start-up
// gives it.
#pragma once

#include "d3d9/d3d9_control.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/ngl.h"

inline bool bench_ngl_renderer_up() {
  static bool up = [] {
    ngl_set_recording(false);
    d3d9_control_set_logging(false);
    if (!nglSetWindowAndInit(nullptr)) return false;
    nglSetHeapSize(0, 0xc00000, true);
    return true;
  }();
  return up;
}
