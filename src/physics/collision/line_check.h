#pragma once
// Line checks: the first place where a segment meets the collision geometry,
// with the surface normal there, for the motion queries that stop an actor
// at an obstacle or slide it along one.
//
// TODO(collision): the least the combat motion needs, over the same static
// world the local collision gathers (box_world::world): boxes and
// one-sided planes are tested, capsules are always left out (the only filter
// in use leaves them out), and a check runs at once, so there is no list of
// pending checks to queue on. The collision area completes it with its
// entity and static-geometry filter tables, the second hit and the queue.

#include <cstdint>

#include "core/math/vector3d.h"
#include "physics/collision/box_world.h"

class entity_base;

// The default filters: entities' geometry without capsules, and the static
// geometry that answers segment tests (all of it in the least world).
inline constexpr uint32_t line_entity_filter_default = box_world::entfilter_NO_CAPSULES;
inline constexpr uint32_t static_colgeom_filter_LINE_SEGMENT_TEST = 1u << 0;

struct line_info {
  vector3d start;
  vector3d end;
  vector3d hit_position;
  vector3d hit_normal;  // (0, 0, 1) until a hit
  uint32_t hit_entity;  // handle of the hit geometry's entity; 0 for the static world
  uint32_t flags;       // line_collided after a hit

  static constexpr uint32_t line_collided = 1u << 0;

  // A query from start to end with its results cleared.
  line_info(const vector3d& from, const vector3d& to);

  // The segment test against the world's geometry that the filters let
  // through (ignore: an entity whose geometry is left out, or null). Fills
  // the hit position, normal and entity of the nearest hit along the
  // segment; true on a hit. A segment that starts inside or on a solid and
  // leaves it, or runs along a surface, does not hit it.
  bool check_collision(uint32_t entity_filter, uint32_t static_filter, const entity_base* ignore, uint32_t flag);
  // The results back to those of a new query.
  void clear_collision();
  bool collided() const { return (flags & line_collided) != 0; }
};
