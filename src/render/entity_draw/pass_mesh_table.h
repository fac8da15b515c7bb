#pragma once
// The meshes entities draw into the world renderer's two pass scenes
// instead of their own: a fixed-capacity map from an entity to a mesh,
// filled by the vehicle code when a model is applied or placed and emptied
// when the vehicle is released.

#include <cstdint>

class entity_base;
struct nglMesh;

inline constexpr uint32_t pass_mesh_capacity = 512;
inline constexpr uint32_t pass_mesh_buckets = 47;

// Takes the first free slot; nothing when the table is full; a key already
// present keeps its older mesh. Returns the key's slot, or -1.
int32_t pass_mesh_insert(const entity_base* key, nglMesh* mesh);
// The key's slot, or -1.
int32_t pass_mesh_find(const entity_base* key);
nglMesh* pass_mesh_of(const entity_base* key);
void pass_mesh_remove(const entity_base* key);
uint32_t pass_mesh_count();
void pass_mesh_clear();
