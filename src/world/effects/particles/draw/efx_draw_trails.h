#pragma once
// Trail drawing: a cross-section shape from the element's trail definition
// swept through the points a trail's instance left behind. Every frame
// rebuilds the ribbon from the points; nothing persists between frames.

#include <cstddef>
#include <cstdint>

#include "core/math/vector4.h"

struct FxDrawState;
struct FxInstance;
struct FxTrail;
struct efx_state;
struct efx_vertex;

// One vertex of the cross section: its place in the section's plane and its
// v coordinate. The middle eight bytes are the tool's and are not read.
struct FxTrailVertex {
  float x;
  float y;
  uint8_t unread[8];
  float v;
};
static_assert(sizeof(FxTrailVertex) == 20);

// The record the element's trail definition pointer names.
struct FxTrailDefinition {
  int32_t scroll_period_ms;    // 0: no scrolling; the sign gives the direction
  int32_t texture_length;      // hundredths of a unit of path per texture repeat
  int32_t point_spacing;       // hundredths; the emission's
  int32_t vertex_count;        // V
  const FxTrailVertex* vertices;
  int32_t index_count;         // E: E / 2 edge pairs
  const uint16_t* edges;       // pairs of vertex numbers 0 .. V - 1
};
static_assert(offsetof(FxTrailDefinition, vertex_count) == 0x0C);
static_assert(offsetof(FxTrailDefinition, vertices) == 0x10);
static_assert(offsetof(FxTrailDefinition, edges) == 0x18);

// One cross section, built on the stack for each drawn point.
struct FxTrailSection {
  const FxTrailDefinition* definition;
  vector4 position;
  vector4 axis_a;
  vector4 axis_b;
  float rotation;
  float width;
  float height;
  float u;
  float v_offset;
  float unread;
  float v_scale;
  uint32_t colour;  // D3DCOLOR
};

// Every trail of the instance, after its sprite particles.
void efx_draw_trails(FxInstance* instance, efx_state* state, FxDrawState* draw);
void efx_draw_trail(efx_state* state, FxDrawState* draw, FxTrail* trail);

// The draw state of a point of age time_ms - birth, as a particle of the
// trail's element with the point counter for its emission index, except
// that an age past the life is held at the life (normalized age 1: the last
// visual sample). The returned normalized age is not held.
bool efx_trail_point_state(FxDrawState* draw, uint32_t counter, int32_t birth_ms, const float* position,
                           float* normalized_age);
// The two axes packed as six signed bytes, each component x 127.
void efx_unpack_axes(const int8_t* packed, vector4& a, vector4& b);
// A section at the draw state's position with its visual state; u at the
// distance along the path plus the offset (u 0 when the definition has no
// texture length).
void efx_trail_section_setup(const FxDrawState* draw, const FxTrailDefinition& definition, float distance,
                             const vector4& a, const vector4& b, float u_offset, FxTrailSection& out);
// The section's V vertices.
void efx_trail_section(const FxTrailSection& section, efx_vertex* out);
// Six indices per edge pair and segment, joining section s to section s + 1.
void efx_trail_indices(const FxTrailDefinition& definition, uint32_t segments, uint32_t first_vertex,
                       uint16_t* out);
// The fractional u shift of every section: the first point's distance and
// the scroll at time_ms (0 when the texture length is not above 0).
float efx_trail_u_offset(const FxTrailDefinition& definition, float first_distance, int32_t time_ms);
