#include "render/city/world_region_services.h"

namespace {

// A world without regions: nothing is loaded, nothing has data, every walk
// finds nothing, and a sphere finds no region table. Null answers (a stamp, a
// lock) are tested by their users.
constexpr world_region_services defaults = [] {
  world_region_services s = answering_nothing<world_region_services>();
  s.regions_for_sphere = [](const vector3d&, float, region**, uint32_t) -> int32_t { return -1; };
  return s;
}();

}  // namespace

constinit service_table<world_region_services> world_regions{defaults};

// A district's record keeps its lights as its light resources, its light
// sources and its light containers. Where a district keeps its lighting word
// and what sets it, and the layout of a district's light grid (how a mesh
// index picks the lights from it), are not known: the record's fields and
// its pack's resources hold neither. (The light groups' grids that the frame
// light rebuild makes are the shaders' point-light grids, not a district's.)
// The passes then set no district lighting value and take the light set from
// the district's lights.
const service_default_declared world_regions_lighting_declared{
    world_regions, "lighting_word", "where a district keeps its lighting word, and what sets it, is not known"};
const service_default_declared world_regions_grid_declared{
    world_regions, "light_grid", "a district's light grid (its layout, its lookup by mesh index) is not known"};
