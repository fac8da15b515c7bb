#include "render/world/render_setup.h"

#include "common/call_log.h"

void render_setup() { platform::call_log_record("engine", "render_setup"); }

void render_statics_reset() { platform::call_log_record("engine", "render_statics_reset"); }
void material_anim_params_clear() { platform::call_log_record("engine", "material_anim_params_clear"); }
void tree_layer_end_session() { platform::call_log_record("engine", "tree_layer_end_session"); }
void material_animators_reset() { platform::call_log_record("engine", "material_animators_reset"); }
