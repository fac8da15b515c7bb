/*
 * Finds the point lights whose spheres meet a mesh instance's sphere and publishes them in three
 * places: the instance's count and indices, the shared point-light table, and the caller's record
 * if there is one. instance_light_selection turns the section's or mesh's sphere into a world
 * centre and radius, and gather_instance_world_lights walks the light list with them. The table is
 * shared by all instances, so its entries hold only until a later selection writes the same slots.
 */
#include "render/shaders/instance_light_selection.h"

#include "core/debug/debug.h"
#include "render/ngl/meshes/ngl_lights.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"
#include "render/ngl/frame/ngl_scene.h"

ngl_point_light ngl_point_lights[ngl_point_light_capacity] = {};

uint32_t gather_instance_world_lights(instance_light_set* out, nglMeshInstance* instance, const vector4& local,
                                      const vector4& world, float light_scale, float reach) {
  (void)local;  // the lighting environment is chosen per instance, not per point
  // Cleared before the early returns, so a caller's record never keeps an old count.
  if (out != nullptr) out->count = 0;
  if (instance == nullptr) return 0;
  instance->point_light_count = 0;
  const nglScene* scene = nglGetCurrentScene();
  nglLightContext* context = scene != nullptr && scene->light_context != nullptr ? scene->light_context
                                                                                 : nglGetLightContext();
  if (context == nullptr) return 0;

  uint32_t count = 0;
  uint32_t position = 0;
  const nglLightRecord* end = ngl_light_list_end(context);
  // A skipped light still advances position, because continue runs the loop's increment; the
  // indices therefore count unsuitable records too.
  for (const nglLightRecord* light = context->lights; light != nullptr && light != end && count < instance_light_limit;
       light = light->next, ++position) {
    if (light->light_kind != ngl_light_point || light->light_data == nullptr) continue;
    const float* at = light->light_data->where;
    const float dx = at[0] - world.x, dy = at[1] - world.y, dz = at[2] - world.z;
    const float distance = at[3] * light_scale + reach;
    // Squared lengths spare a square root, and touching spheres count. With a reach of 1 and a
    // light 5 away, radius 4 gives 25 against 25 and is taken; 3.9 gives 25 against 24.01 and is
    // not.
    if (dx * dx + dy * dy + dz * dz > distance * distance) continue;
    // A light's slot in the table is its place in the list. The entry is
    // written at every selection: the effect fillers read it right after
    // this node's selection, before any other context can reuse the slot.
    if (position >= ngl_point_light_capacity) {
      static bool reported = false;
      if (!reported)
        debug_printf("Light selection: a light context holds more than %u lights; the lights past them are not "
                     "given to the effect shaders.\n",
                     ngl_point_light_capacity);
      reported = true;
      // Positions only grow, so no later light could have a slot either. The lights already taken
      // stay.
      break;
    }
    ngl_point_light& entry = ngl_point_lights[position];
    entry.position = vector4(at[0], at[1], at[2], at[3]);
    const float* colour = light->light_data->colour;
    entry.colour = vector4(colour[0], colour[1], colour[2], colour[3]);
    // The check above keeps position at 255 or less, so it fits the byte.
    instance->point_light_index[count] = static_cast<uint8_t>(position);
    if (out != nullptr) out->index[count] = position;
    ++count;
  }
  instance->point_light_count = static_cast<uint8_t>(count);
  if (out != nullptr) out->count = count;
  return count;
}

uint32_t instance_light_selection(nglMeshInstance* instance, const nglMeshSection* section, instance_light_set* out) {
  if (out != nullptr) out->count = 0;
  if (instance == nullptr) return 0;
  const ngl_float4* sphere = section != nullptr        ? &section->sphere
                             : instance->mesh != nullptr ? &instance->mesh->sphere
                                                         : nullptr;
  if (sphere == nullptr) {
    // The gather is not reached on this path, so the instance's old count is cleared here.
    instance->point_light_count = 0;
    return 0;
  }
  const matrix4x4& w = instance->local_to_world;
  const vector4 local(sphere->x, sphere->y, sphere->z, 1.0f);
  vector4 centre(0.0f, 0.0f, 0.0f, 1.0f);
  float* c = &centre.x;
  // Row-vector transform with the translation in row 3: a sphere at x = 5 under an unrotated
  // instance at x = 100 lands at 105.
  for (int i = 0; i < 3; ++i) c[i] = sphere->x * w.m[0][i] + sphere->y * w.m[1][i] + sphere->z * w.m[2][i] + w.m[3][i];
  return gather_instance_world_lights(out, instance, local, centre, 1.0f, sphere->w * instance->scale);
}

