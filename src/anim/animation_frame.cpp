/*
 * Holds the animation step's done flag and traces the two per-frame advances.
 */
#include "anim/animation_frame.h"

#include "core/base/stub_log.h"

bool animation_step_done = false;

void animation_frame_advance(float dt) { frame_trace("animation_frame_advance", dt); }

void mocomp_frame_advance(float dt) { frame_trace("mocomp_frame_advance", dt); }
