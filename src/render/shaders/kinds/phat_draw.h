#pragma once
// The material bodies of the phat family: qn_phat, qn_phatnormal,
// qn_babyphat and qn_babyphatnormal. Each gathers the section's lighting in
// the mesh's local space, fills its kind's vertex constants (48 rows for
// qn_phat, 45 for the other three) and uploads them in one call, sets
// culling, blending and the depth bias, and hands the pixel side to the
// shared variant machinery (phat_render_section.h). The node creation has
// built qn_phat's and qn_babyphat's material state; the other two build it
// here from their material.

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "render/lights/object_lighting.h"

class qn_kind_node;
struct IDirect3DVertexShader9;
struct environment_state;
struct material_animation_context;
struct nglMeshInstance;
struct ngl_float4;

// The four kinds; their material records differ (qn_material_words.h).
enum class phat_kind : uint8_t { phat, phatnormal, babyphat, babyphatnormal };

// The depth-bias step of an instance's bias level (1/1048575 as a float).
inline constexpr float phat_depth_bias_step = 9.536752259009518e-07f;

// One section drawn with the kind's main vertex program `vs`. A qn_phat
// material without its normal-map word is not drawn. An instance without
// its lighting environment is drawn with the scene's (qn_babyphat takes that
// as its rule; for the others it is a placement fault, reported once and
// asserted in debug builds); with neither the section is not drawn.
void phat_family_draw(phat_kind kind, qn_kind_node& node, IDirect3DVertexShader9* vs);

// The lighting environment the body draws with, and whether it was the
// instance's own.
const environment_state* phat_draw_environment(const nglMeshInstance* instance, bool* own);

// What the node creation and the bodies share of the material state: the
// channels and fresnel from the material's floats at `first` (qn_phat and
// qn_phatnormal 16, the baby kinds 14), the opacity pair forced to (0, 1)
// unless `blends`; and the flip-book texture matrix at time `t` from the
// words 32-39 of a qn_phat or qn_phatnormal material.
void phat_put_channels(material_animation_context& state, const uint32_t* words, int first, bool blends);
void phat_put_texture_matrix(material_animation_context& state, const uint32_t* words, float t);
// The same flip book from any material that keeps it as four (u, v) pairs
// from `first`: extents, phases, speeds, frame counts.
void phat_put_flip_book(material_animation_context& state, const uint32_t* words, int first, float t);

// An instance's alpha or cross-fade level (flags bits 8-16) in steps of
// 1/256.
float phat_instance_fade(uint32_t flags);
// Positions come in steps of s about the mesh's bounding centre: the
// matrix that undoes it.
matrix4x4 phat_position_decompression(const ngl_float4& sphere, float s);

// The draw's local matrix: the state's object matrix times the instance's
// placement (w column (0, 0, 0, 1)).
matrix4x4 phat_draw_local(const material_animation_context& state, const nglMeshInstance* instance);
// What the lit bodies ask of the gather: the instance's horizon map when it
// carries one, the height band of its mesh placed at `local`, night fade,
// layer offset 4.
lighting_options phat_gather_options(const nglMeshInstance* instance, const matrix4x4& local);

// Whether the node the list drew before this one is of the same node class:
// a run of one kind keeps the sampler states its first node set.
bool previous_node_is_same_class(const qn_kind_node& node);

// std::floor without the library call the 32-bit build makes for it: the
// same value for every float, the sign of a zero and NaN included.
float phat_floor_exact(float x);
