/*
 * Looks up renderer objects by name hash and type tag, and turns package entries into live objects
 * used in place, without copying them. A lookup goes to the game's hook if one is installed,
 * otherwise to the registry for the tag. A material load runs in a fixed order: find the entry's
 * record and check its bounds, claim its bytes, then bind it; the unload gives the claim back
 * before it unbinds. The claims sit in one map shared by all callers, and unregistering the types
 * empties it.
 */
#include "render/ngl/dictionaries/ngl_resources.h"

#include "render/ngl/shaders/ngl_fx.h"

#include <map>

#include "core/debug/debug.h"
#include "render/ngl/ngl.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/shaders/ngl_fx.h"
#include "render/ngl/meshes/ngl_material.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/dictionaries/ngl_resource_dictionaries.h"
#include "render/ngl/textures/ngl_texture.h"
#include "resources/apk/apk_format.h"
#include "resources/apk/apk_lookup.h"
#include "resources/apk/apk_registry.h"

namespace {

nglSkipList& registry(ngl_registry_index index) { return ngl_resource_dictionaries[index]; }

}  // namespace

// The same test nglGetResource makes, so loads that ask here and lookups switch over together.
bool ngl_resource_registries_in_use() { return nglGetResourceHook() == nullptr; }

void* nglGetResource(const named_hash& name, uint32_t tag) {
  if (ngl_resource_hook hook = nglGetResourceHook(); hook != nullptr) {
    // Null beforehand, so a hook that writes no handle yields null. The slot it fills is dropped.
    void* handle = nullptr;
    void* slot = nullptr;
    hook(&handle, name.hash.value, tag, &slot);
    return handle;
  }
  const uint32_t hash = name.hash.value;
  if (tag == apk_tag("FX")) {
    void* effect = ngl_fx_find_effect(hash);
    if (effect == nullptr) debug_printf("NGL: Unable to locate effect resource %s - bailing.\n", name.c_str());
    return effect;
  }
  if (tag == apk_tag("TEX")) {
    void* texture = registry(ngl_registry_textures).find_key<skip_list_word3_key>(hash);
    // The one tag with a fallback here: a missing texture gives the default one, so a caller can't
    // tell a miss from a hit by testing for null.
    return texture != nullptr ? texture : ngl_default_texture;
  }
  if (tag == apk_tag("MAT")) return registry(ngl_registry_materials).find_key<ngl_resource_name_key>(hash);
  if (tag == apk_tag("MORH")) return registry(ngl_registry_morphs).find_key<ngl_resource_name_key>(hash);
  if (tag == apk_tag("MESH")) return registry(ngl_registry_meshes).find_key<ngl_resource_name_key>(hash);
  if (tag == apk_tag("FONT")) return registry(ngl_registry_fonts).find_key<ngl_resource_name_key>(hash);
  return nullptr;
}

void* nglGetResource(uint32_t name_hash, uint32_t tag) {
  return nglGetResource(named_hash(string_hash(name_hash)), tag);
}

nglTexture* nglGetTexture(uint32_t name_hash) {
  return static_cast<nglTexture*>(nglGetResource(name_hash, apk_tag("TEX")));
}
nglFXEffect* nglGetFX(uint32_t name_hash) {
  return static_cast<nglFXEffect*>(nglGetResource(name_hash, apk_tag("FX")));
}
nglMesh* nglGetMesh(uint32_t name_hash) { return static_cast<nglMesh*>(nglGetResource(name_hash, apk_tag("MESH"))); }
nglFont* nglGetFont(uint32_t name_hash) { return static_cast<nglFont*>(nglGetResource(name_hash, apk_tag("FONT"))); }
void* nglGetMorph(uint32_t name_hash) { return nglGetResource(name_hash, apk_tag("MORH")); }

uint8_t* ngl_entry_record(apk_directory* dir, apk_entry* entry, uint8_t** sections, uint32_t bytes,
                          uint32_t* size, uint32_t tag) {
  // Cleared before the first check, so every refusal below leaves a size of 0.
  if (size != nullptr) *size = 0;
  const int32_t img = apk_find_section_index(dir, apk_tag("IMG"));
  if (img < 0 || entry == nullptr) return nullptr;
  // The sections array is indexed by the package's own section number for "IMG". The tag matters
  // only when that array is null.
  uint8_t* data = sections != nullptr ? sections[img] : apk_find_resource(entry, dir, tag, static_cast<uint32_t>(img));
  // The address must be a multiple of 4 because callers read the record in place as words.
  if (data == nullptr || reinterpret_cast<uintptr_t>(data) % 4 != 0) return nullptr;
  const uint32_t held = ngl_entry_bytes(dir, entry, data, img);
  if (held < bytes) return nullptr;
  if (size != nullptr) *size = held;
  return data;
}

namespace {

// Claimed records: first byte -> one past the last.
std::map<uintptr_t, uintptr_t>& claims() {
  // Built on the first call, so it needs no place in the order of static initialisation.
  static std::map<uintptr_t, uintptr_t> claimed;
  return claimed;
}

}  // namespace

bool ngl_claim_record(const void* record, uint32_t bytes) {
  const auto begin = reinterpret_cast<uintptr_t>(record);
  // An empty record still counts as one byte, so a second claim at the same address is refused.
  const uintptr_t end = begin + (bytes != 0 ? bytes : 1);
  auto& claimed = claims();
  // Held ranges never overlap, so checking the neighbour on each side is enough. With 100 to 112
  // held (112 excluded), a claim of 96 to 104 fails on the next range, one starting at 108 fails
  // on the previous range, and one starting at 112 is accepted.
  auto next = claimed.lower_bound(begin);
  if (next != claimed.end() && next->first < end) return false;
  if (next != claimed.begin() && std::prev(next)->second > begin) return false;
  claimed.emplace(begin, end);
  return true;
}

bool ngl_record_claimed(const void* record) {
  return record != nullptr && claims().count(reinterpret_cast<uintptr_t>(record)) != 0;
}

bool ngl_release_record(const void* record) { return claims().erase(reinterpret_cast<uintptr_t>(record)) != 0; }

const char* ngl_entry_name(const apk_entry* entry) {
  return entry->name != nullptr ? entry->name : named_hash(string_hash(entry->hash)).c_str();
}

uint32_t ngl_entry_bytes(apk_directory* dir, apk_entry* entry, const uint8_t* data, int32_t section) {
  if (section < 0 || static_cast<uint32_t>(section) >= dir->section_count || data == nullptr) return 0;
  const apk_section& s = dir->sections[section];
  const auto at = reinterpret_cast<uintptr_t>(data), begin = reinterpret_cast<uintptr_t>(s.data);
  // The first test must come first: for data below the section the unsigned subtraction would
  // wrap. Data exactly at the section's end passes and holds 0 bytes.
  if (at < begin || at - begin > s.size) return 0;
  const uint32_t to_end = s.size - static_cast<uint32_t>(at - begin);
  const uint32_t counted = apk_entry_size(entry, dir, static_cast<uint32_t>(section));
  // The smaller of the two counts: in an 80-byte section, data at offset 16 has 64 bytes left, so
  // a count of 68 gives 64 and a count of 12 stays 12.
  return counted < to_end ? counted : to_end;
}

void nglStampPackage(void* package) {
  // The word after the package's flags, which the package code never reads.
  static_cast<apk_directory*>(package)->unused = ngl_present_counter();
}

namespace {

// A material record: its name and its shader word at least.
nglMaterial* material_record(apk_directory* dir, apk_entry* entry, uint8_t** sections) {
  return reinterpret_cast<nglMaterial*>(ngl_entry_record(dir, entry, sections, sizeof(nglMaterial)));
}

void material_load(apk_directory* dir, apk_entry* entry, uint8_t** sections, void*) {
  nglMaterial* material = material_record(dir, entry, sections);
  if (material == nullptr) {
    debug_printf("NGL: material %s: its record is missing or truncated; not loaded.\n", ngl_entry_name(entry));
    return;
  }
  // Claimed before binding, because binding writes into the record and an overlapping one must
  // stay untouched.
  if (!ngl_claim_record(material, sizeof(nglMaterial))) {
    debug_printf("NGL: material %s: its record overlaps another; not loaded.\n", ngl_entry_name(entry));
    return;
  }
  ngl_material_bind(material);
}

void material_unload(apk_directory* dir, apk_entry* entry, uint8_t** sections, void*) {
  nglMaterial* material = material_record(dir, entry, sections);
  // A record with no claim at its address is not unbound. If two entries share one address, only
  // the first unload finds the claim, so the material is unbound once.
  if (material != nullptr && ngl_release_record(material)) ngl_material_unbind(material);
}

struct resource_type {
  const char* tag;
  uint32_t version;
};
// The tag and version together must match the registration, or the handler is not found at
// shut-down. Types registered elsewhere are listed here too.
constexpr resource_type renderer_types[] = {{"MESH", 2}, {"MAT", 2}, {"MORH", 1},
                                            {"TEX", 3},  {"FX", 1},  {"FONT", 1}};

}  // namespace

// A second start-up after a failed one finds its handlers registered.
void ngl_register_resource_type(const char* tag, uint32_t version, apk_entry_fn load, apk_entry_fn unload) {
  apk_block_handler* found = apk_find_block_handler(apk_tag(tag), version);
  // Both functions must match; a pair differing in either goes on to be registered.
  if (found != nullptr && found->load == load && found->unload == unload) return;
  apk_register_block_handler(apk_tag(tag), version, load, unload, nullptr);
}

void ngl_register_resource_types() {
  ngl_register_resource_type("MAT", 2, material_load, material_unload);
  ngl_register_resource_type("TEX", 3, ngl_texture_load, ngl_texture_unload);
  ngl_register_mesh_resource_type();
}

void ngl_unregister_resource_types() {
  for (const resource_type& type : renderer_types) apk_unregister_block_handler(apk_tag(type.tag), type.version);
  // A claim left behind would refuse a later record that happens to land on the same addresses.
  claims().clear();
}
