#pragma once
// Member kinds shared by the world data classes: references to other
// resources by name, pointer vectors of plain records, and raw blocks whose
// fields belong to the classes' users.

#include <cstdint>
#include <cstring>

#include "resources/mash/mash_info.h"
#include "resources/mash/mash_memory.h"
#include "resources/mash/mash_vector.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/record_vector_unmash.h"

// Resource types that the world data classes refer to by name.
inline constexpr uint32_t world_mesh_type = 17;
inline constexpr uint32_t world_texture_type = 14;
inline constexpr uint32_t world_environment_type = 30;
inline constexpr uint32_t world_adjustment_layers_type = 45;
inline constexpr uint32_t world_outdoors_type = 46;
inline constexpr uint32_t world_day_sky_type = 47;
inline constexpr uint32_t world_night_sky_type = 48;
inline constexpr uint32_t world_meshmap_type = 37;
inline constexpr uint32_t world_cowbell_type = 36;

// The name of another resource and, once its owner has loaded, that
// resource (null for the empty name or when it is not loaded). Resolved
// once: a resource that loads later is not picked up, and one that unloads
// first leaves a stale pointer until the owner unloads too.
struct named_reference {
  uint32_t name;
  void* target;

  void resolve(uint32_t type);
  void clear() { target = nullptr; }
};
static_assert(sizeof(named_reference) == 8);

// Bytes whose meaning is the users' (colour tables, light records' inner
// fields); they are only carried.
template <uint32_t N>
struct plain_bytes {
  uint8_t bytes[N];
};
static_assert(sizeof(plain_bytes<48>) == 48);

template <class T>
bool record_lies_in_place(const mash_record_vector<T>& v, const void* p) {
  return mash_lies_in_place(&v, v.in_place_extent, p);
}

// Every reference held in a pointer vector of references.
void resolve_references(mash_record_vector<named_reference>& v, uint32_t type);

// A mash_vector member: count, then its elements.
template <class T>
void unmash_vector(mash_vector<T>& v, mash_info& info, void* owner, uint32_t section) {
  v.unmash_count(info, owner, section);
  v.unmash(info, owner, section);
}
