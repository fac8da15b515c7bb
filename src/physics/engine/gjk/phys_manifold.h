#pragma once
// Contact manifolds: a touching pair's single pair of GJK witness points
// turned into up to five contact points spread over the touching faces.
//
// Each shape gathers its extreme points near the contact plane; each set is
// fitted to a face plane and reduced to a convex polygon in the contact
// plane, and the two polygons are intersected. The points are stored, with
// a point on either surface, in a block carved from the world's pulse-sum
// buffer and linked into the pair's rbc_contact; each new point takes the
// stored impulses of the nearest point of the previous sub-step's blocks.
//
// Both surfaces are worked with a skin of 0.025 pulled inwards, so a pair
// resting on its contacts keeps its faces 0.05 apart.
//
// Nothing is allocated: candidates and working lists come from the caller's
// candidate arena, blocks from the pulse-sum buffer. When either runs out
// the pair gets the single GJK point or, without room for a block, nothing.

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector4.h"
#include "physics/engine/gjk/gjk_geom.h"
#include "physics/engine/gjk/gjk_query.h"
#include "physics/engine/phys_world.h"

inline constexpr float phys_contact_skin = 0.025f;
inline constexpr uint32_t phys_manifold_max_points = 5;
inline constexpr float phys_contact_max_bounce_speed = 100.0f;

// The pair's three copied words (phys_collision_pair::settings).
inline constexpr int phys_pair_setting_may_fail = 0;  // non-zero: the contact pool may fail silently
inline constexpr int phys_pair_setting_sort_key = 1;
inline constexpr int phys_pair_setting_word = 2;  // handed on in the block

struct phys_point_2d {
  float x, y;
};

// One shape's side of the manifold: its collector and what the fit and the
// projection make of the candidates. After the fit `points` lists the kept
// candidates, whose offsets then hold positions; their 2-D coordinates in
// the contact frame sit in the candidates' two spare floats.
struct phys_contact_feature {
  gjk_contact_point_collector collector;
  vector4 face_normal;  // not unit; only its direction counts
  gjk_contact_candidate** points;
  int32_t point_count;
  gjk_contact_candidate** polygon;  // counter-clockwise, no closing duplicate
  int32_t polygon_count;
};

// One per thread that builds contacts; the caller points the pair's contact
// context at it and sets the arena and the buffer.
struct alignas(16) phys_contact_builder {
  vector4 frame[3];   // the two tangents and the normal
  matrix4x4 relative;  // the first shape's pose relative to the second expressing pose
  phys_contact_feature features[2];
  phys_point_2d* clipped;
  int32_t clipped_count;
  phys_contact_block* block;
  phys_byte_buffer* pulse_buffer;  // blocks come from here
  gjk_candidate_arena* arena;      // candidates and working lists come from here
};

// Builds the manifold of a pair that phys_gjk_query found touching (its
// result record holds the witness points and the normal). The pair's two
// expressing poses take the first-side points into the first body's axes and
// the second-side points into the second body's; a null one counts as the
// identity.
void phys_build_contact_manifold(phys_contact_builder& builder, phys_collision_pair& pair);
// The build in two halves. The first finds the points, in the block's two
// expressions, from the pair and the builder's arena alone (false: no result
// or no arena, nothing to build); any thread may run it with a builder of
// its own. The second carves the block and links it to the pair's contact,
// on the thread that owns the buffer and the pool.
struct phys_manifold_points {
  int32_t count;  // 1 .. phys_manifold_max_points
  vector4 points_a[phys_manifold_max_points];
  vector4 points_b[phys_manifold_max_points];
};
bool phys_manifold_compute(phys_contact_builder& builder, const phys_collision_pair& pair, phys_manifold_points& out);
void phys_manifold_commit(phys_contact_builder& builder, phys_collision_pair& pair, const phys_manifold_points& points);

// Carves a block for k points from the buffer (16-aligned) and fills its
// count and its three array pointers; null when the buffer has no room.
phys_contact_block* phys_contact_block_alloc(uint32_t k, phys_byte_buffer* buffer);
// The bytes a block of k points takes.
uint32_t phys_contact_block_size(uint32_t k);

// The contact frame of a unit normal: rows t2, t1, n.
void phys_contact_frame(vector4 frame[3], const vector4& n);
// Fits a face plane to a collector's candidates and keeps those near it,
// turned into positions; false when the arena had no room for the list.
bool phys_feature_fit_plane(phys_contact_feature& feature, gjk_candidate_arena& arena);
// Projects a fitted feature's points into the frame's plane and makes their
// convex hull; false when the arena had no room.
bool phys_feature_project_2d(phys_contact_feature& feature, const vector4 frame[3], gjk_candidate_arena& arena);
// Andrew's monotone chain over the points' 2-D coordinates (the input list
// is sorted in place); out needs room for 2 * count + 1 pointers. Answers
// the hull's vertex count.
int32_t phys_hull_2d(gjk_contact_candidate** points, int32_t count, gjk_contact_candidate** out);
// The intersection of two convex counter-clockwise polygons (a 2-vertex one
// is a segment), by walking both boundaries; out and scratch each need
// room for count_a + count_b points. Answers the
// number of points written.
int32_t phys_polygon_intersect_2d(const phys_point_2d* a, int32_t count_a, const phys_point_2d* b, int32_t count_b,
                                  phys_point_2d* out, phys_point_2d* scratch);
// The part of the segment p0-p1 inside a convex counter-clockwise polygon:
// 0 to 2 points.
int32_t phys_segment_clip_2d(const phys_point_2d& p0, const phys_point_2d& p1, const phys_point_2d* polygon,
                             int32_t count, phys_point_2d* out);
// Each new point takes both pulse sums of the nearest point (surface points
// and normal together) of the previous chain; none there: no history.
void phys_contact_warm_start(phys_contact_block& block, const phys_contact_block* previous);
