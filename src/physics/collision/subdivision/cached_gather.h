#pragma once
// A gathered candidate list kept across several tests: a sphere's worth of
// local collision candidates (static leaves and entities) with the filters
// it was gathered through, so later line checks inside the sphere can test
// the list instead of gathering again. The record owns its pool; a fill
// drops the previous list before gathering the new one.

#include "core/math/vector3d.h"
#include "physics/collision/queries/local_collision_query.h"

struct cached_gather {
  vector3d centre{0, 0, 0};
  float radius = 0.0f;
  primitive_list_t pool;
  local_collision_primitive* head = nullptr;
  const local_collision::entfilter_base* entity_filter = nullptr;
  const local_collision::static_colgeom_filter_base* static_filter = nullptr;

  cached_gather() = default;
  ~cached_gather();
  cached_gather(const cached_gather&) = delete;
  cached_gather& operator=(const cached_gather&) = delete;

  // Releases the previous list, stores the centre, the radius (capped) and
  // the filters, and gathers round the sphere: the shared line-segment
  // static filter gathers as the shared sphere static filter. Returns the
  // new head (also stored).
  local_collision_primitive* fill(const vector3d& sphere_centre, float sphere_radius,
                                  const local_collision::entfilter_base* entities,
                                  const local_collision::static_colgeom_filter_base* statics);
};

// The reusable sphere query that AI spatial queries and the entity
// interfaces hold: the same record.
using sphere_query_cache = cached_gather;
