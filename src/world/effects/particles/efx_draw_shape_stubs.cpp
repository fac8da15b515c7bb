// Discs, tubes, meshes and lights draw nothing yet.
// TODO(world): efx_draw_shapes.cpp defines these and this file goes.

#include "world/effects/particles/efx_draw.h"

void efx_draw_disc(FxDrawState*) {}
void efx_draw_disc_culled(FxDrawState*) {}
void efx_draw_tube(FxDrawState*) {}
void efx_draw_tube_culled(FxDrawState*) {}
void efx_draw_mesh(FxDrawState*) {}
void efx_draw_point_light(FxDrawState*) {}
void efx_draw_point_light_culled(FxDrawState*) {}
void efx_draw_directional_light(FxDrawState*) {}
void efx_draw_directional_light_culled(FxDrawState*) {}
