#pragma once
// The steps every entity draw shares: the skip tests, the tint from the
// render colour and fade, the transform with its scale taken out, and the
// region whose lights the draw uses.

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

class entity;
class entity_base;
struct nglMesh;
struct mesh_instance_params;
struct mesh_instance_record;
struct region;

inline constexpr uint32_t flags_lock_on_target = 0x800000;  // flags bit 23
inline constexpr uint32_t flags2_window_fades = 0x20;       // flags2 bit 5
inline constexpr uint32_t flags2_always_tint = 0x1000000;   // flags2 bit 24

// The front end's full-screen zoom map is showing.
bool zoom_map_showing();
// Visible, not suspended, window open and spawn roll passed (no mesh test).
bool entity_draw_allowed(const entity_base* e);
// The mesh an entity is drawn with: its render override, else its own.
nglMesh* entity_drawn_mesh(const entity* e);

// The tint (r, g, b, a) of a colour32 word (b, g, r, a bytes) and a fade;
// with flags2 bit 5 the alpha is further multiplied by the window's fade.
struct draw_tint {
  float r, g, b, a;
};
draw_tint draw_tint_of(const entity_base* e, uint32_t color, float fade);
// The colour's a channel times an alpha, clamped to 0..255.
uint32_t color_with_alpha(uint32_t color, float alpha);

// The w column of the world po forced to (0, 0, 0, 1) in place; out is the
// transform handed to the renderer (rows brought to unit length when they
// are not); the record's scale and scale flag filled from the render scale
// and the rows' lengths.
void draw_transform(entity* e, matrix4x4& out, mesh_instance_record& record);
// The same for a matrix of its own (w column forced in place).
void draw_transform_of(matrix4x4& po, const vector3d& render_scale, matrix4x4& out, mesh_instance_record& record);

// The entity's regions, then those of its conglomerate owner for a member.
uint32_t gather_draw_regions(entity* e, region** out, uint32_t capacity);

// The string_hash of "translucent", hashed once.
uint32_t translucent_hash();
