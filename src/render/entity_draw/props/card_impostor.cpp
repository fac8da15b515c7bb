/*
 * Draws a conglomerate as textured planes and renders those textures from its model. A draw that
 * finds no plane material queues the card and returns false, so the normal mesh is shown
 * meanwhile. card_texture_pass later empties the queue, has the materials made and renders the
 * planes flagged for it, after which draws can build the planes. The queue has its own lock, while
 * mesh building and scene recording hold the render-list lock.
 */
#include "render/entity_draw/props/card_impostor.h"

#include <cstring>

#include "core/debug/debug.h"
#include "core/locks/recursive_lock.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity_math.h"
#include "render/entity_draw/props/arena_mesh.h"
#include "render/render_game_services.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/entity_draw/props/seed_temper.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_pcuv_material.h"
#include "render/ngl/frame/ngl_scene.h"

namespace {

struct pending_card {
  uint32_t owner;  // handle: the owner may go before the pass runs
  card_draw_fields* card;
};

// Cards waiting for card_texture_pass. The functions here take the lock before they touch cards,
// count or reported.
struct pending_queue {
  recursive_lock lock;
  pending_card cards[card_pending_capacity];
  uint32_t count;
  bool reported;  // the overflow of this frame has been reported
};
pending_queue pending = {};

// Queues a card once per frame. A full queue drops it with one report per
// frame: it still has no materials, so its next draw queues it again.
void queue_card(conglomerate* owner, card_draw_fields* card) {
  recursive_lock_guard guard(&pending.lock);
  // Cards are matched by their own address, not by owner, so drawing the same card again in a
  // frame adds nothing.
  for (uint32_t i = 0; i < pending.count; ++i)
    if (pending.cards[i].card == card) return;
  if (pending.count >= card_pending_capacity) {
    if (!pending.reported)
      debug_printf("card_interface: more than %d cards wait for their textures; the rest wait for the next frame.\n",
                   static_cast<int>(card_pending_capacity));
    pending.reported = true;
    return;
  }
  pending.cards[pending.count++] = {owner->handle, card};
}

vector3d scaled(const vector3d& v, float s) { return vector3d(v.x * s, v.y * s, v.z * s); }

// Truncates toward zero: 1.239 becomes 123.
int16_t hundredths(float v) { return static_cast<int16_t>(static_cast<int32_t>(v * 100.0f)); }

}  // namespace

bool card_interface_draw(conglomerate* owner, card_draw_fields* card, float fade) {
  if (card == nullptr || !(card->flags & 1)) return false;
  // One existing material is enough to go on; planes without one are skipped below.
  if (card->planes[0] == nullptr && card->planes[1] == nullptr && card->planes[2] == nullptr) {
    queue_card(owner, card);
    return false;
  }
  const matrix4x4& po = *owner->world_po;
  vector3d X = po_axis(po, 0), Y = po_axis(po, 1), Z = po_axis(po, 2);
  vector3d C = po_position(po);
  if (card->offset[0] != 0.0f || card->offset[1] != 0.0f || card->offset[2] != 0.0f)
    C = v3_add(C, v3_add(scaled(X, card->offset[0]), v3_add(scaled(Y, card->offset[1]), scaled(Z, card->offset[2]))));
  // Half extents, as each plane reaches equally far to both sides of the centre. U runs across a
  // plane and V up it: plane 0 spans Z and Y, plane 1 X and Y, plane 2 X and Z. With size 2, 4, 6,
  // plane 1 covers 1 either way along X and 2 along Y.
  float hx = card->size[0] * 0.5f, hy = card->size[1] * 0.5f, hz = card->size[2] * 0.5f;
  const vector3d U[3] = {scaled(Z, hz), scaled(X, hx), scaled(X, hx)};
  const vector3d V[3] = {scaled(Y, hy), scaled(Y, hy), scaled(Z, hz)};

  // Held until the mesh is listed; the helpers called below take the same recursive lock again.
  recursive_lock_guard guard(&render_list_lock);
  // The mesh gets its slots at creation, so the planes are counted first. This test must match the
  // one in the building loop, or arena_mesh_add_section could run out of slots.
  uint32_t drawn = 0;
  for (uint32_t k = 0; k < 3; ++k)
    if ((card->flags & (2u << k)) && card->planes[k] != nullptr) ++drawn;
  nglMesh* mesh = arena_mesh_create(drawn);
  if (mesh == nullptr) return false;
  for (uint32_t k = 0; k < 3; ++k) {
    if (!(card->flags & (2u << k)) || card->planes[k] == nullptr) continue;
    // The section points at an arena copy, so later changes to the card's material do not reach
    // this draw.
    auto* material = static_cast<pcuv_material*>(render_list_alloc(sizeof(pcuv_material), 4));
    if (material == nullptr) return false;
    std::memcpy(material, card->planes[k], sizeof(pcuv_material));
    nglMeshSection* s =
        arena_mesh_add_section(mesh, ngl_prim_triangle_strip, 6, 6, reinterpret_cast<nglMaterial*>(material));
    if (s == nullptr) return false;
    // Three columns, left, centre and right, each top then bottom. As a strip, the six points give
    // four triangles.
    const vector3d points[6] = {v3_add(v3_sub(C, U[k]), V[k]), v3_sub(v3_sub(C, U[k]), V[k]), v3_add(C, V[k]),
                                v3_sub(C, V[k]),                v3_add(v3_add(C, U[k]), V[k]), v3_sub(v3_add(C, U[k]), V[k])};
    // 1024 stands for 1.0, so the centre column samples the middle of the texture at 512.
    const int16_t uv[6][2] = {{0, 0}, {0, 1024}, {512, 0}, {512, 1024}, {1024, 0}, {1024, 1024}};
    auto* v = static_cast<ngl_vertex16*>(nglMeshSectionLockVertices(s));
    auto* indices = static_cast<uint16_t*>(nglMeshSectionLockIndices(s));
    if (v == nullptr || indices == nullptr) return false;
    for (int i = 0; i < 6; ++i) {
      v[i].x = hundredths(points[i].x);
      v[i].y = hundredths(points[i].y);
      v[i].z = hundredths(points[i].z);
      v[i].colour = 0xFFFFFFFFu;
      v[i].u = uv[i][0];
      v[i].v = uv[i][1];
      indices[i] = static_cast<uint16_t>(i);
    }
    nglMeshSectionUnlockIndices(s);
    nglMeshSectionUnlockVertices(s);
  }
  mesh_instance_params* params = frame_ptr_list_alloc();
  int alpha = static_cast<int>(fade * 255.0f);
  // A fade outside 0 to 1 is clamped. A fade of 0.5 gives 127, so the tint's alpha is 127/255; at
  // 255 no tint is set.
  alpha = alpha < 0 ? 0 : alpha > 255 ? 255 : alpha;
  if (alpha != 255) mesh_params_set_ptr(params, mesh_param.tint, frame_float4_alloc(1, 1, 1, alpha / 255.0f));
  // The vertices are already in world space, so the owner's matrix must not be applied again.
  matrix4x4 identity;
  identity.set_identity();
  nglListAddMeshSorted(mesh, identity, nullptr, instance_holder(params), 0);
  return true;
}

void card_interface_render_entity(entity_base* owner, pcuv_material* material, uint32_t plane, uint32_t width,
                                  uint32_t height) {
  if (owner == nullptr || !owner->is_actor() || material == nullptr || plane > 2 || owner->world_po == nullptr)
    return;
  actor* a = static_cast<actor*>(owner);
  nglMesh* mesh = a->get_mesh();
  if (mesh == nullptr) return;
  matrix4x4& po = *a->world_po;
  // po refers to the owner's own matrix, so this resets the fourth column in place to that of a
  // plain affine transform.
  po.m[0][3] = po.m[1][3] = po.m[2][3] = 0.0f;
  po.m[3][3] = 1.0f;
  vector3d P = po_position(po);
  // Each plane is viewed along the axis it does not span, with its V axis up: plane 0 from X,
  // plane 1 from Z, plane 2 from Y with Z up.
  static const int eye_axis[3] = {0, 2, 1};
  static const int up_axis[3] = {1, 1, 2};
  vector3d eye = v3_add(P, po_axis(po, eye_axis[plane]));
  // The view looks from the eye at P.
  matrix4x4 camera;
  camera.set_from_facing_up(v3_sub(P, eye), po_axis(po, up_axis[plane]), eye);
  matrix4x4 view;
  matrix4x4_orthonormal_inverse(view, camera);

  recursive_lock_guard guard(&render_list_lock);
  // Kept so that the caller's scene is current again once this one has ended.
  nglScene* previous = nglGetCurrentScene();
  nglListBeginScene(0);
  nglSetSceneName("card_interface::render_entity");
  mesh_instance_record record{};
  record.flags = mesh_instance_card;
  // The record starts zeroed, so the scale has to be set to 1 explicitly.
  record.scale[0] = record.scale[1] = record.scale[2] = 1.0f;
  conglomerate* c = as_conglomerate(owner);
  // Owners with bone matrices are drawn skinned, each matrix getting the same fourth-column reset
  // in place.
  if (c != nullptr && c->bone_matrices.count > 0 && c->bone_matrices.data != nullptr) {
    ngl_mesh_mark_instance_data(mesh);
    for (uint32_t i = 0; i < c->bone_matrices.count; ++i) {
      matrix4x4& b = c->bone_matrices.data[i];
      b.m[0][3] = b.m[1][3] = b.m[2][3] = 0.0f;
      b.m[3][3] = 1.0f;
    }
    record.flags |= mesh_instance_skinned;
    record.matrix_count = c->bone_matrices.count;
    record.bones = c->bone_matrices.data;
  }
  mesh_instance_params* params = frame_ptr_list_alloc();
  // The seed comes from the owner's address, so it stays the same in each rendering of that owner.
  mesh_params_set(params, mesh_param.seed, temper_seed(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(owner))));
  uint32_t variant = 0;
  if (render_game().variant_value(owner, &variant)) mesh_params_set(params, mesh_param.variant, variant);
  nglSetSceneColorTarget(material->render_target);
  nglSetClearFlags(ngl_clear_target);
  nglSetClearColor(1.0f, 1.0f, 1.0f, 1.0f);
  // The edges are inclusive pixels: a 64 by 32 target gives 0, 0, 63, 31.
  nglSetSceneViewportPixels(0, 0, static_cast<int>(width) - 1, static_cast<int>(height) - 1);
  nglSetSceneOrtho(1.0f, 1.0f, 0.2f, 65536.0f);
  nglSetSceneMatrix(view);
  nglListAddMeshSorted(mesh, po, &record, instance_holder(params), 0);
  nglListEndScene();
  nglSetCurrentScene(previous);
}

uint32_t card_pending_count() {
  recursive_lock_guard guard(&pending.lock);
  return pending.count;
}

void card_pending_clear() {
  recursive_lock_guard guard(&pending.lock);
  pending.count = 0;
  pending.reported = false;
}

void card_texture_pass() {
  // The queue is copied out and emptied under the lock, and the slower work runs after its
  // release. Cards queued in the meantime wait for the next pass.
  pending_card taken[card_pending_capacity];
  uint32_t n;
  {
    recursive_lock_guard guard(&pending.lock);
    n = pending.count;
    std::memcpy(taken, pending.cards, n * sizeof(pending_card));
    pending.count = 0;
    pending.reported = false;
  }
  for (uint32_t i = 0; i < n; ++i) {
    entity_base* owner = entity_base_from_handle(taken[i].owner);
    card_draw_fields* card = taken[i].card;
    // The handle no longer resolves, so the card pointer is left untouched.
    if (owner == nullptr) continue;
    render_game().card_create_materials(owner, card);
    // Bits 4 to 6 pick the planes rendered from the model, separately from bits 1 to 3, which pick
    // the planes drawn.
    for (uint32_t k = 0; k < 3; ++k)
      if ((card->flags & (16u << k)) && card->planes[k] != nullptr)
        card_interface_render_entity(owner, card->planes[k], k, card->widths[k], card->heights[k]);
  }
}
