#pragma once
// A box world: a process-wide list of axis-aligned boxes, one-sided planes
// and capsules with their closest-contact, sphere and point tests, gathered
// near a point for the crawl IK.
//
// TODO(collision): the crawl's gathers move onto the local collision queries
// over the loaded districts and the entity grid (local_collision_query.h);
// this list goes with that move.

#include <cstdint>
#include <vector>

#include "core/math/vector3d.h"

class entity_base;

namespace colgeom {

enum kind : uint8_t { kind_box = 0, kind_capsule = 1, kind_plane = 2 };

// Bit 6 of the third flags byte: geometry a crawler cannot crawl on (it only
// pushes the crawler out).
inline constexpr uint8_t non_crawlable_bit = 0x40;

struct geometry {
  uint8_t kind;      // the top bit is not part of the kind
  uint8_t flags[3];
  vector3d a;        // box: lowest corner; capsule: one end; plane: unit normal
  vector3d b;        // box: highest corner; capsule: the other end
  float radius;      // capsule: radius; plane: its offset along the normal (n . p = radius on it)
  entity_base* owner;  // the entity the geometry belongs to, or null for the static world
};

geometry box(const vector3d& lo, const vector3d& hi, bool non_crawlable = false);
geometry plane(const vector3d& unit_normal, float offset, bool non_crawlable = false);
geometry capsule(const vector3d& a, const vector3d& b, float radius, bool non_crawlable = false);

bool is_non_crawlable(const geometry& g);

// The surface point of g nearest p and the surface's unit normal there (out
// of the solid), with the distance from p to it; false when it is farther
// than reach. A point inside a solid gets the nearest face, so the normal
// points at p's side away.
bool closest_contact(const geometry& g, const vector3d& p, float reach, vector3d* point, vector3d* normal,
                     float* distance);

// Whether a sphere touches g: the contact point is g's surface point nearest
// the centre, the push direction the unit direction that carries the centre
// out of g (the surface normal there). False when the centre lies farther
// than radius from g.
bool sphere_test(const geometry& g, const vector3d& centre, float radius, vector3d* contact, vector3d* push);

// Whether p lies inside g's solid: within a box (its faces excluded),
// closer than the radius to a capsule's axis, behind a plane.
bool point_inside(const geometry& g, const vector3d& p);

}  // namespace colgeom

namespace box_world {

// What a gather leaves out.
inline constexpr uint32_t entfilter_NO_CAPSULES = 1u << 0;
inline constexpr uint32_t entfilter_EXCLUDE_ENTITY = 1u << 1;
inline constexpr uint32_t entfilter_VALID_COLLISION_PAIR = 1u << 2;
// The crawl's filter: no capsules, the crawler left out, and only geometry
// whose entity may collide with the crawler.
inline constexpr uint32_t crawl_entity_filter =
    entfilter_NO_CAPSULES | entfilter_EXCLUDE_ENTITY | entfilter_VALID_COLLISION_PAIR;

// Whether the entity may collide with the query's owner. TODO(collision): the
// two entities' collision flags and capsule rules; until then every pair may.
bool entfilter_valid_collision_pair(const entity_base* entity, const entity_base* query_owner);

// The static world the gathers search: the caller keeps the geometry alive.
void set_world(const std::vector<colgeom::geometry>* world);
const std::vector<colgeom::geometry>* world();

// Every geometry of the world within radius of the centre that the filter
// lets through (exclude: the entity whose geometry is left out).
void gather(const vector3d& centre, float radius, uint32_t filter, const entity_base* exclude,
            std::vector<const colgeom::geometry*>& out);

}  // namespace box_world
