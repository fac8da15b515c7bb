/*
 * Decides which lock-on entities are highlighted, queues their two coloured passes, and builds the
 * target flare as a new four-vertex strip at each draw. The drawing functions do not call the two
 * tests, so callers pair them. Both kinds of drawing weaken near the camera through near_fade. The
 * flare's pulse sits in one process-wide state keyed by handle, so it restarts when a different
 * conglomerate is drawn.
 */
#include "render/entity_draw/actors/target_highlight.h"

#include <cmath>

#include "core/strings/string_hash.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity_math.h"
#include "render/entity_draw/props/arena_mesh.h"
#include "render/entity_draw/camera_render_globals.h"
#include "render/entity_draw/draw_common.h"
#include "render/render_game_services.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_pcuv_material.h"
#include "render/ngl/frame/ngl_scene.h"
#include "entity/model/services/game_state.h"

namespace {

target_flare_state flare_state = {};
pcuv_material flare_storage;
// Null until the first flare draw. It points at static storage because sections hold the material
// by pointer, while the mesh itself lasts one frame.
pcuv_material* flare_material = nullptr;

// Looked up once, as the world renderer keeps them.
struct highlight_shaders {
  void* zprime;
  void* outline;
  void* skin_zprime;
  void* skin_outline;
};
// The static is filled on the first call, so whatever nglGetFX returns at that moment is kept for
// the rest of the run.
const highlight_shaders& shaders() {
  static const highlight_shaders s = {
      nglGetFX(string_hash("highlight_zprime_shader").value),
      nglGetFX(string_hash("highlight_shader").value),
      nglGetFX(string_hash("highlight_skin_zprime_shader").value),
      nglGetFX(string_hash("highlight_skin_shader").value),
  };
  return s;
}

float distance(const vector3d& a, const vector3d& b) { return v3_sub(a, b).length(); }

// Dereferences world_po without a test, so the entity passed must have one.
vector3d position_of(const entity_base* e) { return po_position(*e->world_po); }

// 1.0 from 20 units away, nearer in proportion.
float near_fade(float d) {
  if (d >= 20.0f) return 1.0f;
  // A distance of 5 gives 0.25 and 10 gives 0.5.
  float f = d / 20.0f;
  return f < 0.0f ? 0.0f : f;
}

// Fixed point, truncated toward zero: 1.239 becomes 123. An int16 reaches about 327 units either
// way, and the flare's corners stay within about 20.
int16_t hundredths(float v) { return static_cast<int16_t>(static_cast<int32_t>(v * 100.0f)); }

}  // namespace

target_flare_state& target_flare() { return flare_state; }

// Clearing the handle is enough: the next draw of a nonzero handle sees a change and resets near
// and pulse_time itself.
void target_flare_forget() { flare_state.target = 0; }

bool conglomerate_update_highlight(conglomerate* c) {
  bool target = false;
  bool highlighted = false;
  if (c->is_alive() && (c->flags & flags_lock_on_target)) {
    // hero_target answers 0 for no target, so without the handle test a conglomerate whose handle
    // is 0 would count as targeted.
    target = c->handle != 0 && render_game().hero_target() == c->handle;
    highlighted = target;
    // The target is highlighted at any distance; the radius and the excluded handle matter only
    // for the others in highlight-all mode.
    if (!highlighted && render_game().hero_highlight_all() && render_game().hero_excluded() != c->handle) {
      entity_base* hero = game_hero();
      if (hero != nullptr && hero->world_po != nullptr &&
          distance(position_of(hero), position_of(c)) < render_game().hero_highlight_radius())
        highlighted = true;
    }
  }
  // Both bits are written on every call, so a conglomerate that dies or stops being the target
  // loses them here.
  if (highlighted)
    c->conglomerate_flags |= conglomerate::cflag_highlighted;
  else
    c->conglomerate_flags &= ~conglomerate::cflag_highlighted;
  if (target)
    c->conglomerate_flags |= conglomerate::cflag_current_target;
  else
    c->conglomerate_flags &= ~conglomerate::cflag_current_target;
  return highlighted;
}

bool actor_highlighted(actor* a) {
  if (!(a->flags & flags_lock_on_target) || !a->is_alive()) return false;
  if (!render_game().camera_is_game_camera()) return false;
  // In highlight-all mode the state word is not consulted, and a target beyond the radius still
  // counts.
  if (render_game().hero_highlight_all()) {
    entity_base* hero = game_hero();
    if (hero != nullptr && hero->world_po != nullptr &&
        distance(position_of(hero), position_of(a)) < render_game().hero_highlight_radius())
      return true;
    return a->handle != 0 && render_game().hero_target() == a->handle;
  }
  // With the mode off only the current target can qualify, and states 1 and 2 suppress even that.
  uint32_t state = render_game().hero_state_word();
  if (state == 1 || state == 2) return false;
  return a->handle != 0 && render_game().hero_target() == a->handle;
}

void draw_highlight_passes(entity_base* e, nglMesh* mesh, const matrix4x4& transform, mesh_instance_record& record,
                           mesh_instance_params* params, bool skinned, nglGeometryShader* override_shader) {
  float colour[4] = {0, 0, 0, 0};
  // The threshold applies to the unfaded alpha, so a visible colour is still queued when the
  // camera is very close.
  if (!render_game().highlight_color(e->handle, colour) || colour[3] <= 0.0001f) return;
  float fade = near_fade(distance(camera_position(), position_of(e)));
  // Held across the allocation and both adds, as they work on the shared render lists.
  recursive_lock_guard guard(&render_list_lock);
  float* stored = frame_float4_alloc(colour[0] * fade, colour[1] * fade, colour[2] * fade, colour[3] * fade);
  // Leaves before the params or the record are touched, so there is nothing to undo.
  if (stored == nullptr) return;
  mesh_params_set_ptr(params, mesh_param.highlight, stored);
  record.flags |= mesh_instance_highlight;
  const highlight_shaders& s = shaders();
  mesh_params_set_ptr(params, mesh_param.fx, skinned ? s.skin_zprime : s.zprime);
  if (override_shader != nullptr)
    nglListAddMeshGeometry(mesh, transform, &record, instance_holder(params), override_shader);
  else
    nglListAddMeshSorted(mesh, transform, &record, instance_holder(params), highlight_key_zprime);
  // The same params block serves both passes, so the FX is replaced only after the first add.
  mesh_params_set_ptr(params, mesh_param.fx, skinned ? s.skin_outline : s.outline);
  if (override_shader != nullptr)
    nglListAddMeshGeometry(mesh, transform, &record, instance_holder(params), override_shader);
  else
    nglListAddMeshSorted(mesh, transform, &record, instance_holder(params), highlight_key_outline);
  // The caller's record and params are changed in place; undoing the flag and the FX keeps them
  // from affecting a later draw that reuses them.
  record.flags &= ~mesh_instance_highlight;
  mesh_params_clear(params, mesh_param.fx);
}

void conglomerate_draw_target_flare(conglomerate* c) {
  if (c->world_po == nullptr) return;
  vector3d p = position_of(c);
  float fade = near_fade(distance(camera_position(), p));

  // Starts at zero because the result of highlight_color is not tested; if nothing is written, the
  // flare's colour channels are black.
  float colour[4] = {0, 0, 0, 0};
  render_game().highlight_color(c->handle, colour);
  auto channel = [](float v) {
    // Clamped before the cast, since converting a negative float to unsigned is undefined and a
    // value above 255 would spill into the next channel.
    v = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
    return static_cast<uint32_t>(v * 255.0f);
  };
  float a = fade * 255.0f;
  uint32_t alpha = a < 0.0f ? 0u : a > 255.0f ? 255u : static_cast<uint32_t>(a);
  // Alpha comes from the distance fade alone, not from colour[3]. Channels 1.0, 0.5, 0.25 at a
  // fade of 0.5 pack to 0x7FFF7F3F.
  uint32_t packed = (alpha << 24) | (channel(colour[0]) << 16) | (channel(colour[1]) << 8) | channel(colour[2]);

  target_flare_state& f = flare_state;
  if (f.target != c->handle) {
    f.target = c->handle;
    f.near = false;
    f.pulse_time = 0.0f;
  }
  entity_base* hero = game_hero();
  // Without a placed hero the target counts as far. Going beyond 35 units only clears near; the
  // pulse restarts on coming back within range.
  bool far = hero == nullptr || hero->world_po == nullptr || distance(position_of(hero), p) > 35.0f;
  if (far) {
    f.near = false;
  } else if (!f.near) {
    f.near = true;
    f.pulse_time = 0.0f;
  }
  // The clock advances a fixed step per call, not by measured time, so calling this twice in a
  // frame doubles the speed.
  f.pulse_time += 1.0f / 30.0f;
  // Quadratic growth: the third call after a restart reaches 0.1, giving 0.25, and by about the
  // sixth the scale is full.
  float s = (f.pulse_time / 0.2f) * (f.pulse_time / 0.2f);
  if (s > 1.0f) s = 1.0f;
  // Applied after the clamp, so a vehicle's flare grows to 2 rather than stopping at 1.
  if (c->is_vehicle()) s *= 2.0f;

  if (flare_material == nullptr) {
    // Kept for the rest of the run, as the renderer keeps its materials.
    flare_material = &flare_storage;
    pcuv_material_init(flare_material);
    flare_material->texture = nglGetTexture(string_hash("fx_SelectedFlare").value);
    flare_material->words[0] = 0x2C10000;
    flare_material->words[1] = 5;
    flare_material->words[2] = 0x181;
  }

  // The camera's right and up axes in the conglomerate's frame.
  matrix4x4& po = *c->world_po;
  // Written into the conglomerate's own matrix, not a copy, and done before the inverse is taken.
  po.m[0][3] = po.m[1][3] = po.m[2][3] = 0.0f;
  po.m[3][3] = 1.0f;
  matrix4x4 inverse;
  matrix4x4_orthonormal_inverse(inverse, po);
  const matrix4x4& cam = camera_world();
  // Uses only the 3x3 part, as these are directions. The mesh is later drawn with po, which turns
  // the axes back, so the flare faces the camera however the conglomerate is turned.
  auto rotate = [&](int row) {
    vector3d v(cam.m[row][0], cam.m[row][1], cam.m[row][2]);
    return vector3d(v.x * inverse.m[0][0] + v.y * inverse.m[1][0] + v.z * inverse.m[2][0],
                    v.x * inverse.m[0][1] + v.y * inverse.m[1][1] + v.z * inverse.m[2][1],
                    v.x * inverse.m[0][2] + v.y * inverse.m[1][2] + v.z * inverse.m[2][2]);
  };
  vector3d right = rotate(0);
  vector3d up = rotate(1);
  // Only the width follows the pulse; the half height is a constant 20 units.
  vector3d A(right.x * s, right.y * s, right.z * s);
  vector3d B(up.x * 20.0f, up.y * 20.0f, up.z * 20.0f);

  nglMesh* mesh = arena_mesh_create(1);
  nglMeshSection* section = arena_mesh_add_section(mesh, ngl_prim_triangle_strip, 4, 4,
                                                   reinterpret_cast<nglMaterial*>(flare_material));
  // Also covers a failed arena_mesh_create, because adding a section to a null mesh returns null.
  if (section == nullptr) return;
  // Strip order is upper left, upper right, lower left, lower right, so indices 0 to 3 in sequence
  // give two triangles sharing the middle edge.
  const vector3d corners[4] = {v3_sub(B, A), v3_add(A, B), v3_sub(v3_sub(vector3d(0, 0, 0), A), B), v3_sub(A, B)};
  const int16_t uv[4][2] = {{0, 0}, {1024, 0}, {0, 2048}, {1024, 2048}};
  auto* v = static_cast<ngl_vertex16*>(nglMeshSectionLockVertices(section));
  auto* indices = static_cast<uint16_t*>(nglMeshSectionLockIndices(section));
  if (v == nullptr || indices == nullptr) return;
  for (int i = 0; i < 4; ++i) {
    v[i].x = hundredths(corners[i].x);
    v[i].y = hundredths(corners[i].y);
    v[i].z = hundredths(corners[i].z);
    v[i].colour = packed;
    v[i].u = uv[i][0];
    v[i].v = uv[i][1];
    indices[i] = static_cast<uint16_t>(i);
  }
  nglMeshSectionUnlockIndices(section);
  nglMeshSectionUnlockVertices(section);
  nglListAddMeshSorted(mesh, po, nullptr, nullptr, flare_key);
}
