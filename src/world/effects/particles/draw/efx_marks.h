#pragma once
// Marks (decals): oriented boxes whose contents the decal shader textures by
// projecting the material along the box's y axis. Type-12 elements take one
// record each from a fixed table of 1024; when the table is full the oldest
// mark is recycled. The draw list keeps marks of one material together, so
// they draw as neighbours after the particles of the frame.

#include <cstddef>
#include <cstdint>

#include "core/math/matrix4x4.h"

struct FxElement;
struct FxParticle;
struct FxDrawBatch;
struct efx_state;
struct nglMeshInstance;

constexpr int efx_mark_capacity = 1024;
// The longest walk of the draw list: more visits mean broken links.
constexpr int FX_MARKS_LIMIT = 1024;
constexpr uint16_t efx_no_mark = 0xFFFF;
constexpr int32_t efx_mark_free_stamp = -1;

struct FxMark {
  uint16_t prev;  // draw list
  uint16_t next;  // draw list, or the free list while free
  FxParticle* owner;  // null while free
  int32_t stamp;      // frame counter - 1 at creation; -1 while free
  float radius;       // drawn only while above 0
  matrix4x4 transform;  // unit axes and the centre
  uint32_t colour;      // D3DCOLOR
  uint32_t material;    // first word of the chosen visual reference
  float half_width;     // along x
  float half_height;    // along z
  float half_depth;     // along y, the projection axis
  float texture_transform[6];  // u = a s + b t + c, v = d s + e t + f
};
static_assert(sizeof(FxMark) == 124);
static_assert(offsetof(FxMark, transform) == 16);

struct efx_marks {
  int32_t frame_counter;
  uint16_t free_head;
  uint16_t draw_head;
  FxMark records[efx_mark_capacity];
};

// The table, null before the first efx_marks_init. It is never freed: a mark
// handle a particle holds stays a valid index for the life of the process.
efx_marks* efx_get_marks();

// Allocates the table on the first call; every call empties it.
void efx_marks_init();
// Once per game frame; the counter never falls below 1, so no live mark can
// carry the free stamp.
void efx_marks_next_frame();

// Takes a free record (recycling the oldest live one when none is free) for
// element E at the instance transform M with the emission's random index.
// A static element (life_min 0) fixes the mark's box now; an animated one
// stays invisible until its owner's first refresh.
uint32_t efx_mark_create(const FxElement& element, const matrix4x4& instance_transform, uint32_t random_index,
                         FxParticle* owner);
// Frees the handle's record (nothing for an out-of-range handle).
void efx_mark_release(uint32_t handle);
// A mark is taken before its particle exists (the particle may then not be
// made at all); once made, the particle is recorded as the mark's owner.
void efx_mark_set_owner(uint32_t handle, FxParticle* owner);
// Whether the handle's record still belongs to the particle: once the
// record has been recycled for another emission it names another owner.
bool efx_mark_owned_by(uint32_t handle, const FxParticle* owner);
// A particle that goes gives its mark back only while the record is still
// its own, so it never frees the mark of the particle that took it over.
void efx_mark_release_owned(uint32_t handle, const FxParticle* owner);
void efx_mark_free(FxMark* mark, uint16_t* draw_head);
void efx_mark_free_oldest();
// Before the first mark of its material, or at the head when it overlaps a
// mark met before that; else at the end.
void efx_mark_link(efx_marks* marks, uint16_t* draw_head, FxMark* mark);

// What a particle's draw hands its animated mark each frame.
struct efx_mark_visual {
  matrix4x4 frame;   // the particle's frame, position row the particle's position
  float rotation;    // radians, about the y row
  float width, height, depth;
  uint32_t colour;
  float texture_transform[6];
  const FxElement* element;  // for the facing turn
};
// The refresh of an animated mark: nothing unless the record still belongs
// to the particle (a recycled record has a new owner). The type-12 entry of
// the draw tables (efx_update_mark_element) calls it.
void efx_mark_refresh(uint32_t handle, const FxParticle* owner, const efx_mark_visual& visual);

// The records the draw list would draw, in order, at most FX_MARKS_LIMIT
// visited; a list that goes on after that is reported and cut. Marks with a
// radius or a half size not above 0 are skipped (the projection divides by
// each half size).
int efx_draw_mark_list(efx_marks* marks, uint16_t* drawn);
// Under marks_lock, after the particles of the frame: every drawable mark
// as one box of 8 vertices and 36 indices with its decal parameters.
void efx_draw_marks();
void efx_draw_mark(efx_marks* marks, FxMark* mark);
// Node name hash and render flags of a mark's render-list entry.
constexpr uint32_t efx_mark_node_hash = 0x37B2715Bu;
constexpr uint32_t efx_mark_render_flags = 0x2001u;
nglMeshInstance* efx_submit_mark(efx_state* state, FxDrawBatch* batch, uint32_t* parameter_set);
// The decal shader's per-draw parameters from the frame arena (null when it
// is full): the projection matrix (4 x 4 floats) and the texture matrix
// (two rows of four), each behind its own parameter number.
uint32_t* efx_decal_parameter_set(const FxMark& mark);
void efx_register_decal_params();
uint32_t efx_decal_projection_param();
uint32_t efx_decal_texture_param();

// The box of a mark: corners 0-3 on the +y face, 4-7 the same minus 2Y.
void efx_mark_corners(const FxMark& mark, float corners[8][3]);
// Rows s, t, q and a zero row: each row dotted with (p, 1) maps a world
// point into the box's 0-1 coordinates.
void efx_mark_projection(const FxMark& mark, float projection[4][4]);
extern const uint16_t efx_mark_box_indices[36];
