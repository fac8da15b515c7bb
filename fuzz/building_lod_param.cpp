// A region's building level-of-detail parameters (type 50): the input is the
// resource's bytes from its object on, as the district's binding hands them
// to the check. A record the check keeps has a layer table inside the
// resource (or none); its horizon is built as the region's draws take it,
// every row read, and cleared again.
#include <cstdint>

#include "fuzz_support.h"
#include "render/scene_nodes/building_lod_param.h"

namespace {

volatile float sink;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_buffer buf(data, size);
  QNBuildingLODParam* param = building_lod_param_check(buf.data(), buf.size(), "fuzz");
  if (param == nullptr) {
    if (size >= sizeof(QNBuildingLODParam)) __builtin_trap();
    return 0;
  }
  const building_lod_layers table = building_lod_param_layers(param);
  if (table.count != 0) {
    const auto* begin = reinterpret_cast<const uint8_t*>(table.layers);
    if (begin < buf.data() + sizeof(QNBuildingLODParam) ||
        begin + size_t{table.count} * sizeof(building_lod_layer) > buf.data() + size)
      __builtin_trap();
  }
  building_lod_horizon horizon;
  building_lod_horizon_build(horizon, param);
  if (horizon.map.layer_count != table.count || horizon.rows.size() != size_t{table.count} * 2) __builtin_trap();
  for (const vector4& row : horizon.rows) sink = sink + row.x + row.w;
  building_lod_horizon_build(horizon, nullptr);
  if (building_lod_horizon_map(&horizon) != nullptr) __builtin_trap();
  return 0;
}
