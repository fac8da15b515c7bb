// The collision queries a step makes, recorded during a warm-up and replayed
// as the reference of a benchmark: the line and sphere checks are wrapped at
// link time (see the --wrap options in CMakeLists.txt), so a recording pass
// sees every query the step made with its filters, and the reference issues
// exactly those. Included by one translation unit of each benchmark that
// links the two wraps.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/vector3d.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"
#include "physics/collision/queries/local_collision_query.h"

class entity_base;

// A query a step made: a line or a sphere, with its filters.
struct recorded_query {
  bool sphere;
  vector3d a, b;  // line ends; a sphere's centre in a
  float radius;
  const local_collision::entfilter_base* entities;
  const local_collision::static_colgeom_filter_base* statics;
};
// Where the wraps record while set; null outside a recording pass.
inline std::vector<recorded_query>* g_recording = nullptr;

// Issues one recorded query; true on a hit.
inline bool replay_query(const recorded_query& q) {
  if (q.sphere) {
    vector3d point, normal;
    return sphere_collision_check(q.a, q.radius, q.entities, q.statics, point, normal);
  }
  line_info line(q.a, q.b);
  return line.check_collision(q.entities, q.statics);
}

// The two queries' wraps.
#define RECORDED_SPHERE_CHECK \
  _Z22sphere_collision_checkRK8vector3dfPKN15local_collision14entfilter_baseEPKNS2_26static_colgeom_filter_baseERS_S9_PP11entity_basePPv
#define RECORDED_LINE_CHECK \
  _ZN9line_info15check_collisionEPKN15local_collision14entfilter_baseEPKNS0_26static_colgeom_filter_baseEPK13cached_gatherb
#define RECORDED_WRAP2(p, n) p##n
#define RECORDED_WRAP(p, n) RECORDED_WRAP2(p, n)
extern "C" {
bool RECORDED_WRAP(__real_, RECORDED_SPHERE_CHECK)(const vector3d& centre, float radius,
                                                   const local_collision::entfilter_base* e,
                                                   const local_collision::static_colgeom_filter_base* s,
                                                   vector3d& point, vector3d& normal, entity_base** out_entity,
                                                   void** out_leaf);
bool RECORDED_WRAP(__wrap_, RECORDED_SPHERE_CHECK)(const vector3d& centre, float radius,
                                                   const local_collision::entfilter_base* e,
                                                   const local_collision::static_colgeom_filter_base* s,
                                                   vector3d& point, vector3d& normal, entity_base** out_entity,
                                                   void** out_leaf) {
  if (g_recording != nullptr) g_recording->push_back({true, centre, centre, radius, e, s});
  return RECORDED_WRAP(__real_, RECORDED_SPHERE_CHECK)(centre, radius, e, s, point, normal, out_entity, out_leaf);
}
bool RECORDED_WRAP(__real_, RECORDED_LINE_CHECK)(line_info* self, const local_collision::entfilter_base* e,
                                                 const local_collision::static_colgeom_filter_base* s,
                                                 const cached_gather* gather, bool use_cache);
bool RECORDED_WRAP(__wrap_, RECORDED_LINE_CHECK)(line_info* self, const local_collision::entfilter_base* e,
                                                 const local_collision::static_colgeom_filter_base* s,
                                                 const cached_gather* gather, bool use_cache) {
  if (g_recording != nullptr) g_recording->push_back({false, self->start, self->end, 0.0f, e, s});
  return RECORDED_WRAP(__real_, RECORDED_LINE_CHECK)(self, e, s, gather, use_cache);
}
}
