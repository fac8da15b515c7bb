#pragma once
// Gathering anchors around a point: the subdivision visitors that turn
// placed anchor entities into candidates, the collision filters the swing
// anchor finder hands to its local collision queries, and the searches built
// on the same visitors (the best pole to swing on, a pole near a point, a
// wall hang spot, a web subdue position, the electrical swing objects).
//
// Anchor entities are anchor markers (flavor 21, a point) and line anchors
// (flavor 22, a segment). They stand alone or as members of a conglomerate;
// a conglomerate clone reuses its source's members under its own transform.
// An anchor is enabled while bit 7 of its flag word is set.
//
// The world is reached through `hero_world` (line checks, the play area,
// the entity walk, the static geometry's anchor points and the line-of-sight
// blockers), so the searches run the same over the live city and over a
// small hand-placed set.

#include <cstdint>
#include <vector>

#include "hero/interface/targeting/hero_target_searches.h"
#include "core/math/vector3d.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/static_world/region_lists.h"

class entity_base;
class anchor_candidate_list;
struct anchor_occupancy_grid;

inline constexpr uint32_t anchor_enabled_flag = 0x80;         // entity flag word bit 7
inline constexpr uint32_t conglomerate_electrical_flag = 0x400;  // conglomerate flag word bit 10
inline constexpr uint32_t conglomerate_excluded_flag = 0x800;    // bit 11
inline constexpr uint32_t entity_flavor_marker = 4;
inline constexpr uint32_t entity_flavor_anchor_marker = 21;
inline constexpr uint32_t entity_flavor_line_anchor = 22;

// What a pole search answers: the pole's handle and the handle of the
// conglomerate clone holding it (0 for none); both 0 when nothing was found.
struct pole_record {
  uint32_t pole = 0;
  uint32_t owner = 0;
};

// One piece of collision that may block a line of sight. The finder compares
// pieces by `object` identity only (a remembered piece may be gone).
struct anchor_blocker {
  void* object;
  entity_base* clone;
  uint8_t kind;  // local_collision_primitive's kind
};

// Where an anchor point offered by static geometry is sought.
struct anchor_geometry_query {
  vector3d box_min;
  vector3d box_max;
  vector3d ideal_point;  // also the centre of the filter's sphere
  float radius;
  vector3d hero_position;
  // The subdivision traversal slot the search holds: the static filter's
  // leaf stamps are kept in it.
  uint32_t traversal_slot = UINT32_MAX;
};

// The collision system's own queries, the defaults of hero_world's
// line check, sight blockers and segment test; and the walk of the dynamic
// entity grid, its entity walk without a world.
bool anchor_default_line_check(const vector3d& from, const vector3d& to, vector3d* hit_point);
uint32_t anchor_default_gather_blockers(const vector3d& min, const vector3d& max, anchor_blocker* out,
                                        uint32_t capacity);
bool anchor_default_blocker_hits(const anchor_blocker& blocker, const vector3d& from, const vector3d& to);
void anchor_default_visit_entities(const vector3d& centre, float radius, subdivision_visitor& visitor);

// The visitor of the anchor gathering (one per search).
class anchor_query_visitor : public subdivision_visitor {
 public:
  anchor_query_visitor(anchor_candidate_list* list, const vector3d& reference, const vector3d& origin,
                       bool include_unflagged, anchor_occupancy_grid* grid, entity_base* hero, uint32_t stamp_index);
  // Inserts the anchors an entity stands for (itself, or a conglomerate's or
  // clone's members), each entity once per search; returns 0.
  uint32_t visit(void* entity) override;
  // Inserts one anchor marker or line anchor: the point of it nearest the
  // reference point (through the owner's transform when there is one), world
  // up, score a quarter of the squared distance.
  void visit_anchor(entity_base* anchor, entity_base* owner);

  anchor_candidate_list* list;
  vector3d reference_point;
  vector3d search_origin;
  uint8_t include_unflagged;
  anchor_occupancy_grid* grid;
  entity_base* hero;
  uint32_t stamp_index;
  uint32_t traversal_slot = UINT32_MAX;
  // Points lower than this are not inserted: the finder's unrestricted
  // search takes no anchor below the hero.
  float min_point_y = -3.4028235e38f;
};

// The visitor of the electrical swing objects: one anchor per electrical
// conglomerate ("PoleTip" first, else its lowest enabled anchor).
class electrical_anchor_query_visitor : public subdivision_visitor {
 public:
  electrical_anchor_query_visitor(anchor_candidate_list* list, const vector3d& reference, const vector3d& origin,
                                  anchor_occupancy_grid* grid, entity_base* hero, uint32_t stamp_index);
  uint32_t visit(void* entity) override;

  anchor_candidate_list* list;
  vector3d reference_point;
  vector3d search_origin;
  anchor_occupancy_grid* grid;
  entity_base* hero;
  uint32_t stamp_index;
  uint32_t traversal_slot = UINT32_MAX;
};
// Inserts one electrical anchor (a plain marker counts as an anchor marker).
void add_electrical_anchor_candidate(electrical_anchor_query_visitor& visitor, entity_base* entity,
                                     entity_base* owner);

// The static filter of the finder's geometry query: each piece once per
// walk, pieces whose flag byte has bit 7 refused, the rest by whether they
// overlap the sphere.
class swing_anchor_static_colgeom_filter_t final : public local_collision::static_colgeom_filter_base {
 public:
  swing_anchor_static_colgeom_filter_t(const vector3d& c, float r, uint32_t slot) : centre(c), radius(r), stamp_slot(slot) {}
  bool accept(void* leaf, const local_collision_query* query) const override;

  vector3d centre;
  float radius;
  uint32_t stamp_slot;
};

// The entity filter of the line-of-sight blockers (one process-wide
// instance, made at start-up).
const local_collision::entfilter_base* anchor_blocker_entity_filter();

// The anchor's point nearest p: a line anchor's closest segment point, any
// other marker's position; carried through the owner's world transform.
vector3d anchor_point_nearest(entity_base* anchor, entity_base* owner, const vector3d& p);

// Gathers the anchors within radius of the reference point into the list
// and sorts it by cost (the pole and subdue searches' step).
void gather_anchors(anchor_candidate_list& list, const vector3d& reference, float radius, bool include_unflagged,
                    anchor_occupancy_grid* grid, entity_base* hero);

// The best pole to swing on: the nearest enabled line anchor within the
// radius that the hero can see, is moving towards, fast enough, and that
// lies within max drop below and max rise above him.
pole_record find_best_pole(pole_record& out, entity_base* hero, const vector3d& unused, float radius, float max_drop,
                           float max_rise, float min_speed);
// The nearest enabled line anchor within the radius of the point that lies
// flatter than 45 degrees.
pole_record find_pole_near_point(pole_record& out, entity_base* hero, const vector3d& point, float radius);
// Where a line one unit ahead of the hero, straight down his up axis by 5,
// meets the world; (0, 0, 0) without a hit.
vector3d find_best_wall_hang_spot(vector3d& out, entity_base* hero);
// The anchor above P best aligned with D (with a clear line from P), else
// the fallbacks of a raised point and a line along D; (0, 0, 0) for none.
vector3d find_best_web_subdue_position(vector3d& out, entity_base* hero, const vector3d& p, const vector3d& d,
                                       float min_alignment, float min_height, float radius);
// The handles of the electrical anchors near the centre, best first, at
// most max_count.
void find_electrical_swing_objects(const vector3d& centre, float radius, uint32_t max_count,
                                   std::vector<uint32_t>& out);
