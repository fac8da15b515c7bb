#include "render/city/render_data/material_anim_frame.h"

#include "render/ngl/frame/ngl_record.h"

void light_flickers_render_update() { ngl_record_call("light_flickers_render_update"); }
void colour_adjustments_draw() { ngl_record_call("colour_adjustments_draw"); }
uint32_t global_lighting_environment_apply() {
  ngl_record_call("global_lighting_environment_apply");
  return 0;
}
