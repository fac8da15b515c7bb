#pragma once
// The city side of the world data: mesh maps, city level-of-detail lists,
// decal materials, the list of buildings, environment boxes, cosmetic
// environment sets and the generic block map, as the resource handlers load
// them in place.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/math/vector3d.h"
#include "core/strings/mstring.h"
#include "render/world_data/world_data_members.h"
#include "resources/mash/mash_ptr_vector.h"
#include "resources/mash/mash_string_array.h"

struct mash_info;
struct Environment;

// One slot of a mesh map: the meshes it names and 12 plain bytes.
struct meshmap_slot {
  mash_record_vector<named_reference> meshes;
  uint8_t plain[12];
};
static_assert(sizeof(meshmap_slot) == 32);

// Type 37: 520 bytes.
struct Meshmap {
  uint32_t name;
  meshmap_slot slots[16];
  uint32_t plain516;

  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_unmash();
  void release_members();
};
static_assert(sizeof(Meshmap) == 520);

// One level-of-detail record: 72 bytes. The record of a district's LOD is
// named after the district. Its shadow byte is the district-loaded byte that
// district streaming keeps: while the district's own meshes are drawn its
// LOD only casts shadows; while the district is away the LOD is drawn.
struct city_lod_record {
  mString name;
  float position[3];     // 12: where the LOD's instance is placed
  named_reference mesh;  // 24: null mesh: nothing to draw
  uint8_t casts_shadow;  // 32
  uint8_t name_flag;     // 33: set from the name when the renderer refreshes the list
  uint8_t plain34[38];
};
static_assert(sizeof(city_lod_record) == 72);
static_assert(offsetof(city_lod_record, position) == 12);
static_assert(offsetof(city_lod_record, mesh) == 24);
static_assert(offsetof(city_lod_record, casts_shadow) == 32);
static_assert(offsetof(city_lod_record, name_flag) == 33);

// Type 39: 24 bytes.
struct CityLODs {
  uint32_t name;
  mash_record_vector<city_lod_record> records;

  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_unmash();
  void release_members();
};
static_assert(sizeof(CityLODs) == 24);

// Type 34: 24 bytes; its elements are mashable objects of any class.
struct QNDecalMaterial {
  uint32_t name;
  mash_ptr_vector<mash_virtual_base> materials;

  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_unmash();
  void release_members();
};
static_assert(sizeof(QNDecalMaterial) == 24);

// Type 41: 40 bytes.
struct AllBuildings {
  uint32_t name;
  mash_string_array names;     // 4
  mash_vector<uint32_t> words;  // 24

  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_unmash();
  void release_members();
};
static_assert(sizeof(AllBuildings) == 40);
static_assert(offsetof(AllBuildings, words) == 24);

// TODO(physics): the embedded collision root (the class of type 74) with
// its own unmash, post and release steps; carried as it lies.
using embedded_colgeom_root = plain_bytes<48>;

// Type 78: 76 bytes.
struct environment_box_set {
  uint32_t name;
  uint32_t plain4;
  embedded_colgeom_root collision;               // 8
  mash_record_vector<plain_bytes<16>> boxes;     // 56

  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_unmash();
  void release_members();
};
static_assert(sizeof(environment_box_set) == 76);
static_assert(offsetof(environment_box_set, boxes) == 56);

// Type 79: 24 bytes. The names come with the file; the list of resolved
// environments is made when a district pack binds the set to its region.
struct cosmetic_environments_set {
  uint32_t name;
  mash_vector<uint32_t> environment_names;  // 4
  std::vector<Environment*>* resolved;     // 20: null in the file

  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_unmash();
  void release_members();
  // Resolves every name in the current resource context, then makes the
  // list exactly environment_count long (dropping from the end or
  // appending nulls). A list from an earlier binding is replaced.
  void resolve(uint32_t environment_count);
};
static_assert(sizeof(cosmetic_environments_set) == 24);
static_assert(offsetof(cosmetic_environments_set, resolved) == 20);

// A 56-byte block record of the block map, with two vectors of 16-bit
// values behind a pointer at 52.
struct gb_block_record {
  uint8_t plain0[36];
  uint32_t word36;   // 0 once loaded
  float value40;     // 0.0 once loaded
  uint8_t plain44[7];
  uint8_t byte51;    // 0 once loaded
  mash_vector<uint16_t>* lists;  // 52: an array of two vectors
};
static_assert(sizeof(gb_block_record) == 56);
static_assert(offsetof(gb_block_record, byte51) == 51);
static_assert(offsetof(gb_block_record, lists) == 52);

struct gb_link_record {
  uint8_t plain0[12];
  uint32_t word12;  // 0 once loaded
  float value16;    // 0.0 once loaded
};
static_assert(sizeof(gb_link_record) == 20);

struct gb_index_record {
  uint32_t word0;
  mash_vector<uint16_t> indices;  // 4
};
static_assert(sizeof(gb_index_record) == 20);

// Type 12 ("GenBlockMap"): 148 bytes.
struct gb_map {
  uint32_t name;
  uint8_t plain4[8];
  mash_vector<vector3d> points;                    // 12
  mash_record_vector<gb_block_record> blocks;      // 28
  mash_record_vector<gb_link_record> links;        // 48
  // TODO(render): UVPath (a mashable class) is not bound yet; a map that
  // holds any fails to load with an unbuilt-class report.
  mash_ptr_vector<mash_virtual_base> uv_paths;     // 68
  mash_record_vector<gb_index_record> index_lists; // 88
  mash_record_vector<plain_bytes<36>> corners;     // 108
  float bounds[3];                                 // 128: FLT_MAX once loaded
  uint8_t plain140[8];

  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_unmash();
  void release_members();
};
static_assert(sizeof(gb_map) == 148);
static_assert(offsetof(gb_map, points) == 12);
static_assert(offsetof(gb_map, blocks) == 28);
static_assert(offsetof(gb_map, links) == 48);
static_assert(offsetof(gb_map, uv_paths) == 68);
static_assert(offsetof(gb_map, index_lists) == 88);
static_assert(offsetof(gb_map, corners) == 108);
static_assert(offsetof(gb_map, bounds) == 128);
