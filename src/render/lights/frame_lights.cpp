#include "render/lights/frame_lights.h"

// TODO(render): the light table, the light groups and their grids.
void frame_light_rebuild(void*) {}
void light_grids_release(void*) {}
