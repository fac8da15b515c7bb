#include "world/weapons/weapon_meshes.h"

#include "core/base/stub_log.h"
#include "entity/interface_tables/generic_interface.h"
#include "entity/model/entity.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/frame/ngl_scene.h"

namespace {

constexpr uint32_t mesh_tag = 'M' | ('E' << 8) | ('S' << 16) | ('H' << 24);

// TODO(render): the renderer's check that a section's buffers and material
// are resident: what it reads is not known, so every section passes.
bool section_ready(const nglMeshSection* section) {
  stub_call("ngl_mesh_section_ready");
  return true;
}

}  // namespace

bool weapon_meshes_ready(const generic_interface* holder, const uint32_t* mesh_names, uint32_t count) {
  entity_base* owner = holder != nullptr ? holder->get_owner() : nullptr;
  if (owner == nullptr || !owner->is_entity()) return false;
  nglMesh* object = static_cast<entity*>(owner)->get_mesh_alt();
  if (object == nullptr) return false;
  for (uint32_t i = 0; i < count; ++i) {
    // TODO(render): look the mesh up in the mesh object's own package; the
    // renderer's lookup searches the game's resources.
    auto* mesh = static_cast<nglMesh*>(nglGetResource(mesh_names[i], mesh_tag));
    if (mesh == nullptr) return false;
    for (uint32_t s = 0; s < mesh->section_count; ++s)
      if (mesh->sections[s].section != nullptr && !section_ready(mesh->sections[s].section)) return false;
  }
  return true;
}
