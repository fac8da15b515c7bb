/*
 * Draws one batch of a species' trees as branches, fronds or leaves into the current scene. The
 * three public entries all go through run_pass, which picks the technique pass for the scene,
 * uploads the wind matrices, lets a prologue set the constants the batch shares and then walks the
 * instance list. A tree that survives the opacity split and the frustum test gets its level values
 * from the kit and is handed to the draw function of its geometry. Constants land in the species'
 * effect parameters and must be set before nglFXBeginPass, while the pass is begun per draw and
 * ended once after the loop. The leaf camera angles are the one piece of state here that changes
 * and outlives a call.
 */
#include "render/trees/tree_geometry_passes.h"

#include <algorithm>
#include <cstring>

#include "core/math/matrix4x4.h"
#include "core/math/scalar/angles.h"
#include "d3d9/d3d9.h"
#include "render/city/passes/shadows.h"
#include "render/lights/object_lighting.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/frame/ngl_view.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/shaders/ngl_fx.h"
#include "render/ngl/textures/ngl_texture.h"
#include "render/trees/speedtree_collection.h"
#include "render/trees/tree_buffers.h"
#include "render/trees/tree_effect.h"
#include "render/trees/tree_manager.h"
#include "render/trees/tree_render_lists.h"
#include "render/trees/tree_wind.h"

namespace {

constexpr uint32_t cull_clockwise = 2;
constexpr uint32_t cull_none = 1;
constexpr uint32_t leaf_angle_entries = 20;

// Texture slots of the species (tree_load_textures).
constexpr uint32_t slot_branch_diffuse = 0;
constexpr uint32_t slot_branch_normal = 2;
constexpr uint32_t slot_self_shadow = 7;
constexpr uint32_t slot_composite_leaf = 8;

enum class geometry { branches, fronds, leaves };

// Holds references and borrowed pointers, so it is valid just for the run_pass call that builds
// it.
struct pass_context {
  tree_species& model;
  const tree_batch_record& batch;
  nglScene* scene;
  nglFXEffect* effect;
  nglFXPass* pass;
  bool colour;      // lit techniques and constants
  bool shadow_map;  // the scene draws a shadow map
  // False for a shadow map even though such a scene does have a colour target set.
  bool has_colour_target;
};

nglFXParam* param(tree_species& m, uint32_t handle) { return m.effect.parameters[handle]; }

nglTexture* texture(const tree_species& m, uint32_t slot) {
  return m.buffers != nullptr ? m.buffers->textures[slot] : nullptr;
}

// A parameter that is missing or has no storage is skipped. The copy is cut to the room the
// parameter reports, so an effect declaring a shorter array gets the leading entries and nothing
// is written past its end.
void put_floats(nglFXParam* p, const float* values, uint32_t floats) {
  if (p == nullptr || p->value == nullptr) return;
  std::memcpy(p->value, values, std::min<uint32_t>(floats * 4u, ngl_fx_value_room(p->value_size)));
}

nglVertexFormat vertex_format(uint32_t format) {
  const tree_vertex_format& f = tree_vertex_format_get(format);
  return nglVertexFormat{tree_vertex_size(format), tree_vertex_elements(format), f.declaration};
}

void set_tree_matrices(const pass_context& c) {
  matrix4x4 m;
  nglMatrixMul(m, tree_space_matrix(), c.scene->world_to_target);
  nglFXSetMatrixParam(param(c.model, tree_param_model_view_proj), m);
  nglFXSetMatrixParam(param(c.model, tree_param_local_to_world), tree_space_matrix());
}

// Depth scenes leave the lighting parameters untouched, as does a batch without an environment.
void set_environment(const pass_context& c) {
  if (c.colour && c.batch.environment != nullptr) tree_upload_lighting(c.model, *c.batch.environment);
}

// The camera angles of the last view direction the leaf pass saw.
struct leaf_camera {
  // Needed because direction starts as zeros: without the flag a first view direction of zero
  // would count as already seen and its angles would not be computed.
  bool known = false;
  float direction[3] = {};
  float azimuth = 0.0f;
  float pitch = 0.0f;
};
leaf_camera g_leaf_camera;

void set_leaf_camera_angles(const pass_context& c) {
  const float d[3] = {c.scene->camera_forward.x, c.scene->camera_forward.y, c.scene->camera_forward.z};
  leaf_camera& k = g_leaf_camera;
  // The comparison is exact, so the smallest turn of the camera recomputes the angles. A NaN
  // component differs from everything, itself included, and so recomputes each time instead of
  // sticking.
  if (!k.known || d[0] != k.direction[0] || d[1] != k.direction[1] || d[2] != k.direction[2]) {
    std::memcpy(k.direction, d, sizeof d);
    tree_camera_angles_from_direction(d, k.azimuth, k.pitch);
    k.known = true;
  }
  // The cached angles are in degrees and are scaled on upload: a pitch of 45 becomes about 0.785.
  nglFXSetVectorParam(param(c.model, tree_param_camera_angles), k.azimuth * radians_per_degree,
                      k.pitch * radians_per_degree, 0.0f, 0.0f);
}

void branch_and_frond_prologue(const pass_context& c, geometry kind) {
  set_environment(c);
  set_tree_matrices(c);
  matrix4x4 modelview;
  nglMatrixMul(modelview, tree_space_matrix(), c.scene->view);
  nglFXSetMatrixParam(param(c.model, tree_param_modelview), modelview);
  nglFXSetVectorParam(param(c.model, tree_param_dof), 1.0f, 1.0f, 1.0f, 0.0f);
  if (kind == geometry::branches) {
    // The three branch textures are bound for lit scenes; a depth scene stops here with the
    // matrices and the dof vector set.
    if (!c.colour) return;
    nglFXSetTextureParam(param(c.model, tree_param_self_shadow_map), texture(c.model, slot_self_shadow));
    nglFXSetTextureParam(param(c.model, tree_param_branch_normal_map), texture(c.model, slot_branch_normal));
    nglFXSetTextureParam(param(c.model, tree_param_branch_diffuse_map), texture(c.model, slot_branch_diffuse));
    return;
  }
  // Fronds bind the composite map in depth scenes too, unlike the branch maps; just the
  // self-shadow map depends on colour.
  nglFXSetTextureParam(param(c.model, tree_param_composite_leaf_map), texture(c.model, slot_composite_leaf));
  if (c.colour)
    nglFXSetTextureParam(param(c.model, tree_param_self_shadow_map), texture(c.model, slot_self_shadow));
}

void leaf_prologue(const pass_context& c) {
  // Runs before the other parameters are set, so where it writes one that is also set below, the
  // value below stands.
  nglFXRefreshSceneParams(c.effect, c.scene);
  // The corners of a leaf card, one a row, handed over transposed.
  matrix4x4 corners, square;
  const float rows[4][4] = {{0.0f, 0.5f, 0.5f, 0.0f}, {0.0f, -0.5f, 0.5f, 0.0f}, {0.0f, -0.5f, -0.5f, 0.0f},
                            {0.0f, 0.5f, -0.5f, 0.0f}};
  std::memcpy(corners.m, rows, sizeof rows);
  // After the transpose a column is a corner: column 0 is (0, 0.5, 0.5), and row 1 reads 0.5,
  // -0.5, -0.5, 0.5, the second coordinate of the four corners.
  matrix4x4_transposed(square, corners);
  nglFXSetMatrixParam(param(c.model, tree_param_leaf_unit_square), square);
  // Leaves take the view alone, where branches and fronds take it combined with the tree space
  // matrix. They share this parameter, so each prologue has to write its own value.
  nglFXSetMatrixParam(param(c.model, tree_param_modelview), c.scene->view);
  nglFXSetVectorParam(param(c.model, tree_param_dof), 1.0f, 1.0f, 1.0f, 0.0f);

  // The kit keeps one rocking table; each entry gives both angles.
  float angles[leaf_angle_entries * 4] = {};
  const tree_kit_wind& wind = tree_wind();
  // An entry takes four floats, of which the last two keep their initial zero: entry 3 fills
  // floats 12 and 13 and leaves 14 and 15.
  for (uint32_t i = 0; i < leaf_angle_entries; ++i) {
    angles[i * 4] = wind.leaf_angle(i) * radians_per_degree;
    angles[i * 4 + 1] = wind.leaf_angle(i) * radians_per_degree;
  }
  put_floats(param(c.model, tree_param_leaf_angles), angles, leaf_angle_entries * 4);

  set_environment(c);
  set_tree_matrices(c);
  nglFXSetTextureParam(param(c.model, tree_param_composite_leaf_map), texture(c.model, slot_composite_leaf));
  const vector4& u = c.batch.horizon_u;
  const vector4& v = c.batch.horizon_v;
  nglFXSetVectorParam(param(c.model, tree_param_horizon_proj_u), u.x, u.y, u.z, u.w);
  nglFXSetVectorParam(param(c.model, tree_param_horizon_proj_v), v.x, v.y, v.z, v.w);
  // A batch may have no horizon; a null texture is then bound so that one from an earlier batch
  // does not stay in the parameter.
  const auto* horizon = static_cast<const horizon_map*>(c.batch.horizon);
  nglFXSetTextureParam(param(c.model, tree_param_horizon_map), horizon != nullptr ? horizon->texture : nullptr);
  nglFXSetFloatParam(param(c.model, tree_param_leaf_cards_active), 1.0f);
  nglFXSetVectorParam(param(c.model, tree_param_leaf_angle_scalars), 0.4f, 0.4f, 0.0f, 0.0f);
  set_leaf_camera_angles(c);
  // The opaque node sets this once for the batch. The fading node's value differs from tree to
  // tree and is set in run_pass instead.
  if (c.batch.translucent == 0) nglFXSetFloatParam(param(c.model, tree_param_opacity), 0.0f);
}

void instance_constants(const pass_context& c, const tree_instance& t, float alpha_test) {
  nglFXSetFloatParam(param(c.model, tree_param_wind_matrix_offset), static_cast<float>(t.wind_group));
  // The rotation is kept in degrees and goes into the fourth component in radians: 90 becomes
  // about 1.571.
  nglFXSetVectorParam(param(c.model, tree_param_tree_pos), t.position[0], t.position[1], t.position[2],
                      t.rotation / degrees_per_radian);
  nglFXSetFloatParam(param(c.model, tree_param_tree_scale), t.scale);
  // Levels give the alpha on a 0-255 scale and the parameter takes 0-1, so 120 becomes about 0.47.
  nglFXSetFloatParam(param(c.model, tree_param_alpha_test_value), alpha_test / 255.0f);
}

void instance_lighting(const pass_context& c, const tree_instance& t) {
  if (c.colour) tree_set_instance_lighting_from_sample(c.model, t.record != nullptr ? t.record->plain : nullptr);
}

// A level of the species' strips that can be drawn: captured geometry, a
// level shown and its strip not empty.
bool strip_drawable(const pass_context& c, int32_t level, const uint16_t* strip_lengths) {
  // The order of the tests matters: the level may be -1, and it has to pass both bounds before it
  // indexes the strip lengths.
  return c.model.buffers != nullptr && c.model.has_geometry && level >= 0 &&
         level < static_cast<int32_t>(tree_species_buffers::max_levels) && strip_lengths[level] != 0;
}

// The index buffer is chosen by level while the vertex buffer is shared by the levels, so
// vertex_count is that of the whole geometry. The length counts indices: a strip of 10 draws 8
// triangles.
void draw_strip(int32_t level, const uint16_t* strip_lengths, IDirect3DIndexBuffer9* const* indices,
                IDirect3DVertexBuffer9* const* vertices, uint32_t vertex_count, uint32_t format) {
  const nglVertexFormat f = vertex_format(format);
  nglDrawIndexed(D3DPT_TRIANGLESTRIP, strip_lengths[level], 0, &indices[level], D3DFMT_INDEX16, vertex_count, 0,
                 vertices, &f);
}

// One tree's draw; true when a draw was issued.
bool draw_branches(const pass_context& c, const tree_instance& t, const tree_kit_lod_values& lod) {
  const tree_species_buffers* b = c.model.buffers;
  // The null test cannot be left to strip_drawable, because b is already dereferenced to form its
  // argument.
  if (b == nullptr || !strip_drawable(c, lod.branch_level, b->branch_index_counts)) return false;
  instance_lighting(c, t);
  instance_constants(c, t, tree_branch_alpha_test(lod));
  nglFXBeginPass(c.effect, c.pass);
  nglSetCullMode(cull_clockwise);
  draw_strip(lod.branch_level, b->branch_index_counts, b->branch_indices, &b->branch_vertices,
             c.model.geometry.branches.vertex_count, tree_format_branch);
  return true;
}

bool draw_fronds(const pass_context& c, const tree_instance& t, const tree_kit_lod_values& lod) {
  const tree_species_buffers* b = c.model.buffers;
  // Written as a negated comparison so that a NaN alpha is rejected along with zero and negative
  // ones.
  if (!(lod.frond_alpha > 0.0f) || b == nullptr || !strip_drawable(c, lod.frond_level, b->frond_index_counts))
    return false;
  instance_lighting(c, t);
  instance_constants(c, t, lod.frond_alpha);
  // This writes to the effect's own pass, so the flag stays set after the draw; a tree rejected
  // above leaves it alone.
  c.pass->alpha_test_enable = 1;
  nglFXBeginPass(c.effect, c.pass);
  // Beginning the pass may have switched the device's alpha test on. It is switched off again
  // here, so this has to follow nglFXBeginPass.
  if (nglStateCache.render_states[ngl_cached_state::alpha_test_enable] != 0) nglDisableAlphaTest();
  nglSetCullMode(cull_none);
  draw_strip(lod.frond_level, b->frond_index_counts, b->frond_indices, &b->frond_vertices,
             c.model.geometry.fronds.vertex_count, tree_format_frond);
  return true;
}

// The kit can report two leaf levels at once, each with its own alpha, so one tree may issue zero,
// one or two draws. Lighting is the same for both and is set once; the instance constants are set
// per level for the alpha.
bool draw_leaves(const pass_context& c, const tree_instance& t, const tree_kit_lod_values& lod) {
  const tree_species_buffers* b = c.model.buffers;
  if (b == nullptr) return false;
  instance_lighting(c, t);
  bool drew = false;
  for (int k = 0; k < 2; ++k) {
    const int32_t level = lod.leaf_levels[k];
    if (level < 0 || level >= static_cast<int32_t>(tree_species_buffers::max_levels)) continue;
    instance_constants(c, t, lod.leaf_alphas[k]);
    const uint32_t cards = b->leaf_counts[level];
    if (cards == 0 || b->leaf_vertices[level] == nullptr) continue;
    c.pass->alpha_test_enable = 1;
    nglFXBeginPass(c.effect, c.pass);
    const nglVertexFormat format = vertex_format(tree_format_leaf);
    // Passes the address of the stored device pointer as an nglVertexBuffer, which relies on that
    // type being laid out compatibly with a bare buffer pointer.
    nglSetVertexStream(reinterpret_cast<const nglVertexBuffer*>(&b->leaf_vertices[level]), &format, 0, 0);
    // A card is two triangles of three vertices each, not indexed: 10 cards draw 20 triangles from
    // 60 vertices.
    if (nglDevice != nullptr) nglDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2 * cards);
    // Set even when there is no device, because the pass has been begun and run_pass must end it.
    drew = true;
  }
  return drew;
}

void run_pass(tree_species& model, const tree_batch_record& batch, geometry kind) {
  nglScene* scene = nglGetCurrentScene();
  nglFXEffect* effect = model.effect.effect;
  if (scene == nullptr || effect == nullptr) return;
  const bool colour = tree_scene_is_colour(scene);
  const bool translucent = kind == geometry::leaves && batch.translucent != 0;
  const tree_pass which =
      kind == geometry::branches ? tree_pass::branches : kind == geometry::fronds ? tree_pass::fronds : tree_pass::leaves;
  nglFXPass* pass = tree_technique_pass(effect, tree_technique_name(which, colour, translucent));
  if (pass == nullptr) return;
  const bool shadow_map = tree_scene_is_shadow_map(scene);
  const pass_context c{model, batch, scene, effect, pass, colour, shadow_map,
                       scene->colour_target != nullptr && !shadow_map};

  tree_upload_wind_matrices(model);
  if (kind == geometry::leaves)
    leaf_prologue(c);
  else
    branch_and_frond_prologue(c, kind);

  // Depth scenes draw the lowest level; a shadow map keeps the branches'.
  const bool level_zero = !c.has_colour_target && (kind != geometry::branches || !shadow_map);
  bool drew = false;
  int32_t i = 0;
  // Both the list end and the count stop the walk, as the list may run on past the batch. The
  // index advances on skipped trees too, which keeps opacity[i] matched to the tree's place in the
  // list.
  for (tree_instance* t = batch.first; t != nullptr && i < batch.count; t = t->next, ++i) {
    if (kind == geometry::leaves && batch.opacity != nullptr) {
      const float e = batch.opacity[i];
      // Skips the other node's trees. At 1.0 the opaque node compares true with false and draws;
      // at 0.25 it compares false with false and skips, while the fading node draws.
      if ((e == 1.0f) == translucent) continue;
      if (translucent) nglFXSetFloatParam(param(model, tree_param_opacity), e);
    }
    // Swaps the second and third coordinates, as tree_space_matrix does, because the planes are in
    // the game's frame.
    const float x = t->position[0], y = t->position[2], z = t->position[1];
    bool culled = false;
    // A tree is out when its position lies further behind a plane than its radius, sphere[3]. With
    // a plane of x >= 10.5 and a radius of 4, x = 7 gives 0.5 and stays, x = 6 gives -0.5 and
    // goes.
    for (const vector4& f : scene->frustum)
      if (f.x * x + f.y * y + f.z * z - f.w + t->sphere[3] < 0.0f) culled = true;
    // Must come before kit() is used, since a tree may have no live kit.
    if (culled || !t->kit_live) continue;
    tree_kit_tree& kit = t->kit();
    // The kit outlives this pass, so its level is saved and put back below; nothing between may
    // leave the loop body early.
    const float kept = kit.lod_level();
    // Applies to all three geometries in a scene without a target, to fronds and leaves in a
    // shadow map, and to none in a colour scene.
    if (level_zero) kit.set_lod_level(0.0f);
    tree_kit_lod_values lod;
    kit.get_lod_values(lod, -1.0f);
    switch (kind) {
      case geometry::branches:
        // The compound assignment evaluates its right side each time; a short-circuiting || would
        // stop drawing after the first tree.
        drew |= draw_branches(c, *t, lod);
        break;
      case geometry::fronds:
        drew |= draw_fronds(c, *t, lod);
        break;
      case geometry::leaves:
        drew |= draw_leaves(c, *t, lod);
        break;
    }
    kit.set_lod_level(kept);
  }
  if (drew) nglFXEndPass(effect, pass);
}

}  // namespace

float tree_branch_alpha_test(const tree_kit_lod_values& lod) { return lod.frond_alpha; }

bool tree_scene_is_shadow_map(const nglScene* scene) {
  // Unused entries of shadow_scenes can be null, so a null scene would otherwise match one of
  // them.
  if (scene == nullptr) return false;
  for (const nglScene* s : shadow_scenes)
    if (s == scene) return true;
  return false;
}

const matrix4x4& tree_space_matrix() {
  static const matrix4x4 m = [] {
    matrix4x4 t;
    // Maps (x, y, z) to (x, z, y). The matrix is symmetric and its own inverse, so it also
    // converts back.
    const float rows[4][4] = {{1, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}};
    std::memcpy(t.m, rows, sizeof rows);
    return t;
  }();
  return m;
}

void tree_render_branches(tree_species& model, const tree_batch_record& batch) {
  run_pass(model, batch, geometry::branches);
}
void tree_render_fronds(tree_species& model, const tree_batch_record& batch) {
  run_pass(model, batch, geometry::fronds);
}
void tree_render_leaves(tree_species& model, const tree_batch_record& batch) {
  run_pass(model, batch, geometry::leaves);
}

void tree_leaf_camera_forget() { g_leaf_camera = leaf_camera(); }
