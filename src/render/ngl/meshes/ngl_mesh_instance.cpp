// Adding mesh instances to the current scene: culling before anything is
// allocated, the level of detail, the 176-byte instance node and the
// sections' nodes from their shaders.
#include <cmath>
#include <cstdio>
#include <cstring>

#include <emmintrin.h>

#include "render/ngl/device/ngl_device.h"
#include "render/ngl/meshes/ngl_instance_data.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/meshes/ngl_material.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/dictionaries/ngl_resources.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/frame/ngl_send.h"
#include "render/ngl/shaders/ngl_shader.h"

// Adds a mesh to the current scene as an instance node with draw nodes for its sections. The
// public add calls differ only in the kind, value and shader they pass to add_instance, which
// records the call, culls the mesh's sphere, picks a level of detail, fills the node under the
// render list lock and has a shader create a node for each section it keeps. The returned node may
// point at a lower level than the mesh passed in, and a null return means no usable node was made.
// The last two functions take the scale back out of a node's transform.
float ngl_lod_eye_position[4] = {0.0f, 0.0f, 0.0f, 1.0f};
// Both limits are squared distances after zoom correction. A section closer than 45 is kept
// whatever its size.
float ngl_small_section_near = 2025.0f;  // 45²
// Scaled by the squared radius: a section of radius 2 is dropped past 180, as 4 × 8100 = 180².
float ngl_small_section_far = 8100.0f;   // 90²

namespace {

// The block of instances added without one.
const mesh_instance_record zero_block = {};

// Decides what the value argument means: a draw kind for plain, a sort key for sorted, unused for
// the others. node_only creates no section nodes.
enum class add_kind { plain, sorted, geometry, node_only };

void record_add(nglScene* scene, nglMesh* mesh, const matrix4x4& transform, const mesh_instance_record* params,
                uint32_t* const* instance_data, add_kind kind, uint32_t value, nglGeometryShader* shader,
                const char* op) {
  if (!ngl_recording()) return;
  ngl_mesh_add add{};
  add.mesh = mesh;
  add.scene = scene->name != nullptr ? scene->name : "";
  add.transform = transform;
  add.has_record = params != nullptr;
  if (params != nullptr) add.record = *params;
  // Both the outer and the inner pointer may be null. Otherwise the block must hold at least
  // ngl_instance_params_size() bytes, which are copied into the record.
  if (instance_data != nullptr && *instance_data != nullptr) {
    const uint32_t words = ngl_instance_params_size() / 4;
    add.params.assign(*instance_data, *instance_data + words);
  }
  add.flags = kind == add_kind::plain ? value : 0;
  add.keyed = kind == add_kind::sorted;
  add.key = kind == add_kind::sorted ? value : 0;
  add.shader = shader;
  const_cast<ngl_frame_record&>(ngl_current_frame()).meshes.push_back(std::move(add));
  // A long mesh name is cut to fit, as snprintf never writes past the size it is given.
  char text[96];
  std::snprintf(text, sizeof text, "%s 0x%x", mesh != nullptr && mesh->name.text != nullptr ? mesh->name.text : "",
                value);
  ngl_record_call(op, text);
}

// Treats p as a position with w = 1; p.w is ignored, since for a sphere it holds the radius.
void transform_point(float out[3], const ngl_float4& p, const matrix4x4& m) {
  for (int i = 0; i < 3; ++i) out[i] = p.x * m.m[0][i] + p.y * m.m[1][i] + p.z * m.m[2][i] + m.m[3][i];
}

bool outside_frustum(const nglScene* scene, const float centre[3], float radius) {
  // Plane normals point inward, and a sphere is outside once its centre lies more than its radius
  // behind one plane. At distance -3, radius 2 gives -1 and is culled, while radius 4 gives 1 and
  // passes.
  for (const vector4& plane : scene->frustum)
    if (plane.x * centre[0] + plane.y * centre[1] + plane.z * centre[2] - plane.w + radius < 0.0f) return true;
  return false;
}

nglMesh* choose_lod(nglMesh* mesh, uint32_t flags, const mesh_instance_record* params, const float centre[3]) {
  if (mesh->lod_count == 0 || mesh->lods == nullptr) return mesh;
  const nglMeshLod* chosen = nullptr;
  // The flag can only be set when params exists, so params is not checked again. Index 0 is the
  // mesh itself and i is lods[i - 1]; with 3 levels, index 7 is clamped to lods[2].
  if ((flags & ngl_instance_forced_lod) != 0) {
    const uint32_t i = params->lod_index;
    if (i == 0) return mesh;
    chosen = &mesh->lods[(i <= mesh->lod_count ? i : mesh->lod_count) - 1];
  } else {
    const float d[4] = {centre[0] - ngl_lod_eye_position[0], centre[1] - ngl_lod_eye_position[1],
                        centre[2] - ngl_lod_eye_position[2], 1.0f - ngl_lod_eye_position[3]};
    const float d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2] + d[3] * d[3];
    // Strictly farther than a switch distance: at the distance itself the
    // nearer level stays.
    for (uint32_t i = mesh->lod_count; i-- > 0;) {
      // The search runs from the last level down, so levels must be ordered by rising distance.
      // With switches at 50 and 100 and the mesh at 70, 10000 < 4900 fails and 2500 < 4900 holds,
      // giving lods[0].
      const float s = mesh->lods[i].switch_distance;
      if (s * s < d2) {
        chosen = &mesh->lods[i];
        break;
      }
    }
  }
  // A level without a mesh falls back to the base mesh, so the result is never null for a valid
  // input.
  return chosen != nullptr && chosen->mesh != nullptr ? chosen->mesh : mesh;
}

// The section's sphere centre beside the transform's position (no
// rotation), measured from the camera and corrected for the zoom.
bool small_on_screen(const nglScene* scene, const matrix4x4& transform, const nglMeshSection* section) {
  const float dx = transform.m[3][0] + section->sphere.x - scene->camera_position.x;
  const float dy = transform.m[3][1] + section->sphere.y - scene->camera_position.y;
  const float dz = transform.m[3][2] + section->sphere.z - scene->camera_position.z;
  const float d2 = dx * dx + dy * dy + dz * dz;
  // Half the field of view, converted from degrees to radians, over a fixed angle. At about 37.7
  // degrees zoom is 1; a narrower view lowers it, so distant sections are kept for longer.
  const float zoom = scene->fov * 0.5f * 0.01745329052209854f / 0.3288849890232086f;
  const float s = d2 * (zoom * zoom);
  if (s < ngl_small_section_near) return false;
  return s > section->sphere.w * section->sphere.w * ngl_small_section_far;
}

void clip_transform(matrix4x4& out, const matrix4x4& local_to_world, const matrix4x4& view_projection,
                    bool world_space) {
  // The vertices are already in world space, so local_to_world is left out and only the transposed
  // view-projection is stored.
  if (world_space) {
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) out.m[c][r] = view_projection.m[r][c];
    return;
  }
  // Two columns a register, in double precision: each element is still the
  // sum over k of the products in the order k = 0..3, as a scalar loop
  // would add them, so the result is the same to the bit.
  __m128d vp[4][2];
  for (int k = 0; k < 4; ++k) {
    const __m128 row = _mm_loadu_ps(view_projection.m[k]);
    vp[k][0] = _mm_cvtps_pd(row);
    // movehl brings the upper two floats down, because the conversion to double reads only the
    // lower two.
    vp[k][1] = _mm_cvtps_pd(_mm_movehl_ps(row, row));
  }
  for (int r = 0; r < 4; ++r) {
    __m128d lo = _mm_setzero_pd(), hi = _mm_setzero_pd();
    for (int k = 0; k < 4; ++k) {
      const __m128d l = _mm_set1_pd(static_cast<double>(local_to_world.m[r][k]));
      lo = _mm_add_pd(lo, _mm_mul_pd(l, vp[k][0]));
      hi = _mm_add_pd(hi, _mm_mul_pd(l, vp[k][1]));
    }
    alignas(16) float f[4];
    // Rounding to float happens once, after the whole sum. The aligned store needs the 16-byte
    // alignment of f.
    _mm_store_ps(f, _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi)));
    for (int c = 0; c < 4; ++c) out.m[c][r] = f[c];  // transposed
  }
}

nglMeshInstance* add_instance(nglMesh* mesh, const matrix4x4& local_to_world, const mesh_instance_record* params,
                              uint32_t* const* instance_data, add_kind kind, uint32_t value,
                              nglGeometryShader* geometry, const char* op) {
  nglScene* scene = ngl_scene_for_add(op);
  if (scene == nullptr) return nullptr;
  // Recorded before the mesh is checked, so adds that are rejected or culled below still appear in
  // the recording.
  record_add(scene, mesh, local_to_world, params, instance_data, kind, value, geometry, op);
  if (mesh == nullptr || mesh->section_count == 0 || mesh->sections == nullptr) return nullptr;
  // Comes before the frustum, camera and world-to-target matrix are read further down.
  ngl_scene_refresh(scene);

  const uint32_t flags = params != nullptr ? params->flags : 0;
  float radius = mesh->sphere.w;
  float scale = 1.0f;
  matrix4x4 transform = local_to_world;
  if ((flags & ngl_instance_scaled) != 0) {
    // Scaling the first three rows stretches the mesh along its own axes and leaves the position
    // in row 3 alone.
    for (int axis = 0; axis < 3; ++axis)
      for (int c = 0; c < 4; ++c) transform.m[axis][c] *= params->scale[axis];
    // The largest absolute factor keeps the sphere around the whole mesh: a scale of (1, -3, 2)
    // triples the radius.
    scale = std::fmax(std::fabs(params->scale[0]), std::fmax(std::fabs(params->scale[1]), std::fabs(params->scale[2])));
    radius *= scale;
  }
  float centre[3];
  transform_point(centre, mesh->sphere, transform);
  if ((flags & ngl_instance_no_frustum_test) == 0 && (flags & ngl_instance_always_visible) == 0 &&
      outside_frustum(scene, centre, radius))
    return nullptr;

  // Culling used the base mesh's sphere; from here on, sections, statistics and package come from
  // the chosen level.
  nglMesh* drawn = choose_lod(mesh, flags, params, centre);

  // Held until the function returns, so it covers the shaders' create_node calls too. Being
  // recursive, it can be taken again on this thread.
  recursive_lock_guard guard(&render_list_lock);
  auto* node = static_cast<nglMeshInstance*>(render_list_take<64>(sizeof(nglMeshInstance)));
  if (node == nullptr) return nullptr;
  // Clears draw_kind and sort_override, which are set below only for their own kinds.
  std::memset(static_cast<void*>(node), 0, sizeof *node);
  node->mesh = drawn;
  node->local_to_world = transform;
  clip_transform(node->local_to_clip_t, transform, nglGetSceneWorldToTarget(scene),
                 (flags & ngl_instance_world_space) != 0);
  node->scale = scale;
  if (params == nullptr) {
    // Pointing at a shared block of zeros keeps node->params non-null. The block is const, so
    // nothing may write through this pointer.
    node->params = const_cast<uint32_t*>(reinterpret_cast<const uint32_t*>(&zero_block));
  } else if ((flags & ngl_instance_kept) != 0) {
    // The caller's block is referenced, not copied, and must stay valid and unchanged for as long
    // as the node is used.
    node->params = const_cast<uint32_t*>(reinterpret_cast<const uint32_t*>(params));
  } else {
    // Copied into render list memory, so the caller may reuse its own block as soon as the call
    // returns.
    void* copy = render_list_alloc(sizeof(mesh_instance_record), 16);
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, params, sizeof(mesh_instance_record));
    node->params = static_cast<uint32_t*>(copy);
  }
  // Only the pointer is stored, so the caller's instance data must outlive the node's use.
  node->instance_data = instance_data != nullptr && *instance_data != nullptr
                            ? *instance_data
                            : const_cast<uint32_t*>(ngl_empty_instance_data);
  if (kind == add_kind::plain) node->draw_kind = value;
  if (kind == add_kind::sorted) node->sort_override = value;

  for (uint32_t i = 0; kind != add_kind::node_only && i < drawn->section_count; ++i) {
    nglMeshSection* section = drawn->sections != nullptr ? drawn->sections[i].section : nullptr;
    if (section == nullptr) continue;
    nglMaterial* material = section->material;
    // A geometry shader replaces the material's shader for every section, and neither the material
    // checks nor the size test apply.
    if (geometry != nullptr) {
      geometry->create_node(node, section, 0);
      continue;
    }
    if (material == nullptr || material->shader == nullptr || material->shader->disabled != 0) continue;
    if ((flags & ngl_instance_small_sections) != 0 && small_on_screen(scene, transform, section)) continue;
    material->shader->create_node(node, section, material);
  }

  // Counts the whole level, even when sections were skipped or only the node was wanted.
  ngl_add_polygons(drawn->stat_count);
  drawn->last_frame = static_cast<int32_t>(ngl_present_counter());
  if (drawn->pack != nullptr) nglStampPackage(drawn->pack);
  return node;
}

}  // namespace

nglMeshInstance* nglListAddMesh(nglMesh* mesh, const matrix4x4& local_to_world, const mesh_instance_record* params,
                                uint32_t* const* instance_data, uint32_t draw_kind) {
  return add_instance(mesh, local_to_world, params, instance_data, add_kind::plain, draw_kind, nullptr,
                      "nglListAddMesh");
}

nglMeshInstance* nglListAddMeshSorted(nglMesh* mesh, const matrix4x4& local_to_world,
                                      const mesh_instance_record* params, uint32_t* const* instance_data,
                                      uint32_t sort_override) {
  return add_instance(mesh, local_to_world, params, instance_data, add_kind::sorted, sort_override, nullptr,
                      "nglListAddMeshSorted");
}

// The caller gets a filled node with no section nodes attached; culling and level choice still
// apply.
nglMeshInstance* nglCreateMeshInstanceNode(nglMesh* mesh, const matrix4x4& local_to_world,
                                           const mesh_instance_record* params, uint32_t* const* instance_data) {
  return add_instance(mesh, local_to_world, params, instance_data, add_kind::node_only, 0, nullptr,
                      "nglCreateMeshInstanceNode");
}

// With a null shader the sections are drawn through their own materials, as in nglListAddMesh.
nglMeshInstance* nglListAddMeshGeometry(nglMesh* mesh, const matrix4x4& local_to_world,
                                        const mesh_instance_record* params, uint32_t* const* instance_data,
                                        nglGeometryShader* shader) {
  return add_instance(mesh, local_to_world, params, instance_data, add_kind::geometry, 0, shader,
                      "nglListAddMeshGeometry");
}

// Undoes the row scaling done by add_instance and returns out, so the call can be nested. Without
// the scaled flag the transform is returned as stored.
matrix4x4& mesh_instance_unscaled_matrix(const nglMeshInstance* instance, matrix4x4& out) {
  out = instance->local_to_world;
  const auto* params = reinterpret_cast<const mesh_instance_record*>(instance->params);
  if (params == nullptr || (params->flags & ngl_instance_scaled) == 0) return out;
  for (int r = 0; r < 3; ++r) {
    // A scale of 4 gives a factor of 0.25. Each component must be nonzero, or the row turns into
    // infinities and NaNs.
    const float inverse = static_cast<float>(1.0 / static_cast<double>(params->scale[r]));
    for (int c = 0; c < 4; ++c) out.m[r][c] *= inverse;
  }
  return out;
}

// The unscaled matrix goes into a local, so the inverse reads from one object and writes to
// another.
matrix4x4& mesh_instance_unscaled_inverse(const nglMeshInstance* instance, matrix4x4& out) {
  matrix4x4 unscaled;
  return matrix4x4_fast_inverse(out, mesh_instance_unscaled_matrix(instance, unscaled));
}
