/*
 * One wanted scale serves whichever camera is stepped, and both setters write it, so the step
 * pulls that camera towards the value last set. The blend state lives in the camera, and the step
 * copies its result into fov_scale.
 */
#include "hero/cameras/camera_fov.h"

#include <cmath>
#include <cstring>

#include "core/debug/debug.h"
#include "core/math/records/color32.h"
#include "hero/cameras/camera.h"

float camera_fov_target = 1.0f;
float camera_fov_blend_time = 3.0f;

void camera_fov_debug_step(camera* current, float dt) {
  if (current == nullptr) return;
  float_blend& blend = current->fov_blend;
  float delta = current->fov_scale - camera_fov_target;
  if (fabsf(delta) < 0.001f) {
    blend.current = camera_fov_target;
    current->fov_scale = camera_fov_target;
  } else if (blend.current == blend.to) {
    // A blend whose current equals its to has ended. Starting one uses none of dt, so the scale
    // first moves on the next step.
    blend.start(current->fov_scale, camera_fov_target, camera_fov_blend_time, float_blend::ease_in_out);
    current->fov_scale = blend.current;
  } else {
    blend.update(dt);
    current->fov_scale = blend.current;
  }

  color32 green(0, 255, 0, 255);
  uint32_t colour;
  memcpy(&colour, &green, sizeof(colour));
  debug_text_printf(100.0f, 200.0f, colour, "Cur FOV:   %3.3f", current->fov_scale);
  debug_text_printf(100.0f, 220.0f, colour, "FOV Delta: %3.3f", delta);
}

void camera_set_fov_scale(camera* c, float scale) {
  if (c == nullptr) return;
  c->fov_scale = scale;
  // Without this the next step would find a delta and blend back to the old target.
  camera_fov_target = scale;
}

void camera_blend_fov_scale(camera* c, float target, float duration) {
  if (c == nullptr) return;
  camera_fov_target = target;
  c->fov_blend.start(c->fov_scale, target, duration, float_blend::ease_in_out);
}
