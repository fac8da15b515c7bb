#pragma once
// The draws of one picked lego: a sphere lego's mesh with its fade, and a
// building's scene node.

#include <cstdint>

struct region;

// Draws one sphere lego record of a region's render data with a fade value.
void render_lego_draw(const void* record, float fade, uint32_t flags, region* r);
// Draws one building (a LOD scene node of a region's render data) into the
// current scene.
void lod_node_render(const void* record, region* r);

// Draws asked since the process started, by kind (tests and the summary).
uint32_t render_lego_draws_total();
uint32_t lod_node_draws_total();
