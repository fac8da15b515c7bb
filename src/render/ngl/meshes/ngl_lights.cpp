/*
 * Builds a frame's light contexts and lights in the frame arena and keeps the current context, the
 * default one and the frame's list in file statics. ngl_lights_frame_begin has to run after each
 * arena reset, because the statics point into arena memory. The directional and point adders fill
 * a data block and pass it to nglAddLight, which links the record into whichever context is
 * current at that moment. nglLightAsPoint then gives one point-light form of either kind.
 */
#include "render/ngl/meshes/ngl_lights.h"

#include <cstring>

#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/frame/ngl_view.h"

namespace {

nglLightContext* current_context = nullptr;
nglLightContext* default_context = nullptr;
// The arena generation default_context was made in; a different generation now means the pointer
// refers to storage already given up.
uint32_t default_generation = 0;
nglLightContext* first_context = nullptr;
// The tail makes appending one step; it is null exactly when first_context is.
nglLightContext* last_context = nullptr;

// A directional light becomes a point light this far away, with a radius
// that reaches any receiver.
constexpr float far_away = 1e12f;
constexpr float reach_everything = 1e24f;

nglLightData* new_light_data(const float where[4], const vector3d& colour) {
  auto* data = static_cast<nglLightData*>(render_list_alloc(sizeof(nglLightData), 16));
  if (data == nullptr) return nullptr;
  std::memcpy(data->where, where, sizeof data->where);
  data->colour[0] = colour.x;
  data->colour[1] = colour.y;
  data->colour[2] = colour.z;
  data->colour[3] = 1.0f;
  return data;
}

}  // namespace

void ngl_lights_frame_begin() {
  // What the list held lives in the arena; nothing else to free.
  first_context = last_context = nullptr;
  // Cleared before the creation below, so a failed allocation leaves no current context instead of
  // one from the last frame.
  current_context = nullptr;
  default_context = nglCreateLightContext();
  default_generation = ngl_frame_arena_generation();
}

nglLightContext* ngl_default_light_context() {
  return default_generation == ngl_frame_arena_generation() ? default_context : nullptr;
}

nglLightContext* ngl_frame_light_contexts() {
  // The whole list shares the default context's generation, so one check covers it; the answer is
  // also null when the default could not be made.
  return ngl_default_light_context() != nullptr ? first_context : nullptr;
}

nglLightContext* nglCreateLightContext() {
  auto* context = static_cast<nglLightContext*>(render_list_alloc(sizeof(nglLightContext), 16));
  // Leaves before the list or the current context is touched.
  if (context == nullptr) return nullptr;
  std::memset(context, 0, sizeof *context);
  // Must follow the memset: an empty list holds the context's own address, not null, and walkers
  // stop there.
  context->lights = ngl_light_list_end(context);
  context->second = context;
  for (float& a : context->ambient) a = 1.0f;
  if (last_context != nullptr) last_context->next_in_frame = context;
  else first_context = context;
  last_context = context;
  current_context = context;
  return context;
}

nglLightContext* nglSetLightContext(nglLightContext* context) {
  nglLightContext* previous = current_context;
  current_context = context;
  return previous;
}

nglLightContext* nglGetLightContext() { return current_context; }

nglLightRecord* nglAddLight(uint32_t light_kind, nglLightData* light_data, uint32_t flags) {
  auto* light = static_cast<nglLightRecord*>(render_list_alloc(sizeof(nglLightRecord), 16));
  if (light == nullptr) return nullptr;
  light->next = nullptr;
  light->unset = 0;
  light->flags = flags;
  light->light_kind = light_kind;
  light->light_data = light_data;
  // Pushed at the head, so the newest light comes first and the oldest one's next is the context's
  // address. An unlinked record keeps a null next.
  if ((flags & ngl_light_link_to_context) != 0 && current_context != nullptr) {
    light->next = current_context->lights;
    current_context->lights = light;
  }
  return light;
}

nglLightRecord* nglAddDirectionalLight(uint32_t flags, const vector4& direction, const vector3d& colour) {
  const float where[4] = {direction.x, direction.y, direction.z, direction.w};
  nglLightData* data = new_light_data(where, colour);
  if (data == nullptr) return nullptr;
  ngl_record_callf("nglAddDirectionalLight", "0x%x %g %g %g", flags, direction.x, direction.y, direction.z);
  return nglAddLight(ngl_light_directional, data, flags);
}

nglLightRecord* nglAddPointLight(uint32_t flags, const vector3d& position, uint32_t, float radius,
                                 const vector3d& colour) {
  nglScene* scene = ngl_scene_for_add("nglAddPointLight");
  if (scene == nullptr) return nullptr;
  ngl_scene_refresh(scene);
  for (const vector4& plane : scene->frustum) {
    // The signed distance to a plane whose normal points inward. With the far plane at z = 10000,
    // normal (0, 0, -1) and w = -10000, a light at z = 20000 gives -10000; radius 5 leaves the sum
    // negative and the light is dropped. A sphere just touching a plane is kept.
    float side = plane.x * position.x + plane.y * position.y + plane.z * position.z - plane.w;
    if (side + radius < 0.0f) return nullptr;
  }
  const float where[4] = {position.x, position.y, position.z, radius};
  nglLightData* data = new_light_data(where, colour);
  if (data == nullptr) return nullptr;
  return nglAddLight(ngl_light_point, data, flags);
}

const nglLightData* nglLightAsPoint(nglLightData* out, const nglLightRecord* light, const vector3d& position) {
  if (light == nullptr) return nullptr;
  // The stored block itself is returned here, so out is not written and may be null.
  if (light->light_kind == ngl_light_point) return light->light_data;
  if (light->light_kind != ngl_light_directional || light->light_data == nullptr || out == nullptr) return nullptr;
  const float* d = light->light_data->where;
  // Subtracted because the light lies opposite to where it shines: direction (0, -1, 0) puts it at
  // y + 1e12. Floats of that size are 65536 apart, so the receiver's own y is rounded away.
  out->where[0] = position.x - d[0] * far_away;
  out->where[1] = position.y - d[1] * far_away;
  out->where[2] = position.z - d[2] * far_away;
  out->where[3] = reach_everything;
  std::memcpy(out->colour, light->light_data->colour, sizeof out->colour);
  return out;
}
