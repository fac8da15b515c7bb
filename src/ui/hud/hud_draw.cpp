/*
 * Builds altered copies of mesh parameter blocks for one frame's drawing, and takes owned texts
 * and widgets out of their owner before deleting them. The functions that return a block first
 * copy it, then point one parameter of the copy at a new value. Blocks and values come from the
 * frame's arena, so callers do not free them.
 */
#include "ui/hud/hud_draw.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "core/locks/recursive_lock.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/ngl/frame/ngl_lists.h"
#include "ui/text/text.h"
#include "ui/widgets/widget.h"

mesh_instance_params* hud_block_copy(const mesh_instance_params* p) {
  recursive_lock_guard guard(&render_list_lock);
  mesh_instance_params* copy = frame_ptr_list_alloc();
  // The block holds pointers to its parameters, so the copy shares them with the original until
  // one is replaced in the copy.
  if (copy != nullptr && p != nullptr) std::memcpy(copy, p, ngl_instance_params_size());
  return copy;
}

void hud_block_set_float4(mesh_instance_params* copy, uint32_t kind, float a, float b, float c, float d) {
  if (copy == nullptr) return;
  recursive_lock_guard guard(&render_list_lock);
  // The block keeps only the pointer, so the four floats must come from the arena; locals would be
  // gone by drawing time. If none can be had, the copy keeps the parameter it was copied with.
  if (float* v = frame_float4_alloc(a, b, c, d); v != nullptr) mesh_params_set_ptr(copy, kind, v);
}

void hud_block_set_uv_matrix(mesh_instance_params* copy, float u, float v) {
  if (copy == nullptr) return;
  recursive_lock_guard guard(&render_list_lock);
  auto* m = static_cast<matrix4x4*>(render_list_alloc(sizeof(matrix4x4), 16));
  if (m == nullptr) return;
  m->set_identity();
  // Row 3 holds the translation; the identity above supplies every other element.
  m->m[3][0] = u;
  m->m[3][1] = v;
  mesh_params_set_ptr(copy, mesh_param.texture_transform, m);
}

mesh_instance_params* hud_block_with_offset(mesh_instance_params* p, float u, float v) {
  mesh_instance_params* copy = hud_block_copy(p);
  if (copy == nullptr) return p;
  hud_block_set_float4(copy, mesh_param.texture_offset, u, v, 0.0f, 0.0f);
  return copy;
}

mesh_instance_params* hud_block_with_uv_matrix(mesh_instance_params* p, float u, float v) {
  mesh_instance_params* copy = hud_block_copy(p);
  if (copy == nullptr) return p;
  hud_block_set_uv_matrix(copy, u, v);
  return copy;
}

mesh_instance_params* hud_block_with_colour(mesh_instance_params* p, float r, float g, float b, float a) {
  mesh_instance_params* copy = hud_block_copy(p);
  if (copy == nullptr) return p;
  hud_block_set_float4(copy, mesh_param.tint, r, g, b, a);
  return copy;
}

uint32_t hud_numbered_name_hash(const char* prefix, int32_t n) {
  char name[96];
  // Prefix and number must fit in 95 characters: snprintf cuts a longer name, and the hash is then
  // that of the cut name.
  std::snprintf(name, sizeof name, "%s%d", prefix, static_cast<int>(n));
  return compute_string_hash(name);
}

void hud_delete_owned_text(IGO3DWidget& owner, IGO3DText*& text) {
  if (text == nullptr) return;
  IGO3DText* const t = text;
  // Entries are matched by pointer, so each one that refers to this text goes, whatever its key.
  std::erase_if(owner.member_texts, [t](const auto& entry) { return entry.second == t; });
  owner.free_texts.remove(t);
  delete t;
  text = nullptr;
}

void hud_delete_owned_widget(IGO3DWidget& owner, IGO3DWidget*& child) {
  if (child == nullptr) return;
  IGO3DWidget* const c = child;
  std::erase_if(owner.member_widgets, [c](const auto& entry) { return entry.second == c; });
  owner.free_widgets.remove(c);
  // Deleted only after both lists have let go of it, so the owner is not left holding a freed
  // child.
  delete c;
  child = nullptr;
}
