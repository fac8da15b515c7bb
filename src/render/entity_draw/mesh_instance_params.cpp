/*
 * Numbers the instance parameters that entity drawing uses and builds the parameter blocks handed
 * over with a mesh. Registration fills mesh_param and must come first, because until then each of
 * its numbers is 0 and different parameters would share one word. A caller then takes a zeroed
 * block from the render-list arena and fills it through the setters, which all end in
 * mesh_params_set.
 */
#include "render/entity_draw/mesh_instance_params.h"

#include <cstring>

#include "render/ngl/meshes/ngl_instance_data.h"
#include "render/ngl/shaders/ngl_shader_kinds.h"

mesh_param_numbers mesh_param = {};

namespace {
bool registered = false;
}

void mesh_params_register() {
  if (registered) return;
  registered = true;
  mesh_param.lights = ngl_register_instance_param();
  mesh_param.variant = ngl_register_instance_param();
  mesh_param.seed = ngl_register_instance_param();
  mesh_param.variant_extra = ngl_register_instance_param();
  mesh_param.region = ngl_register_instance_param();
  // The material kinds read the tint and the alpha: the renderer's own ids;
  // the simple shaders tint by the same four floats.
  mesh_param.tint = ngl_instance_ids().colour;
  // The simple shaders look up their colour through this slot, so giving it the tint's number lets
  // one mesh_params_set_ptr call serve both shader families.
  ngl_shader_instance_slot.colour = mesh_param.tint;
  mesh_param.paint = ngl_register_instance_param();
  mesh_param.blend = ngl_register_instance_param();
  // The renderer reads these itself: its own ids.
  mesh_param.technique = ngl_instance_ids().technique_override;
  mesh_param.highlight = ngl_register_instance_param();
  mesh_param.fx = ngl_instance_ids().effect_override;
  mesh_param.alpha = ngl_instance_ids().opacity;
  mesh_param.morph = ngl_instance_ids().morph;
  mesh_param.horizon_map = ngl_register_instance_param();
  mesh_param.texture_transform = ngl_register_instance_param();
  mesh_param.int_a = ngl_register_instance_param();
  mesh_param.int_b = ngl_register_instance_param();
  mesh_param.texture_offset = ngl_register_instance_param();
}

bool mesh_params_registered() { return registered; }

mesh_instance_params* frame_ptr_list_alloc() {
  // The lock is recursive, so card_interface_draw can call this while already holding it.
  recursive_lock_guard guard(&render_list_lock);
  uint32_t size = ngl_instance_params_size();
  void* block = render_list_alloc(size, 16);
  if (block == nullptr) return nullptr;
  // Zeroing clears the presence mask, so a new block has no parameter set.
  std::memset(block, 0, size);
  return static_cast<mesh_instance_params*>(block);
}

float* frame_float4_alloc(float a, float b, float c, float d) {
  recursive_lock_guard guard(&render_list_lock);
  float* f = static_cast<float*>(render_list_alloc(16, 16));
  if (f == nullptr) return nullptr;
  f[0] = a;
  f[1] = b;
  f[2] = c;
  f[3] = d;
  return f;
}

void mesh_params_set(mesh_instance_params* p, uint32_t number, uint32_t value) {
  // 64 is the width of the mask, and the registered count bounds the value words. A number past
  // either is dropped silently.
  if (p == nullptr || number >= 64 || number >= ngl_instance_param_count()) return;
  p->present |= uint64_t{1} << number;
  p->values[number] = value;
}

// Stores the address alone, so the data must stay alive until the block is read. A null value
// still counts as present.
void mesh_params_set_ptr(mesh_instance_params* p, uint32_t number, const void* value) {
  mesh_params_set(p, number, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value)));
}

void mesh_params_set_float(mesh_instance_params* p, uint32_t number, float value) {
  uint32_t bits;
  // Copies the bits without converting: 1.0f is stored as 0x3F800000, not as 1.
  std::memcpy(&bits, &value, 4);
  mesh_params_set(p, number, bits);
}

void mesh_params_clear(mesh_instance_params* p, uint32_t number) {
  if (p == nullptr || number >= 64) return;
  // The old word stays in values, but mesh_params_get checks the bit first and returns 0.
  p->present &= ~(uint64_t{1} << number);
}

bool mesh_params_has(const mesh_instance_params* p, uint32_t number) {
  return p != nullptr && number < 64 && (p->present & (uint64_t{1} << number)) != 0;
}

// A result of 0 means absent or a stored zero; mesh_params_has tells them apart.
uint32_t mesh_params_get(const mesh_instance_params* p, uint32_t number) {
  return mesh_params_has(p, number) ? p->values[number] : 0;
}
