#pragma once
// A region's building level-of-detail parameters ("QNBUILDINGLODPARAM"): an
// 88-byte record with five texture references, the horizon-map layer table's
// count and offset, and an adjustment layers library reference; the layers
// (two vector4 rows each) lie in the same resource at the offset.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/math/vector4.h"
#include "render/lights/object_lighting.h"
#include "render/materials/texture_ref.h"

struct nglTexture;

// Plain floats: the table follows the 88-byte record, so it is 8 bytes off
// a 16-byte boundary and is read without vector alignment.
struct building_lod_layer {
  float rows[2][4];
};
static_assert(sizeof(building_lod_layer) == 32);

struct QNBuildingLODParam {
  uint32_t first_word;       // cleared by the post-load fix-up
  texture_ref textures[5];   // 0: the horizon map the effects sample
  uint32_t layer_count;      // 0: no table
  uint32_t layer_offset;     // from the start of the record
  uint32_t pad[2];
  uint32_t adjustment_layers[2];  // name hash, then the library once resolved
};
static_assert(sizeof(QNBuildingLODParam) == 88);
static_assert(offsetof(QNBuildingLODParam, textures) == 4);
static_assert(offsetof(QNBuildingLODParam, layer_count) == 64);
static_assert(offsetof(QNBuildingLODParam, layer_offset) == 68);
static_assert(offsetof(QNBuildingLODParam, adjustment_layers) == 80);

// Checks a loaded resource of `bytes` bytes: null when it is too short for
// the record. A layer table that does not lie after the record and inside
// the resource is refused (its count cleared, so no reader walks it) and
// reported once, here; the record stays usable.
QNBuildingLODParam* building_lod_param_check(void* data, size_t bytes, const char* region_name);

// The layer table of a checked record (null and 0 without one).
struct building_lod_layers {
  const building_lod_layer* layers;
  uint32_t count;
};
building_lod_layers building_lod_param_layers(const QNBuildingLODParam* param);

// What semantic 63 binds: the record's horizon map, or the renderer's white
// texture without a record or a resolved texture.
nglTexture* building_lod_param_texture(const QNBuildingLODParam* param);

// A region's checked parameters as its draws take them: the record, and its
// layer table made into the lighting gathers' horizon map (texture 0 as the
// map's texture). Built once when the region loads; the rows are copied into
// 16-byte-aligned storage there because the table itself is not aligned, so
// no draw copies or realigns them.
struct building_lod_horizon {
  const QNBuildingLODParam* param = nullptr;
  horizon_map map{};
  std::vector<vector4> rows;  // 2 x map.layer_count
};

// Makes `out` the horizon of a checked record; null (a region without one,
// or unloading) clears it.
void building_lod_horizon_build(building_lod_horizon& out, const QNBuildingLODParam* param);

// The map the gathers are handed for a region's horizon: null without a
// record.
inline const horizon_map* building_lod_horizon_map(const building_lod_horizon* h) {
  return h != nullptr && h->param != nullptr ? &h->map : nullptr;
}
