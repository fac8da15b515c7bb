/*
 * Keeps one gathered list alive between fills, stored beside the sphere and filters that produced
 * it.
 */
#include "physics/collision/subdivision/cached_gather.h"

#include <algorithm>

#include "physics/collision/entities/filters/collision_filters.h"

cached_gather::~cached_gather() {
  if (head != nullptr) local_collision_release(pool, &head);
}

local_collision_primitive* cached_gather::fill(const vector3d& sphere_centre, float sphere_radius,
                                               const local_collision::entfilter_base* entities,
                                               const local_collision::static_colgeom_filter_base* statics) {
  // Releasing has to come before head is overwritten, as head is the record's hold on the old
  // list. Pointers returned by an earlier fill are dead from here on.
  local_collision_release(pool, &head);
  centre = sphere_centre;
  // A request for 100 is stored as about 28.87, so a caller must compare later checks with radius
  // and not with what it asked for.
  radius = std::min(sphere_radius, local_collision_gather_radius_cap);
  entity_filter = entities;
  static_filter = statics;
  // A sphere's leaves answer the sphere form of the segment filter.
  const local_collision::static_colgeom_filter_base* gather_statics = statics;
  if (statics == local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test))
    gather_statics = local_collision::shared_static_filter(local_collision::shared_static_filter_sphere_test);
  local_collision_query query;
  head = local_collision_query_sphere(pool, centre, radius, entities, gather_statics, query);
  return head;
}
