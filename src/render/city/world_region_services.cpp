#include "render/city/world_region_services.h"

namespace {

// A world without regions: nothing is loaded, nothing has data, every walk
// finds nothing. Null answers (a stamp, a lock) are tested by their users.
constexpr world_region_services defaults = answering_nothing<world_region_services>();

}  // namespace

constinit service_table<world_region_services> world_regions{defaults};

// A district's record keeps its lights as its light resources and light
// sources, and carries neither a lighting word nor a light grid of its own;
// the passes then set no district light values.
const service_default_declared world_regions_lighting_declared{world_regions, "lighting_word",
                                                               "the district record keeps no lighting word"};
const service_default_declared world_regions_grid_declared{world_regions, "light_grid",
                                                           "the district record keeps no light grid"};
