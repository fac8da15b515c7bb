/*
 * Copies one scene's settings onto another, runs the filter chain on the current scene, and adds
 * meshes lit by the district they stand in. For a mesh, the position in its transform leads to the
 * innermost district, whose light set and lighting word are written into the caller's instance
 * record before the mesh is listed.
 */
#include "render/city/passes/world_scene.h"

#include <type_traits>

#include "render/render_game_services.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/postprocess/post_process_chain.h"
#include "physics/collision/static_world/region_lists.h"

static_assert(std::is_trivially_copyable_v<nglScene>, "a scene's settings copy as bytes");

// The struct is assigned as a whole, so what belongs to the target itself is read out first and
// put back afterwards: its links in the tree, name, node lists, attachments, light context and
// parameters. A member added to nglScene is overwritten by the copy unless it is saved here as
// well.
nglScene* ngl_scene_copy(nglScene* to, const nglScene* from) {
  if (to == nullptr || from == nullptr || to == from) return to;
  nglScene* const parent = to->parent;
  nglScene* const next_sibling = to->next_sibling;
  nglScene* const first_child = to->first_child;
  nglScene* const last_child = to->last_child;
  const char* const name = to->name;
  const ngl_node_list lists[7] = {to->opaque, to->transparent, to->late_opaque, to->late_transparent,
                                  to->refract, to->highlight, to->shader};
  nglSceneAttachment* const attachments = to->attachments;
  nglLightContext* const light_context = to->light_context;
  ngl_scene_params* const params = to->params;
  const uint32_t param_slots = to->param_slots;

  *to = *from;

  to->parent = parent;
  to->next_sibling = next_sibling;
  to->first_child = first_child;
  to->last_child = last_child;
  to->name = name;
  to->opaque = lists[0], to->transparent = lists[1], to->late_opaque = lists[2], to->late_transparent = lists[3];
  to->refract = lists[4], to->highlight = lists[5], to->shader = lists[6];
  to->attachments = attachments;
  to->light_context = light_context;
  to->params = params;
  to->param_slots = param_slots;
  return to;
}

void render_filter_chain() { render_special_lists_and_chain(nglGetCurrentScene()); }

void world_scene_post_render(void*) { render_filter_chain(); }

const void* light_set_of_point(const region* r, uint32_t, const vector3d&) {
  if (r == nullptr) return nullptr;
  return render_game().region_light_set(r);
}

nglMeshInstance* mesh_add_with_district_lights(nglMesh* mesh, const matrix4x4& local_to_world,
                                               const mesh_instance_record* params, uint32_t* const* instance_data,
                                               uint32_t draw_kind) {
  // Without an instance record there is nowhere to write the lighting, so the district is not
  // looked up and the mesh is added as it is.
  if (instance_data != nullptr && *instance_data != nullptr) {
    const vector3d at(local_to_world.m[3][0], local_to_world.m[3][1], local_to_world.m[3][2]);
    if (region* district = region_records().innermost_district_for_point(at)) {
      auto* record = reinterpret_cast<mesh_instance_params*>(*instance_data);
      if (const void* set = light_set_of_point(district, 0, at)) mesh_params_set_ptr(record, mesh_param.region, set);
      const uint32_t lighting = region_records().lighting_word(district);
      // A zero word leaves the record's own lights entry untouched.
      if (lighting != 0) mesh_params_set(record, mesh_param.lights, lighting);
    }
  }
  return nglListAddMesh(mesh, local_to_world, params, instance_data, draw_kind);
}
