/*
 * Turns the static meshes of the visible regions into draw nodes, in two steps joined by the
 * region_meshes list. Collecting walks region, mesh and section in that order, drops meshes out of
 * reach or outside the culling scene, and pushes one record per section. Rendering walks the
 * records and opens a new instance node when the mesh index or the region changes, so the records
 * of one mesh must stay next to each other.
 */
#include "render/city/passes/region_mesh_pass.h"

#include <cmath>

#include "render/entity_draw/mesh_instance_params.h"
#include "render/entity_draw/props/seed_temper.h"
#include "render/ngl/meshes/ngl_material.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/shaders/ngl_shader.h"
#include "render/city/render_data/frame_render_data.h"
#include "render/city/passes/world_scene.h"
#include "render/city/render_data/render_data.h"
#include "physics/collision/static_world/region_lists.h"
#include "render/city/view/world_view.h"

bool scene_culls_sphere(nglScene* scene, float x, float y, float z, float radius) {
  // Inside is n.c - w >= 0, and the radius is added so that a sphere across a plane is kept.
  // Against a plane at distance 100, a centre at 104 with radius 5 gives 1 and stays; a centre at
  // 150 gives -45 and is culled.
  for (const vector4& p : scene->frustum)
    if (p.x * x + p.y * y + p.z * z - p.w + radius < 0.0f) return true;
  return false;
}

uint32_t region_mesh_seed(const nglMesh* mesh) {
  return temper_seed(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(mesh)));
}

void region_mesh_collect(frame_render_data& data) {
  ngl_record_call("region_mesh_collect");
  const region_record_services& regions = region_records();
  const float eye_x = g_world_view.camera.m[3][0], eye_z = g_world_view.camera.m[3][2];
  // Last frame's world scene: its planes are brought up to date once, when
  // the first mesh is tested.
  nglScene* culling = g_world_view.culling_scene;
  bool culling_ready = false;
  for (uint32_t v = 0; v < data.visible_regions.count; ++v) {
    region* r = data.visible_regions.data[v].reg;
    if (r == nullptr || !regions.is_loaded(r)) continue;
    const uint32_t meshes = regions.mesh_count(r);
    // The index also counts null entries, so the recorded value is the mesh's place in the
    // region's own list; the render step passes it on to light_set_of_point.
    for (uint32_t i = 0; i < meshes; ++i) {
      auto* mesh = static_cast<nglMesh*>(regions.mesh(r, i));
      if (mesh == nullptr) continue;
      const ngl_float4& s = mesh->sphere;
      const float dx = s.x - eye_x, dz = s.z - eye_z;
      // This cheap test runs before the frustum test, so the culling scene's matrices are not
      // touched when no mesh is in reach.
      if (std::sqrt(dx * dx + dz * dz) - s.w > region_mesh_reach) continue;
      if (culling != nullptr) {
        if (!culling_ready) nglSceneUpdateMatricesIfDirty(culling);
        culling_ready = true;
        if (scene_culls_sphere(culling, s.x, s.y, s.z, s.w)) continue;
      }
      for (uint32_t k = 0; k < mesh->section_count && mesh->sections != nullptr; ++k)
        data.region_meshes.push_back(region_mesh_record{i, mesh, mesh->sections[k].section, r});
    }
  }
}

void region_mesh_render() {
  ngl_record_call("region_mesh_render");
  if (g_frame_render_data == nullptr) return;
  const region_record_services& regions = region_records();
  const mash_vector<region_mesh_record>& list = g_frame_render_data->region_meshes;
  recursive_lock_guard guard(&render_data_lock);
  // No record matches these start values, because null regions are skipped, so the first drawable
  // record opens a node.
  uint32_t previous_index = ~0u;
  const region* previous_region = nullptr;
  nglMeshInstance* node = nullptr;
  for (uint32_t i = 0; i < list.count; ++i) {
    const region_mesh_record& e = list.data[i];
    if (e.reg == nullptr || !regions.is_loaded(e.reg)) continue;
    auto* mesh = static_cast<nglMesh*>(e.mesh);
    if (e.mesh_index != previous_index || e.reg != previous_region) {
      previous_index = e.mesh_index;
      previous_region = e.reg;
      // Cleared before anything below can fail. If the allocation or the node creation fails, the
      // mesh's remaining sections find null and are skipped, instead of being attached to the
      // previous mesh's node.
      node = nullptr;
      mesh->region_drawn = 1;
      mesh_instance_params* record = frame_ptr_list_alloc();
      if (record == nullptr) continue;
      mesh_params_set(record, mesh_param.seed, region_mesh_seed(mesh));
      const uint32_t lighting = regions.lighting_word(e.reg);
      if (lighting != 0) mesh_params_set(record, mesh_param.lights, lighting);
      const vector3d centre(mesh->sphere.x, mesh->sphere.y, mesh->sphere.z);
      if (const void* set = light_set_of_point(e.reg, e.mesh_index, centre)) mesh_params_set_ptr(record, mesh_param.region, set);
      // The vertices are already in world space, so the instance adds no transform.
      matrix4x4 identity;
      identity.set_identity();
      node = nglCreateMeshInstanceNode(mesh, identity, nullptr, instance_holder(record));
      if (node == nullptr) continue;
      node->sort_override = 1;
    }
    if (node == nullptr) continue;
    auto* section = static_cast<nglMeshSection*>(e.section);
    if (section == nullptr || section->material == nullptr || section->material->shader == nullptr) continue;
    section->material->shader->create_node(node, section, section->material);
  }
}
