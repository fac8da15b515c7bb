#include "render/city/render_data/material_anim_frame.h"

#include <cstdint>

#include "render/materials/environment_boxes.h"
#include "render/ngl/frame/ngl_record.h"

void light_flickers_render_update() { ngl_record_call("light_flickers_render_update"); }
void colour_adjustments_draw() { ngl_record_call("colour_adjustments_draw"); }
uint32_t global_lighting_environment_apply() {
  ngl_record_call("global_lighting_environment_apply");
  // The word is the record's address (the engine is 32-bit); 0 while no
  // "global" environment is loaded.
  if (environment_global() == nullptr) return 0;
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(environment_apply_global()));
}
