#include "render/shaders/instance_light_selection.h"

#include "render/ngl/meshes/ngl_lights.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"
#include "render/ngl/frame/ngl_scene.h"

uint32_t instance_light_selection(nglMeshInstance* instance, const nglMeshSection* section) {
  if (instance == nullptr) return 0;
  instance->point_light_count = 0;
  const nglScene* scene = nglGetCurrentScene();
  nglLightContext* context = scene != nullptr && scene->light_context != nullptr ? scene->light_context
                                                                                 : nglGetLightContext();
  if (context == nullptr) return 0;

  const float* sphere = section != nullptr ? &section->sphere.x
                        : instance->mesh != nullptr ? &instance->mesh->sphere.x
                                                    : nullptr;
  if (sphere == nullptr) return 0;
  const matrix4x4& w = instance->local_to_world;
  float centre[3];
  for (int c = 0; c < 3; ++c)
    centre[c] = sphere[0] * w.m[0][c] + sphere[1] * w.m[1][c] + sphere[2] * w.m[2][c] + w.m[3][c];
  const float radius = sphere[3] * instance->scale;

  uint32_t count = 0;
  const nglLightRecord* end = ngl_light_list_end(context);
  for (const nglLightRecord* light = context->lights; light != nullptr && light != end && count < instance_light_limit;
       light = light->next) {
    if (light->light_kind != ngl_light_point || light->light_data == nullptr) continue;
    const float* at = light->light_data->where;
    const float dx = at[0] - centre[0], dy = at[1] - centre[1], dz = at[2] - centre[2];
    const float reach = at[3] + radius;
    if (dx * dx + dy * dy + dz * dz <= reach * reach) ++count;
  }
  instance->point_light_count = static_cast<uint8_t>(count);
  return count;
}
