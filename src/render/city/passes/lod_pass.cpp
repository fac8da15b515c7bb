/*
 * Turns the entries of the city LOD resource into per-section records, then draws those records
 * into the current scene. Collection fills a shadow list and a main list, one record per mesh
 * section, with an entry's sections next to each other. Both draws walk their list through a
 * common helper that relies on this adjacency to share one mesh instance per entry. The draws hold
 * the render data lock while they read the global frame data; material name hashes decide which
 * sections the zoom map and the building draws accept.
 */
#include "render/city/passes/lod_pass.h"

#include <cstring>

#include "core/strings/string_hash.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/ngl/meshes/ngl_material.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/dictionaries/ngl_resources.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/shaders/ngl_shader.h"
#include "render/render_game_services.h"
#include "render/city/render_data/frame_render_data.h"
#include "render/city/render_data/render_data.h"
#include "render/city/view/world_view.h"
#include "physics/collision/static_world/region_lists.h"
#include "render/world_data/city_data.h"
#include "resources/resource_key.h"
#include "resources/packs/resource_context.h"

namespace {

constexpr uint32_t lod_list_resource_type = 39;
// Starts true so the first collect that finds the list computes the name flags.
bool refresh_pending = true;

struct building_materials {
  uint32_t shared, roof, shell;
};
const building_materials& materials() {
  static const building_materials m{compute_string_hash("buildinglod_shared"),
                                    compute_string_hash("buildinglod_roof_shared"), compute_string_hash("shell_lod")};
  return m;
}


}  // namespace

bool is_listed_lod_block(const char* name) {
  if (name == nullptr) return false;
  // Most names start with a letter no listed block has: one test turns
  // them away.
  switch (name[0]) {
    // These letters must cover the first letter of every name in the table below; a block added
    // under a new letter needs a case here too, or it is never compared. An empty name falls to
    // the default.
    case 'a': case 'c': case 'f': case 'l': case 'm': case 'q': break;
    default: return false;
  }
  static const char* const blocks[] = {"a07", "c12", "f18", "f19", "f20", "f21",
                                       "l22", "l23", "m09", "m10", "q16", "q17"};
  // The large bound makes this a whole-string comparison: the terminators are compared too, so
  // "a07x" does not match "a07", nor does "a0".
  for (const char* block : blocks)
    if (std::strncmp(name, block, 65535) == 0) return true;
  return false;
}

void lod_entry_refresh_flags(CityLODs& list) {
  if (list.records.data == nullptr) return;
  for (uint32_t i = 0; i < list.records.count; ++i)
    if (city_lod_record* e = list.records.data[i]) e->name_flag = is_listed_lod_block(e->name.c_str()) ? 1 : 0;
}

namespace {

bool zoom_map_mode() { return render_game().zoom_map_open(); }


// Row 3 of the matrix holds the translation; the rest stays identity, so the mesh is placed
// without rotation or scale.
nglMeshInstance* instance_at(nglMesh* mesh, float x, float y, float z, uint32_t* const* record) {
  matrix4x4 at;
  at.set_identity();
  at.m[3][0] = x, at.m[3][1] = y, at.m[3][2] = z;
  return nglCreateMeshInstanceNode(mesh, at, nullptr, record);
}

// Calls draw(record, node) for each record of a LOD list with a live node:
// a new entry index starts a new instance at the record's position, which
// the entry's further sections share.
template <class Record, class Draw>
void for_each_entry_instance(const mash_vector<Record>& list, Draw draw) {
  // No real entry is expected to carry this index, so the first record starts an instance. Indices
  // 7, 7, 9 give two instances, whereas 7, 9, 7 would give three, because only the previous index
  // is remembered. If creation returns null, the remaining sections of that entry are skipped
  // without another try.
  uint32_t previous = ~0u;
  nglMeshInstance* node = nullptr;
  for (uint32_t i = 0; i < list.count; ++i) {
    const Record& e = list.data[i];
    if (e.entry_index != previous) {
      previous = e.entry_index;
      node = instance_at(static_cast<nglMesh*>(e.mesh), e.x, e.y, e.z, nullptr);
    }
    if (node != nullptr) draw(e, node);
  }
}

void create_section_node(nglMeshInstance* node, nglMeshSection* section) {
  if (section == nullptr || section->material == nullptr || section->material->shader == nullptr) return;
  section->material->shader->create_node(node, section, section->material);
}

}  // namespace

bool is_building_lod_material(uint32_t hash, bool with_shell) {
  const building_materials& m = materials();
  // A zero hash is turned away before any comparison, so a material without a name hash cannot
  // count as a building material.
  return hash != 0 && (hash == m.shared || hash == m.roof || (with_shell && hash == m.shell));
}

void scene_environment_put(nglScene* scene) {
  ngl_scene_params* params = scene != nullptr ? nglGetSceneData(scene) : nullptr;
  // The index must fit both the scene's own slot count and the 64-bit presence mask; shifting by
  // 64 or more would be undefined.
  if (params == nullptr || environment_scene_param >= scene->param_slots || environment_scene_param >= 64) return;
  params->values[environment_scene_param] = render_data_environment;
  params->present |= uint64_t{1} << environment_scene_param;
}

nglMesh* city_lod_mesh(const city_lod_record& e) { return static_cast<nglMesh*>(e.mesh.target); }

void lod_list_refresh_request() { refresh_pending = true; }

void lod_list_collect(frame_render_data& data) {
  ngl_record_call("lod_list_collect");
  static const resource_key key(compute_string_hash("LODlist"), lod_list_resource_type);
  auto* list = static_cast<CityLODs*>(resource_find(key, nullptr, nullptr));
  if (list == nullptr) return;
  if (refresh_pending) {
    lod_entry_refresh_flags(*list);
    // Cleared only once the list has been found, so a request made while the resource is absent
    // stays pending.
    refresh_pending = false;
  }
  lod_entries_collect(*list, data, zoom_map_mode() || g_world_view.skip_region_meshes);
}

void lod_entries_collect(const CityLODs& list, frame_render_data& data, bool all_entries) {
  if (list.records.data == nullptr) return;
  // The index i goes into the records as entry_index. Skipped entries leave gaps, but each entry
  // keeps a distinct number, which is how the draws tell where one ends and the next begins.
  for (uint32_t i = 0; i < list.records.count; ++i) {
    const city_lod_record* e = list.records.data[i];
    nglMesh* mesh = e != nullptr ? city_lod_mesh(*e) : nullptr;
    if (mesh == nullptr || mesh->sections == nullptr) continue;
    const vector3d p(e->position[0], e->position[1], e->position[2]);
    const bool shadow = e->casts_shadow != 0;
    if (shadow)
      for (uint32_t s = 0; s < mesh->section_count; ++s)
        data.shadow_lod_records.push_back(shadow_lod_record{i, mesh, mesh->sections[s].section, 0, p.x, p.y, p.z, 0});
    // A two-section caster therefore adds two shadow records and nothing else, or two to each list
    // when all_entries is set.
    if (shadow && !all_entries) continue;
    // The draw kind word is left 0: nothing picks a pass for city LODs.
    for (uint32_t s = 0; s < mesh->section_count; ++s)
      data.lod_records.push_back(lod_record{i, 0, mesh, mesh->sections[s].section, p.x, p.y, p.z, 0});
  }
}

void lod_list_render() {
  ngl_record_call("lod_list_render");
  if (g_frame_render_data == nullptr) return;
  recursive_lock_guard guard(&render_data_lock);
  nglScene* scene = nglGetCurrentScene();
  scene_environment_put(scene);
  const bool zoom = zoom_map_mode();
  // Looked up on the first zoom map draw and kept; a null result is looked up again on the next
  // one.
  static nglFXEffect* foam_core = nullptr;
  if (zoom && foam_core == nullptr) foam_core = nglGetFX(compute_string_hash("buildinglod_FoamCore"));

  for_each_entry_instance(g_frame_render_data->lod_records, [&](const lod_record& e, nglMeshInstance* node) {
    node->draw_kind = e.draw_kind;
    auto* section = static_cast<nglMeshSection*>(e.section);
    if (!zoom) {
      create_section_node(node, section);
      return;
    }
    // Set from inside the walk, so an empty list leaves the clear colour as it was, while a record
    // whose material is refused below still sets it.
    nglSetClearColor(0.0125f, 0.0245f, 0.0405f, 1.0f);
    mesh_instance_params* record = frame_ptr_list_alloc();
    if (record == nullptr) return;
    if (section == nullptr || section->material == nullptr ||
        !is_building_lod_material(section->material->name.hash.value, true))
      return;
    mesh_params_set_ptr(record, mesh_param.tint, frame_float4_alloc(0.25f, 0.49f, 0.81f, 1.0f));
    mesh_params_set_ptr(record, mesh_param.fx, foam_core);
    // Sections of one entry share the node, so each accepted section replaces this pointer with a
    // new record holding the same kind of parameters. It has to be set before the shader creates
    // its node.
    node->instance_data = reinterpret_cast<uint32_t*>(record);
    create_section_node(node, section);
  });
}

void lod_building_render(bool z_only) {
  ngl_record_callf("lod_building_render", "%d", z_only ? 1 : 0);
  if (g_frame_render_data == nullptr) return;
  recursive_lock_guard guard(&render_data_lock);
  scene_environment_put(nglGetCurrentScene());
  for_each_entry_instance(g_frame_render_data->shadow_lod_records,
                          [&](const shadow_lod_record& e, nglMeshInstance* node) {
                            auto* section = static_cast<nglMeshSection*>(e.section);
                            // The material's name is read next, ahead of the null checks in
                            // create_section_node, so the links are tested here as well.
                            if (section == nullptr || section->material == nullptr) return;
                            // The Z pre-pass lays depth for the building shells' two
                            // materials; the shadow maps take the shells' own LOD
                            // material too.
                            if (!is_building_lod_material(section->material->name.hash.value, !z_only)) return;
                            create_section_node(node, section);
                          });
}
