#pragma once
// The resource context stack and the lookups by key that search from its top.
//
// Whoever runs code on behalf of a pack (loading its resources, running its
// scripts, making its entities) pushes that pack's slot and pops it after,
// usually through a resource_context_scope. Lookups search the top slot's
// directory and its fall-backs. Lookups also run on job threads: every
// lookup holds resource_system_lock for its search, and the lock order is
// always resource_system_lock before resource_context_lock.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/locks/recursive_lock.h"
#include "resources/resource_key.h"

class resource_pack_slot;
struct pack_directory;
struct resource_entry;

extern recursive_lock resource_system_lock;
// Guards the stack array; zeroed again when the resource system starts.
extern recursive_lock resource_context_lock;
// The directory of the top slot, or null (empty stack, null top, no directory).
extern pack_directory* current_pack_directory;

// Pushes slot (null allowed); returns the previous top (null when empty).
resource_pack_slot* resource_context_push(resource_pack_slot* slot);
// Pops the top; returns it (null, and nothing changes, when empty).
resource_pack_slot* resource_context_pop();
resource_pack_slot* resource_context_current();
// Entries on the stack (for tests and checks).
uint32_t resource_context_depth();

// Holds both locks for its life; with a slot it pushes it and pops it at
// the end, with null it pushes nothing.
struct resource_context_scope {
  uint32_t previous;  // the context current before the scope (a slot address)
  uint8_t pushed;
  uint8_t pad[3];

  explicit resource_context_scope(resource_pack_slot* slot);
  ~resource_context_scope();
  resource_context_scope(const resource_context_scope&) = delete;
  resource_context_scope& operator=(const resource_context_scope&) = delete;
};
static_assert(sizeof(resource_context_scope) == 8);

// The end of a scope that always pushed, opened by hand: pops, then
// releases each lock once; returns x.
void* resource_context_end(void* x);

// The object of the resource in the current context's pack (and its
// fall-backs); null when there is none, no context or no directory.
void* resource_find(resource_key key, uint32_t* size, resource_pack_slot** slot);

// By name hash and four-character type code: merged packages first, then
// the pack's own entries of the code's type, along the fall-back chain.
// *entry (may be null) receives the entry when the pack directory held it.
void* resource_find_by_type_code(uint32_t name_hash, uint32_t code, resource_entry** entry);
// Forwards a lookup by key to the pack of slot.
void* pack_slot_lookup_forward(resource_pack_slot* slot, resource_key key, uint32_t* size,
                               resource_pack_slot** found);

// The lookup by key of the current context as a handle.
void* resource_handle_lookup(void** handle, resource_key key, uint32_t* size, resource_pack_slot** slot);

// The renderer-resource lookup: under both locks, the merged packages of
// the current context's pack with the same fall-backs as the directory
// search; for a missing "TEX" the renderer's default texture; for a missing
// tag of a type the renderer does not keep, find_resource of that type;
// else null.
void resource_renderer_lookup(void** handle, uint32_t name_hash, uint32_t tag, void** slot);

// The mesh of a name: the one packed under the name with "000" appended
// (the nearest level of detail), else the one under the name itself; null
// when neither is there. The default mesh lookup of type 17.
void* find_mesh_lod0_or_name(void** handle, uint32_t name_hash);

// The loaded resource of a type and name hash, the lookup by which game code
// finds resources: 14 goes to the renderer-resource lookup with "TEX" (the
// renderer's default texture when none is loaded), 17 to the mesh lookup,
// the other types the renderer keeps to the renderer-resource lookup with
// their code (the pack's own directory), every other type to the current
// context's directory by key, never the other way round. Null when nothing
// is loaded; a type outside the table is reported and answers null.
void* find_resource(int32_t type, uint32_t name_hash);
// find_resource with the answer also stored through handle (when given).
void* resource_get_by_type(void** handle, uint32_t type, uint32_t name_hash);
// The lookup fixed to types 29 and 31, for the loaders that take a lookup
// per type. TODO(resources): no loader calls them; which readers of types
// 29 and 31 would is not said.
inline void* resource_get_type29(void** handle, uint32_t name_hash) { return resource_get_by_type(handle, 29, name_hash); }
inline void* resource_get_type31(void** handle, uint32_t name_hash) { return resource_get_by_type(handle, 31, name_hash); }

// What the renderer lends the lookups and the shader manager; installed by
// the renderer once its device is made and its built-in resources are
// loaded (render/ngl/shaders/ngl_shader_library.h), taken back with the
// device.
struct resource_renderer_services {
  void* default_texture;   // answered for a missing "TEX" (default: none)
  void* lighting_texture;  // the second handle the lighting code reads (default: none)
  // The mesh lookup (name hash) -> handle. Default: find_mesh_lod0_or_name,
  // each name looked up as the type table says for type 17.
  void* (*mesh_lookup)(uint32_t name_hash);
  // How the shader manager (handlers/shader_manager.h) makes shaders from
  // pack byte code on the device and releases them. Until installed nothing
  // is made (null shaders) and there is nothing to release.
  void* (*create_vertex_shader)(const uint8_t* byte_code, uint32_t size);
  void* (*create_pixel_shader)(const uint8_t* byte_code, uint32_t size);
  void (*release_shader)(void* shader);
};
extern service_table<resource_renderer_services> resource_renderer;
