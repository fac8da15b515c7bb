#pragma once
// Where a ped may be put into the world and which way it should face. The
// sidewalk edges of the road network are clipped to a search region around
// a centre (a ring between an inner and an outer radius on the ground plane,
// optionally narrowed to a wedge of angles about a direction) and the
// pieces that remain are offered to a finder: one takes the first piece, the
// other keeps the piece nearest the centre. When no sidewalk piece is found
// the navmesh cells marked for ped spawning (the marked-cell list the
// navmesh binding keeps, world_marked_cells) are searched instead.
//
// The sidewalk walk reads the road network and its node states without a
// lock, on the calling thread; the navmesh search guards its cursor and
// current cell with a recursive lock of its own. rand() is the one
// process-wide generator.

#include <cstdint>

#include "core/math/vector3d.h"

struct ai_world_services;

struct road_segment;
struct navmesh;
struct navmesh_cell;

// Visits one sidewalk edge; true stops the walk over the segments.
class sidewalk_visitor {
 public:
  virtual ~sidewalk_visitor() = default;
  virtual bool visit(const vector3d& start, const vector3d& end, const road_segment* segment, uint32_t side);
};

// Clips each edge to the region and hands the pieces to accept.
class segment_visitor : public sidewalk_visitor {
 public:
  // Angles in radians are brought into [0, 2 pi]; equal angles search the
  // whole ring. The direction is used as given (a unit vector is expected).
  segment_visitor(const vector3d& centre, const vector3d& direction, float inner_radius, float outer_radius,
                  float angle_a, float angle_b);
  bool visit(const vector3d& start, const vector3d& end, const road_segment* segment, uint32_t side) override;
  // One piece inside the region; true stops the walk.
  virtual bool accept(const vector3d& piece_start, const vector3d& piece_end, const road_segment* segment,
                      uint32_t side);
  // The piece cut to the wedge (unchanged without one), each part to accept.
  bool clip_to_wedge(const vector3d& p0, const vector3d& p1, const road_segment* segment, uint32_t side);
  // The angle of a point about the centre from the direction, in [0, 2 pi).
  float angle_of(const vector3d& p) const;
  bool angle_inside(float angle) const;

  vector3d centre;
  vector3d direction;
  float inner_radius;
  float outer_radius;
  float angle_a;
  float angle_b;
  vector3d ray_direction_a;
  vector3d ray_direction_b;
};

// The first piece wins: a random point along it moved into the middle of the
// walkable band, facing one of its ends.
class spawn_finder_any : public segment_visitor {
 public:
  spawn_finder_any(vector3d& position, vector3d& direction, vector3d& target, const vector3d& centre,
                   const vector3d& search_direction, float inner_radius, float outer_radius, float angle_a,
                   float angle_b);
  bool accept(const vector3d& p0, const vector3d& p1, const road_segment* segment, uint32_t side) override;

  vector3d& out_position;
  vector3d& out_direction;
  vector3d& out_target;
};

// Every piece is seen; one that comes closer to the centre than the kept
// point replaces it (the earlier piece stays on a tie). The position gets no
// lateral offset and the target twice the offset, as the walkers expect.
class spawn_finder_closest : public segment_visitor {
 public:
  spawn_finder_closest(vector3d& position, vector3d& direction, vector3d& target, const vector3d& centre,
                       const vector3d& search_direction, float inner_radius, float outer_radius, float angle_a,
                       float angle_b);
  bool accept(const vector3d& p0, const vector3d& p1, const road_segment* segment, uint32_t side) override;

  uint8_t found = 0;
  vector3d& out_position;
  vector3d& out_direction;
  vector3d& out_target;
};

// A segment carries usable sidewalks: neither both sides closed, nor either
// side open, and a road width above 0.
bool sidewalk_segment_usable(const road_segment* segment);
// Every usable segment in index order (both sides closed, either side open
// or a road width not above 0: skipped) until a visit answers true. False
// without a road network.
bool sidewalk_visit_all(sidewalk_visitor& visitor);
// The segment's sidewalk edges: only the open one when a side is closed,
// else both in an order a coin flip decides (even: side 1 first).
bool sidewalk_visit_segment(sidewalk_visitor& visitor, const road_segment* segment);

bool find_any_spawn_point(vector3d& position, vector3d& direction, vector3d& target, const vector3d& centre,
                          const vector3d& search_direction, float inner_radius, float outer_radius, float angle_a,
                          float angle_b);
// The finder's found flag: every segment is visited.
bool find_closest_spawn_point(vector3d& position, vector3d& direction, vector3d& target, const vector3d& centre,
                              const vector3d& search_direction, float inner_radius, float outer_radius,
                              float angle_a, float angle_b);
// The sidewalk search of that form; failing it, the navmesh search from the
// first marked cell (inner radius at least 0) and, when that finds a cell,
// the position dropped onto the ground.
bool peds_find_spawn_point_with_fallback(bool closest, vector3d& position, vector3d& direction, vector3d& target,
                                         const vector3d& centre, const vector3d& search_direction,
                                         float inner_radius, float outer_radius, float angle_a, float angle_b);

// The point of segment a-b nearest the point (3-D, clamped; a zero-length
// segment gives a).
vector3d segment_nearest_point(const vector3d& point, const vector3d& a, const vector3d& b);
// The crossing of p0-p1 and q0-q1 on the ground plane in the integer form of
// the fast segment test: each coordinate rounded by half the denominator, so
// up to half a unit off the exact crossing; y is p0's. False when they do
// not cross or run parallel.
bool segments_intersect_xz(const vector3d& p0, const vector3d& p1, const vector3d& q0, const vector3d& q1,
                           vector3d& out);
// Moves a point of the side's edge into the middle of the sidewalk's
// walkable band: the level perpendicular of the edge times half of
// (width + 0.2 - 1.4), negated for side 1.
vector3d sidewalk_lateral_offset(const road_segment* segment, uint32_t side);

// ---- the marked navmesh cells ----

// A ped cell: a non-zero kind or the spawn mark.
bool navmesh_cell_is_ped_cell(const navmesh_cell* cell);
// A random point on an edge of the cell (its ends moved 5% toward the third
// vertex, never in the outer tenths) toward a ped-cell neighbour other than
// came_from (that neighbour in *next), else on a random edge (the cell in
// *next). The cell defaults to came_from; with neither, the zero point.
vector3d& navmesh_cell_random_point(vector3d& out, const navmesh_cell* came_from, const navmesh_cell* cell,
                                    navmesh_cell** next);
vector3d& navmesh_cell_point(vector3d& out, const navmesh_cell* cell);
// The navmesh cell within 2 units of the position (the upward query of the
// loaded pathfinding region there) with a random point on it, as a walker
// that starts there would take its first step, and the navmesh that holds
// it. Null, and both outputs untouched, where there is none.
navmesh_cell* navmesh_spawn_point_at(const vector3d& position, vector3d& point, navmesh** mesh);
// The same cell and navmesh without the point; null (the navmesh untouched)
// where there is none.
navmesh_cell* navmesh_cell_near(const vector3d& position, navmesh** mesh);
// Another cell of the navmesh under the position, facing neither the way
// that cell faces nor up (a wall or ceiling beside a floor): of a random
// number of the navmesh's first cells, from a random one of them on, the
// first such cell's centroid replaces the position. False, the position
// unchanged, when none of them qualifies or nothing is under the position.
// The flag is not read.
bool navmesh_find_random_cell_point(vector3d& position, bool flag);
// The wandering peds' navmesh walking: their nearest cell and each next
// step come from the two above. Sets the wander members of `s` (the app
// installs them with the rest of ai_world).
void ped_navmesh_answers(ai_world_services& s);
// With the restart flag (cleared here) the marked cells are tested from the
// first for one whose centroid lies in the ring (the ped settings' radius
// for an outer radius not above 0 or a negative inner one) within the
// height limit, the first cell when none does; without it the previous
// cell. A cell without the spawn mark, or none, gives null and the zero
// position. Else the centroid, a facing target a few cells' walk away (at
// least 2 units off when three tries allow) and the direction to it.
navmesh_cell* navmesh_spawn_point_search(uint8_t& restart, vector3d& position, vector3d& direction,
                                         vector3d& target, const vector3d& centre, navmesh_cell** out_cell,
                                         float inner_radius, float outer_radius);
// Drops a point onto the ground: unchanged when the ground lies within 2
// units below; else one unit above the hit of a probe from 30 above to 65
// below; unchanged when that misses too.
void snap_to_ground(vector3d& position);
