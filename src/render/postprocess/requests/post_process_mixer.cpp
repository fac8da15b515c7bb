/*
 * Keeps a table of parameters, each with a base value and a fixed set of request slots, and blends
 * them on demand. A request is added at weight 0, takes effect once set_weight raises it, and is
 * addressed by parameter and id until it is removed. Evaluation skips free slots, asks
 * source_value what each active request stands for, and averages the results by weight. Measured
 * kinds read the world view's camera or the root scene at the moment of evaluation, so the same
 * request can give a different value as the view moves. The blend_slot functions offer the same
 * operations over a table passed in.
 */
#include "render/postprocess/requests/post_process_mixer.h"

#include <cmath>

#include "core/math/matrix4x4.h"
#include "entity/model/entity_base.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/city/view/world_view.h"

namespace {

// Total weight below which the blend is not attempted; it keeps the final division away from zero.
constexpr float weight_floor = 0.0001f;

// The table's default base values, parameters 0 to 39.
constexpr float default_bases[post_process_mixer::parameter_count] = {
    1, 32,                                // luminance range low, high
    4, 1, 1,                              // bloom P0-P2
    0, 0, 4.5f, 0, 0,                     // radial blur radius, strength, passes, centre x, y
    0, 1000, 1000, 0,                     // depth of field amount, near, far, kernel
    0,                                    // spherize
    0, 1, 0, 0, 0, 1,                     // noise N0-N5
    0,                                    // bloom P8
    0, 0, 1, 1, 1, 0, 0, 0,               // bloom P9-P16
    0.6f, 0.8f, 2, 2, 0, 0, 0, 0, 0, 0};  // vignette V0-V9

// The kind belongs to the parameter's slots and not to a request: add_request leaves it alone, so
// a new measured parameter has to be listed here.
uint32_t preset_kind(uint32_t parameter) {
  switch (parameter) {
    case 5:
    case 30:
    case 31:
    case 32:
    case 33:
      return post_process_mixer::kind_angular_size;
    case 8:
    case 34:
      return post_process_mixer::kind_screen_x;
    case 9:
    case 35:
      return post_process_mixer::kind_screen_y;
    case 10:
      return post_process_mixer::kind_depth;
    default:
      return post_process_mixer::kind_value;
  }
}


}  // namespace

post_process_mixer::post_process_mixer() {
  for (uint32_t p = 0; p < parameter_count; ++p) {
    // clear comes first because it zeroes the base and the kinds that the next lines fill in.
    clear(p);
    parameters[p].base = default_bases[p];
    for (slot& s : parameters[p].slots) s.kind = preset_kind(p);
  }
}

void post_process_mixer::clear(uint32_t parameter) {
  if (parameter >= parameter_count) return;
  blend_slot_clear(parameters[parameter]);
}

void blend_slot_clear(post_process_mixer::parameter& p) {
  p.base = 0.0f;
  p.active = 0;
  // Ids start again from 1 after this, so an id handed out before the clear can later match a
  // different request; holders must drop theirs.
  p.id_counter = 0;
  for (post_process_mixer::slot& s : p.slots) s = post_process_mixer::slot{{0, 0, 0, 0}, 0, 0, 0.0f, 0.0f, 0, 0};
}

uint32_t post_process_mixer::add_request(uint32_t parameter, float value, entity_handle entity,
                                         const float position[4]) {
  if (parameter >= parameter_count) return 0;
  post_process_mixer::parameter& p = parameters[parameter];
  if (p.active >= slot_count) return 0;
  for (slot& s : p.slots) {
    if (s.state != 0) continue;
    ++p.id_counter;
    // After 0xFFFFFFFF the counter wraps to 0, which callers read as a refusal, so it moves on to
    // 1.
    if (p.id_counter == 0) p.id_counter = 1;
    s.state = 1;
    s.id = p.id_counter;
    // Until set_weight is called the request adds nothing to the blend. This also wipes the weight
    // left by the slot's previous request.
    s.weight = 0.0f;
    s.value = value;
    for (int i = 0; i < 4; ++i) s.position[i] = position != nullptr ? position[i] : 0.0f;
    s.entity = entity;
    ++p.active;
    return s.id;
  }
  return 0;
}

void post_process_mixer::set_weight(uint32_t parameter, float weight, uint32_t id) {
  if (parameter >= parameter_count || id == 0) return;
  for (slot& s : parameters[parameter].slots) {
    // The id alone is matched, so a removed slot that still holds it takes the weight too. That
    // has no effect: the blend skips the slot, and add_request resets the weight on reuse.
    if (s.id != id) continue;
    s.weight = weight;
    return;
  }
}

void post_process_mixer::remove_request(uint32_t parameter, uint32_t id) {
  if (parameter >= parameter_count || id == 0) return;
  post_process_mixer::parameter& p = parameters[parameter];
  for (slot& s : p.slots) {
    // A slot that went already keeps its id: removing it again must not
    // count a second request off.
    if (s.id != id || s.state == 0) continue;
    s.state = 0;
    --p.active;
    return;
  }
}

float post_process_mixer::source_value(const slot& s) {
  keld_base* object = entity_from_handle(s.entity);
  // A measured kind needs a nonzero entity handle; without one the point is ignored and the plain
  // value is used.
  if (s.kind == kind_value || s.entity == 0) return s.value;
  vector4 point(s.position[0], s.position[1], s.position[2], 1.0f);
  // With a live entity the stored point is an offset in that entity's space and is moved into the
  // world. If the handle resolves to nothing, or there is no world matrix, the point is taken as a
  // world position already.
  if (object != nullptr && object->is_entity_base()) {
    const entity_base* e = static_cast<const entity_base*>(object);
    if (e->world_po != nullptr) point = vector4_transform(point, *e->world_po);
  }
  const matrix4x4& camera = g_world_view.camera;
  switch (s.kind) {
    case kind_screen_x:
    case kind_screen_y: {
      const nglScene* root = nglGetRootScene();
      if (root == nullptr) return s.value;
      const vector4 clip = vector4_transform(vector4_transform(point, root->view), root->projection);
      // The perspective divide below needs a nonzero w; a point on that plane falls back to the
      // plain value.
      if (clip.w == 0.0f) return s.value;
      return (s.kind == kind_screen_x ? clip.x : clip.y) / clip.w + s.value;
    }
    case kind_angular_size: {
      // Row 3 of the camera matrix is its position, and row 2, used for depth, its forward axis.
      const float dx = point.x - camera.m[3][0], dy = point.y - camera.m[3][1], dz = point.z - camera.m[3][2];
      const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
      // A value of 3 seen from 20 units away gives 2 × 3 / 20 = 0.3. At distance 0 the value
      // itself is returned to avoid dividing by zero.
      return distance > 0.0f ? 2.0f * s.value / distance : s.value;
    }
    case kind_depth: {
      const float dx = point.x - camera.m[3][0], dy = point.y - camera.m[3][1], dz = point.z - camera.m[3][2];
      // The dot product with the forward axis is negative for a point behind the camera, and the
      // request's value plays no part in it.
      return dx * camera.m[2][0] + dy * camera.m[2][1] + dz * camera.m[2][2];
    }
    default:
      return s.value;
  }
}

float post_process_mixer::evaluate(uint32_t parameter) const {
  if (parameter >= parameter_count) return 0.0f;
  return blend_slot_value(parameters[parameter]);
}

float blend_slot_value(const post_process_mixer::parameter& p) {
  if (p.active == 0) return p.base;
  float total = 0.0f;
  for (const post_process_mixer::slot& s : p.slots)
    if (s.state != 0) total += s.weight;
  if (total < weight_floor) return p.base;
  float sum = 0.0f;
  for (const post_process_mixer::slot& s : p.slots) {
    if (s.state == 0) continue;
    const float w = s.weight;
    // The weight counts twice: it sets how far the request pulls away from the base, then how much
    // that result counts in the average. With base 2 and one request of 5 at weight 0.5, this adds
    // 0.5 × (1 + 2.5) = 1.75, and 1.75 / 0.5 gives 3.5.
    sum += w * ((1.0f - w) * p.base + w * post_process_mixer::source_value(s));
  }
  return sum / total;
}

uint32_t blend_slot_add_override(post_process_mixer& table, uint32_t slot_index, float parameter,
                                 entity_handle owner, const float value_description[4]) {
  return table.add_request(slot_index, parameter, owner, value_description);
}

void blend_slot_set_weight(post_process_mixer& table, uint32_t slot_index, float weight, uint32_t id) {
  table.set_weight(slot_index, weight, id);
}

post_process_mixer::parameter* blend_slot_remove_override(post_process_mixer& table, uint32_t slot_index,
                                                          uint32_t id) {
  if (slot_index >= post_process_mixer::parameter_count) return nullptr;
  table.remove_request(slot_index, id);
  // The slot comes back whether or not the id matched, so a non-null result does not prove that a
  // request was removed.
  return &table.parameters[slot_index];
}

post_process_mixer& post_process_mixer_get() {
  static post_process_mixer mixer;
  return mixer;
}
