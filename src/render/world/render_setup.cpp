/*
 * Records the render set-up and reset calls by name in the call log, and looks up the render
 * manager resource.
 */
#include "render/world/render_setup.h"

#include "common/call_log.h"
#include "core/strings/string_hash.h"
#include "resources/packs/resource_context.h"
#include "resources/keys/resource_key.h"

// Null until render_manager_lookup stores what it found.
void* render_manager = nullptr;

namespace {

constexpr uint32_t render_manager_type = 72;

}  // namespace

void render_setup() { platform::call_log_record("engine", "render_setup"); }

void render_statics_reset() { platform::call_log_record("engine", "render_statics_reset"); }
void material_anim_params_clear() { platform::call_log_record("engine", "material_anim_params_clear"); }
void tree_layer_end_session() { platform::call_log_record("engine", "tree_layer_end_session"); }
void material_animators_reset() { platform::call_log_record("engine", "material_animators_reset"); }

// The key joins the hashed name with the resource type, so both must match the packed resource.
// Each call overwrites the pointer.
void render_manager_lookup() {
  render_manager = resource_find(resource_key(compute_string_hash("dvx_render_mgr"), render_manager_type), nullptr,
                                 nullptr);
}
