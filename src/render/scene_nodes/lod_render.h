#pragma once
// The far city's three material bodies: distant roads (qn_roadlod), building
// blocks (qn_buildinglod) and the untextured city (qn_citylod). Each binds
// its kind's programs, gathers the instance's lighting, fills the kind's
// constant images and draws the node's section; the road body also draws
// the road nodes that follow it in the list, sharing one set-up. None of
// them is reached while a shadow scene is sent.

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "render/shaders/fillers/constant_images.h"

class qn_kind_node;
class nglShaderNode;
struct environment_state;
struct nglScene;
struct IDirect3DVertexShader9;
struct IDirect3DPixelShader9;

// A road material's level-of-detail parameters (128 bytes as loaded).
struct QNRoadLODParam {
  uint32_t clamp;          // non-zero: clamp texture addressing
  float scale_bias[16];    // scale0, bias0, scale1, bias1 ... scale7, bias7
  float noise_scale;       // metres per repeat of the noise texture
  float noise_diffuse_level;
  uint32_t pad[13];
};
static_assert(sizeof(QNRoadLODParam) == 128);

// The programs a body draws with: its kind's first vertex and pixel program
// (null before the kinds' init: the draw then sets the null shader).
struct lod_programs {
  IDirect3DVertexShader9* vertex;
  IDirect3DPixelShader9* pixel;
};

// The lighting environment a scene carries in its environment parameter,
// or null when it has none.
const environment_state* scene_environment(nglScene* scene);

// The matrix with its w column taken as (0, 0, 0, 1): the placement the
// scene-node bodies transform by.
matrix4x4 affine_w_column(const matrix4x4& m);

// The colour matrix the road and city bodies upload: C x S with C's w
// column taken as (0, 0, 0, 1) (so row 3 adds S's row 3), then the
// product's.
matrix4x4 lod_colour_matrix(const matrix4x4& c, const matrix4x4& s);

// The bodies. The road body draws `node` and, when `node` is the list walk's
// current node, every road node that follows it, leaving the walk on the
// last one it drew. `same_kind` tells a following node of the road class.
void road_lod_render(qn_kind_node& node, const lod_programs& programs, bool (*same_kind)(const nglShaderNode*));
void building_lod_render(qn_kind_node& node, const lod_programs& programs);
void city_lod_render(qn_kind_node& node, const lod_programs& programs);

// The building body's compact images through its register map: the vertex
// image in ten calls, the pixel image in 22, in register order.
void upload_building_lod_vertex_constants(const kind_images::building_lod_vertex_constants& image);
void upload_building_lod_pixel_constants(const kind_images::building_lod_pixel_constants& image);
