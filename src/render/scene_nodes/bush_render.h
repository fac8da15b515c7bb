#pragma once
// Bushes (the qn_bush kind): in the ordinary scenes a fully lit draw with
// four local lights, a gobo and a vertex-shader sway driven by the bush
// clock; in the shadow scenes only their position, for the depth-shadow
// kind's alpha-tested pixel program.

#include "render/scene_nodes/lod_render.h"

class qn_kind_node;
struct IDirect3DVertexShader9;
struct IDirect3DPixelShader9;

// The sway's clock: 0 at start, 0.1 more for every ordinary bush draw and
// never reset, so the sway speed follows the number of bushes drawn. It is
// a float, so it stops growing once 0.1 no longer changes it (at 2^21).
extern float bush_clock;

// The ordinary draw with the kind's first vertex and pixel program. The
// lighting environment is the instance's, else the scene's; with neither
// the bush is not drawn (reported once).
void bush_render(qn_kind_node& node, const lod_programs& programs);

// The shadow draw: the bush's vertex program with only its screen matrix
// (decompression x local-to-world x the shadow scene's world-to-clip) and
// the depth-shadow pixel program.
void bush_shadow_render(qn_kind_node& node, IDirect3DVertexShader9* bush_vs, IDirect3DPixelShader9* depth_ps);

