// Meshes of merged packages ("MESH", version 2): the mesh record is the
// entry's data in the package's "IMG" section (or, for meshes kept in a
// "VRML" record, in that section), its pointers fixed up in place. Before
// anything is written the whole record is checked against the package: a
// mesh that fails is reported and not loaded, and its unload does nothing.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <unordered_map>
#include <vector>

#include "core/debug/debug.h"
#include "d3d9/d3d9.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/meshes/ngl_material.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/dictionaries/ngl_resource_dictionaries.h"
#include "render/ngl/dictionaries/ngl_resources.h"
#include "resources/apk/apk_format.h"
#include "resources/apk/apk_lookup.h"

namespace {

constexpr uint32_t max_elements = 64;
constexpr uint8_t element_list_end = 0xFF;  // the stream of D3DDECL_END

// The meshes this handler has loaded and not unloaded. The unload releases
// only these: the record's own words are data and prove nothing (a record
// that two entries share, or one that failed its check, is not ours).
std::unordered_map<const nglMesh*, std::vector<uintptr_t>>& loaded_meshes() {
  static std::unordered_map<const nglMesh*, std::vector<uintptr_t>> meshes;  // the starts of its ranges
  return meshes;
}

nglSkipList& mesh_registry() { return ngl_resource_dictionaries[ngl_registry_meshes]; }
nglSkipList& material_registry() { return ngl_resource_dictionaries[ngl_registry_materials]; }

// While the game's resource hook is installed the game answers every
// lookup, and the renderer keeps no registry of its own.
bool registry_in_use() { return ngl_resource_registries_in_use(); }

// The entry's name (the package code has checked it), else its hash.
const char* name_of(const apk_entry* entry, char (&buffer)[16]) {
  if (entry->name != nullptr) return entry->name;
  std::snprintf(buffer, sizeof buffer, "0x%08X", entry->hash);
  return buffer;
}

// Whether the registry holds this very object (a walk of its lowest level).
bool registered(const nglSkipList& registry, const void* object) {
  if (registry.header == nullptr) return false;
  for (void** node = skip_list_detail::next_at(registry.header, 0); node != nullptr;
       node = skip_list_detail::next_at(node, 0))
    if (node[0] == object) return true;
  return false;
}

// What a mesh may point at: the data of its own entry, which holds all its
// records (levels of detail, other entries' meshes, are checked apart).
class package_bounds {
 public:
  package_bounds(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}
  bool holds(const void* p, uint64_t bytes) const {
    const auto at = reinterpret_cast<uintptr_t>(p);
    const auto base = reinterpret_cast<uintptr_t>(data_);
    return at >= base && at - base <= size_ && bytes <= size_ - (at - base);
  }
  bool aligned_holds(const void* p, uint64_t bytes) const {
    return reinterpret_cast<uintptr_t>(p) % 4 == 0 && holds(p, bytes);
  }
  // A text whose terminating zero lies in the same section's data.
  bool holds_text(const char* text) const {
    for (uint64_t n = 0;; ++n) {
      if (!holds(text, n + 1)) return false;
      if (text[n] == '\0') return true;
    }
  }

 private:
  const uint8_t* data_;
  uint32_t size_;
};

// Whether a pointer lies in the data of one of the package's sections.
bool in_package(apk_directory* dir, const void* p, uint64_t bytes) {
  for (uint32_t j = 0; j < dir->section_count; ++j)
    if (package_bounds(dir->sections[j].data, dir->sections[j].size).holds(p, bytes)) return true;
  return false;
}

// The reason a section cannot be loaded, or null.
const char* check_section(const nglMeshSection* s, const nglMesh* mesh, const package_bounds& in) {
  // Materials are references resolved by the renderer's lookup: a loaded,
  // bound one (or, while the game answers lookups, whatever it gave).
  if (s->material != nullptr && registry_in_use() && !registered(material_registry(), s->material))
    return "a material that is not loaded";
  if (s->index_count != 0 && s->index_size != 2 && s->index_size != 4) return "an index size other than 2 or 4";
  const nglVertexFormat* format = s->vertex_format;
  if (!in.aligned_holds(format, sizeof(nglVertexFormat))) return "a vertex format outside the package";
  const auto* element = reinterpret_cast<const D3DVERTEXELEMENT9*>(format->elements);
  uint32_t n = 0;
  for (; n < max_elements; ++n) {
    if (reinterpret_cast<uintptr_t>(element) % 2 != 0 || !in.holds(element + n, sizeof(D3DVERTEXELEMENT9)))
      return "a vertex element list outside the package";
    if (element[n].Stream == element_list_end) break;
  }
  if (n == max_elements) return "a vertex element list not ended within 64 elements";
  if (s->vertex_count != 0) {
    if (format->stride == 0) return "vertices of stride 0";
    if (!in.holds(s->vertex_data, static_cast<uint64_t>(s->vertex_count) * format->stride))
      return "vertices outside the package";
  }
  if (s->index_count != 0 && !in.holds(s->index_data, static_cast<uint64_t>(s->index_count) * s->index_size))
    return "indices outside the package";
  if (s->bone_count != 0) {
    if (reinterpret_cast<uintptr_t>(s->bones) % 2 != 0 || !in.holds(s->bones, static_cast<uint64_t>(s->bone_count) * 2))
      return "a bone list outside the package";
    const uint32_t skin_bones = mesh->skin != nullptr ? mesh->skin->bone_count : 0;
    for (uint32_t b = 0; b < s->bone_count; ++b)
      if (s->bones[b] >= skin_bones) return "a bone outside the skin";
  }
  return nullptr;
}

// The records the load and the set-up write into (the mesh, its slots, its
// sections and their format records) must not overlap one another, nor
// those of a mesh loaded already: a device buffer written into one would
// show through as another's word. Sections of one mesh may share a format.
struct written_range {
  uintptr_t start, end;
};

// This mesh's ranges, sorted, a shared format once; false when two overlap.
bool written_ranges(const nglMesh* mesh, const std::vector<const nglMeshSection*>& sections,
                    std::vector<written_range>* out) {
  std::vector<std::pair<written_range, bool>> ranges;  // {range, is a format}
  auto add = [&](const void* p, uint64_t bytes, bool format) {
    const auto at = reinterpret_cast<uintptr_t>(p);
    ranges.push_back({{at, static_cast<uintptr_t>(at + bytes)}, format});
  };
  add(mesh, sizeof(nglMesh), false);
  if (mesh->section_count != 0) add(mesh->sections, uint64_t{mesh->section_count} * sizeof(nglMeshSectionSlot), false);
  for (const nglMeshSection* s : sections) {
    add(s, sizeof(nglMeshSection), false);
    add(s->vertex_format, sizeof(nglVertexFormat), true);
  }
  std::sort(ranges.begin(), ranges.end(),
            [](const auto& a, const auto& b) { return a.first.start < b.first.start; });
  out->clear();
  for (size_t i = 0; i < ranges.size(); ++i) {
    const auto& [r, format] = ranges[i];
    if (i > 0 && format && ranges[i - 1].second && ranges[i - 1].first.start == r.start) continue;
    if (!out->empty() && r.start < out->back().end) return false;
    out->push_back(r);
  }
  return true;
}

// Every range written by a loaded mesh: start -> end.
std::map<uintptr_t, uintptr_t>& loaded_ranges() {
  static std::map<uintptr_t, uintptr_t> ranges;
  return ranges;
}

bool overlaps_loaded(const std::vector<written_range>& ranges) {
  const std::map<uintptr_t, uintptr_t>& loaded = loaded_ranges();
  for (const written_range& r : ranges) {
    auto next = loaded.lower_bound(r.start);
    if (next != loaded.end() && next->first < r.end) return true;
    if (next != loaded.begin() && std::prev(next)->second > r.start) return true;
  }
  return false;
}

// The reason the mesh cannot be loaded, or null.
const char* check_mesh(apk_directory* dir, const nglMesh* mesh, const package_bounds& in,
                       std::vector<written_range>* written) {
  if (!in.aligned_holds(mesh, sizeof(nglMesh))) return "a record outside the package";
  if (mesh->name.text != nullptr && !in.holds_text(mesh->name.text)) return "a name outside the package";
  if (mesh->section_count != 0 &&
      !in.aligned_holds(mesh->sections, static_cast<uint64_t>(mesh->section_count) * sizeof(nglMeshSectionSlot)))
    return "section slots outside the package";
  if (mesh->skin != nullptr) {
    if (!in.aligned_holds(mesh->skin, sizeof(nglMeshSkin))) return "a skin outside the package";
    const uint64_t rest = static_cast<uint64_t>(mesh->skin->bone_count) * ngl_skin_rest_floats * sizeof(float);
    if (mesh->skin->bone_count != 0 && !in.aligned_holds(mesh->skin->rest, rest)) return "bone rest data outside the package";
  }
  if (mesh->lod_count != 0 &&
      !in.aligned_holds(mesh->lods, static_cast<uint64_t>(mesh->lod_count) * sizeof(nglMeshLod)))
    return "levels of detail outside the package";
  // A level is another mesh of this package (a record checked by its own
  // load) or one loaded already.
  for (uint32_t i = 0; i < mesh->lod_count; ++i) {
    const nglMesh* level = mesh->lods[i].mesh;
    if (level != nullptr && !(reinterpret_cast<uintptr_t>(level) % 4 == 0 && in_package(dir, level, sizeof(nglMesh))) &&
        registry_in_use() &&
        !registered(mesh_registry(), level))
      return "a level of detail that is not a mesh";
  }
  std::vector<const nglMeshSection*> seen;
  for (uint32_t i = 0; i < mesh->section_count; ++i) {
    const nglMeshSection* s = mesh->sections[i].section;
    if (s == nullptr) continue;
    if (!in.aligned_holds(s, sizeof(nglMeshSection))) return "a section outside the package";
    if (const char* reason = check_section(s, mesh, in)) return reason;
    seen.push_back(s);
  }
  // A section set up twice would copy its own device buffer as vertices.
  std::sort(seen.begin(), seen.end());
  if (std::adjacent_find(seen.begin(), seen.end()) != seen.end()) return "a section in two slots";
  if (!written_ranges(mesh, seen, written)) return "records that overlap";
  if (overlaps_loaded(*written)) return "records that overlap a loaded mesh's";
  return nullptr;
}

template <class Buffer>
void release(Buffer*& buffer) {
  if (buffer != nullptr) buffer->Release();
  buffer = nullptr;
}

// The object of the entry, and the section it lies in.
nglMesh* entry_mesh(apk_directory* dir, apk_entry* entry, uint8_t** sections, uint32_t* size, bool* in_vrml) {
  const int32_t img = apk_find_section_index(dir, apk_tag("IMG"));
  const int32_t vrml = apk_find_section_index(dir, apk_tag("VRML"));
  int32_t from = img >= 0 && sections[img] != nullptr ? img : vrml >= 0 && sections[vrml] != nullptr ? vrml : -1;
  if (from < 0) return nullptr;
  uint8_t* data = sections[from];
  *size = apk_entry_size(entry, dir, static_cast<uint32_t>(from));
  *in_vrml = false;
  if (vrml >= 0) {
    const apk_section& v = dir->sections[vrml];
    *in_vrml = v.data != nullptr && data >= v.data && data < v.data + v.size;
  }
  if (reinterpret_cast<uintptr_t>(data) % 4 != 0 || *size < sizeof(nglMesh)) return nullptr;
  return reinterpret_cast<nglMesh*>(data);
}

void mesh_load(apk_directory* dir, apk_entry* entry, uint8_t** sections, void*) {
  uint32_t size = 0;
  bool in_vrml = false;
  nglMesh* mesh = entry_mesh(dir, entry, sections, &size, &in_vrml);
  if (mesh == nullptr) {
    char printed[16];
    debug_printf("NGL: mesh %s: no mesh record of %u bytes; not loaded.\n", name_of(entry, printed),
                 static_cast<unsigned>(sizeof(nglMesh)));
    return;
  }
  char printed[16];
  if (loaded_meshes().count(mesh) != 0) {
    debug_printf("NGL: mesh %s: its record is loaded already; not loaded again.\n", name_of(entry, printed));
    return;
  }
  std::vector<written_range> written;
  const package_bounds bounds(reinterpret_cast<const uint8_t*>(mesh), size);
  if (const char* reason = check_mesh(dir, mesh, bounds, &written)) {
    debug_printf("NGL: mesh %s: %s; not loaded.\n", name_of(entry, printed), reason);
    return;
  }
  std::vector<uintptr_t>& starts = loaded_meshes()[mesh];
  for (const written_range& r : written) {
    loaded_ranges()[r.start] = r.end;
    starts.push_back(r.start);
  }
  // The renderer's own bits are never taken from the data: a record that
  // claimed its buffers were on the device would be drawn from raw bytes.
  mesh->flags &= ~(ngl_mesh_on_device | ngl_mesh_run_time);
  mesh->pack = dir;
  mesh->last_frame = -1;
  // The declaration words are the renderer's: whatever the data holds there
  // is no declaration of ours, and would be released at the unload.
  for (uint32_t i = 0; i < mesh->section_count; ++i)
    if (nglMeshSection* s = mesh->sections[i].section) s->vertex_format->declaration = nullptr;
  ngl_mesh_setup(mesh);
  if (in_vrml)
    for (uint32_t i = 0; i < mesh->section_count; ++i) mesh->sections[i].slot_flags &= ~ngl_slot_owns_buffers;
  if (registry_in_use()) mesh_registry().insert<ngl_resource_name_key>(mesh);
}

void mesh_unload(apk_directory* dir, apk_entry* entry, uint8_t** sections, void*) {
  uint32_t size = 0;
  bool in_vrml = false;
  nglMesh* mesh = entry_mesh(dir, entry, sections, &size, &in_vrml);
  auto found = mesh != nullptr ? loaded_meshes().find(mesh) : loaded_meshes().end();
  if (found == loaded_meshes().end()) return;
  for (uintptr_t start : found->second) loaded_ranges().erase(start);
  loaded_meshes().erase(found);
  if (registry_in_use()) mesh_registry().remove<ngl_resource_name_key>(mesh);
  if (!nglMeshUnusedSincePreviousFrame(mesh) && nglDevice != nullptr) nglUnbindDeviceState();
  ngl_mesh_release(mesh);
}

}  // namespace

void ngl_section_device_setup(nglMeshSection* section) {
  if (nglDevice == nullptr || section == nullptr) return;
  nglVertexFormat* format = section->vertex_format;
  if (section->index_count != 0) {
    const bool wide = section->index_size == 4;
    IDirect3DIndexBuffer9* indices = nullptr;
    nglDevice->CreateIndexBuffer(section->index_count * (wide ? 4 : 2), 0, wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16,
                                 D3DPOOL_MANAGED, &indices, nullptr);
    void* at = nullptr;
    if (indices != nullptr && indices->Lock(0, 0, &at, 0) == D3D_OK) {
      std::memcpy(at, section->index_data, static_cast<size_t>(section->index_count) * section->index_size);
      indices->Unlock();
    }
    section->index_buffer = indices;
  } else {
    section->index_buffer = nullptr;
  }
  const uint32_t stride = format != nullptr ? format->stride : 0;
  if (section->vertex_count != 0 && stride != 0) {
    IDirect3DVertexBuffer9* vertices = nullptr;
    nglDevice->CreateVertexBuffer(section->vertex_count * stride, 0, 0, D3DPOOL_MANAGED, &vertices, nullptr);
    void* at = nullptr;
    if (vertices != nullptr && vertices->Lock(0, 0, &at, 0) == D3D_OK) {
      std::memcpy(at, section->vertex_data, static_cast<size_t>(section->vertex_count) * stride);
      vertices->Unlock();
    }
    section->vertex_buffer = vertices;
  } else {
    section->vertex_buffer = nullptr;
  }
  // Sections of a mesh may share one format record: one declaration.
  if (format != nullptr && format->declaration == nullptr && format->elements != nullptr)
    nglDevice->CreateVertexDeclaration(format->elements, &format->declaration);
}

void ngl_mesh_setup(nglMesh* mesh) {
  if ((mesh->flags & ngl_mesh_on_device) != 0) return;
  mesh->flags |= ngl_mesh_on_device;
  for (uint32_t i = 0; i < mesh->section_count; ++i) {
    nglMeshSectionSlot& slot = mesh->sections[i];
    slot.slot_flags = ngl_slot_owns_buffers;
    if (slot.section != nullptr) ngl_section_setup(slot.section, mesh);
  }
}

void ngl_mesh_release(nglMesh* mesh) {
  if ((mesh->flags & ngl_mesh_on_device) == 0) return;
  for (uint32_t i = 0; i < mesh->section_count; ++i) {
    nglMeshSectionSlot& slot = mesh->sections[i];
    if ((slot.slot_flags & ngl_slot_owns_buffers) == 0 || slot.section == nullptr) continue;
    release(slot.section->vertex_buffer);
    release(slot.section->index_buffer);
    if (nglVertexFormat* format = slot.section->vertex_format) release(format->declaration);
  }
  mesh->flags &= ~ngl_mesh_on_device;
}

void ngl_register_mesh_resource_type() { ngl_register_resource_type("MESH", 2, mesh_load, mesh_unload); }
