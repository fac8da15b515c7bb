#pragma once
// Values of the renderer that exist before WinMain runs: its own identity
// matrix and the keys of the default material and textures that stand in
// for missing ones.
//
// TODO(render): which material and texture lookups fall back on these keys
// is not known; sections without a material take the default material
// itself (ngl_material.cpp), and no lookup falls back by key.

#include "core/math/matrix4x4.h"
#include "resources/resource_key.h"

extern matrix4x4 ngl_identity_matrix;

// string_hash of "EmptyMaterial", second word 0.
extern resource_key ngl_default_material_key;
// string_hash of "nglwhite", "nglblack" and "nglinvisible", second word 0.
extern resource_key ngl_white_texture_key;
extern resource_key ngl_black_texture_key;
extern resource_key ngl_invisible_texture_key;
