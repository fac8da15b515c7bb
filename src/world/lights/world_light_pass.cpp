#include "world/lights/world_light_pass.h"

// TODO(render): the light sources and light containers of the regions.
void world_light_pass(render_region_list*, entity_base*) {}
