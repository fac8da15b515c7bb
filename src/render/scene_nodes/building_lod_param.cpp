/*
 * Vets a region's building LOD record in place and hands out its parts. building_lod_param_check
 * has to run first on the raw resource, because the other functions take the record's count and
 * offset at their word. An accepted record then gives its layer table, its horizon texture, or
 * both together in a building_lod_horizon.
 */
#include "render/scene_nodes/building_lod_param.h"

#include <cstring>

#include "core/debug/debug.h"
#include "render/ngl/device/ngl_device.h"

QNBuildingLODParam* building_lod_param_check(void* data, size_t bytes, const char* region_name) {
  if (data == nullptr) return nullptr;
  const char* name = region_name != nullptr ? region_name : "?";
  if (bytes < sizeof(QNBuildingLODParam)) {
    debug_printf("Region %s: its building LOD parameters are %u bytes, short of %u; not used.\n", name,
                 static_cast<unsigned>(bytes), static_cast<unsigned>(sizeof(QNBuildingLODParam)));
    return nullptr;
  }
  auto* param = static_cast<QNBuildingLODParam*>(data);
  // Without layers the offset is not looked at, so it may hold any value.
  if (param->layer_count == 0) return param;
  // In 64 bits so a huge count cannot wrap past the check.
  const uint64_t end = uint64_t{param->layer_offset} + uint64_t{param->layer_count} * sizeof(building_lod_layer);
  if (param->layer_offset < sizeof(QNBuildingLODParam) || param->layer_offset % 4 != 0 || end > bytes) {
    debug_printf("Region %s: building LOD layer table of %u layers at byte %u does not fit the %u-byte resource; "
                 "no layers used.\n",
                 name, param->layer_count, param->layer_offset, static_cast<unsigned>(bytes));
    // Written into the resource itself, so a second check of the same bytes leaves at the
    // zero-count test above.
    param->layer_count = 0;
  }
  return param;
}

building_lod_layers building_lod_param_layers(const QNBuildingLODParam* param) {
  if (param == nullptr || param->layer_count == 0) return {nullptr, 0};
  const auto* base = reinterpret_cast<const uint8_t*>(param) + param->layer_offset;
  return {reinterpret_cast<const building_lod_layer*>(base), param->layer_count};
}

nglTexture* building_lod_param_texture(const QNBuildingLODParam* param) {
  if (param != nullptr && param->textures[0].texture != nullptr) return param->textures[0].texture;
  return ngl_builtin_texture(0);
}

void building_lod_horizon_build(building_lod_horizon& out, const QNBuildingLODParam* param) {
  out.param = param;
  // Reset ahead of the null test: this is how a null record clears an old horizon.
  out.map = horizon_map{};
  out.rows.clear();
  if (param == nullptr) return;
  const building_lod_layers table = building_lod_param_layers(param);
  // Two rows a layer: 3 layers make 6 vectors, 96 bytes.
  out.rows.resize(size_t{table.count} * 2);
  // A byte copy: the table's rows are not 16-byte aligned in the resource.
  if (table.count != 0) std::memcpy(static_cast<void*>(out.rows.data()), table.layers, out.rows.size() * sizeof(vector4));
  // Stays null while the reference is unresolved; the white fallback is not applied here.
  out.map.texture = param->textures[0].texture;
  out.map.layer_count = table.count;
  // Points into out.rows: after the rows are resized, or in a copy of the struct, it no longer
  // matches that struct's own rows.
  out.map.layers = out.rows.empty() ? nullptr : out.rows.data();
}
