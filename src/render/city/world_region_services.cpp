#include "render/city/world_region_services.h"

namespace {

// A world without regions: nothing is loaded, nothing has data, every walk
// finds nothing. Null answers (a stamp, a lock) are tested by their users.
constexpr world_region_services defaults = answering_nothing<world_region_services>();

}  // namespace

constinit service_table<world_region_services> world_regions{defaults};
