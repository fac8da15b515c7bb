#pragma once
// The material bodies of the decal kinds: qn_decal (unskinned meshes) and
// qn_decalchar (skinned). A decal layer is blended over a base layer in the
// pixel program by the decal's mask; both layers take their maps, texture
// transforms (each with its own UV animation), colour transforms and
// address modes from the material's QNDecalParam. qn_decal picks one of
// eight pixel programs by environment map, horizon map and gobo light;
// qn_decalchar always draws with its one pair of programs.

#include <cstdint>

#include "core/math/matrix4x4.h"

class qn_kind_node;
struct DecalLayer;
struct material_animation_context;

enum class decal_kind : uint8_t { decal, decalchar };

// The kind's member by name, or -1.
int decal_kind_member(const char* kind);

void decal_draw(decal_kind kind, qn_kind_node& node);

// qn_decal's pixel program: bit 0 the environment map (the layers' effect0
// fourth components do not sum to 0), bit 1 a horizon map, bit 2 a gobo.
uint32_t decal_variant(const DecalLayer& base, const DecalLayer& decal, bool horizon, bool gobo);

// A layer's texture rows: the compressed coordinates' 1/1024 steps, then
// the layer's transform (through its UV animation at the state's time),
// then the state's texture matrix; an affine copy.
matrix4x4 decal_layer_texture_matrix(const DecalLayer& layer, const material_animation_context& state);
// A layer's colour rows: its colour transform times the draw's colour
// matrix; an affine copy.
matrix4x4 decal_layer_colour_matrix(const DecalLayer& layer, const matrix4x4& colour);
// Twelve floats of an affine colour transform (three axis rows and an
// offset row, fourth column (0, 0, 0, 1)) times `colour`; an affine copy.
// The decal layers' and the retrofit colour records' rows alike.
matrix4x4 colour_rows_through(const float* twelve, const matrix4x4& colour);
// A layer's D3DTEXTUREADDRESS: 0 wrap, 1 clamp, 2 mirror, any other wrap.
uint32_t decal_address_mode(uint32_t mode);
