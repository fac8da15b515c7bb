#pragma once
// Floor probes of the actors' standing: a segment straight down an actor's
// up axis that finds the floor point, its normal and what was hit. The
// standing interface snaps actors with these; the ragdoll and prop probe
// asks only the height.

#include <cstdint>

#include "core/math/vector3d.h"
#include "physics/collision/entities/filters/collision_filters.h"

class entity_base;

// What the floor probes stand on: the walkable entities, less the prober
// itself (and a clone that is the prober), and the walkable static leaves.
class floor_entity_filter final : public local_collision::entfilter_base {
 public:
  explicit floor_entity_filter(const entity_base* owner) : owner_(owner) {}
  bool accept(entity_base* e, entity_base* clone, const local_collision_query* q) const override;

 private:
  const entity_base* owner_;
};
const local_collision::static_colgeom_filter_base* floor_static_filter();

// What a floor query hit: the static leaf node (null for an entity or no
// hit) and the entity's handle (0 for the static world or no hit).
struct floor_hit_record {
  const void* leaf;
  uint32_t entity;
  vector3d point;
  vector3d normal;
};

// The floor below start along -up within reach: the hit point (every
// component 1e30 or more when there is none), the hit's normal written
// into up, the hit in *hit (when given) and the extra result byte.
// The owner is never hit. TODO(collision): what the extra byte means is not
// known, so it is 0 for every hit.
vector3d floor_query(const vector3d& start, vector3d& up, entity_base* owner, floor_hit_record* hit, uint8_t* extra,
                     float reach);

// The absolute height of the floor below point within reach, -10000 for
// none; the hit's normal, record and entity handle through the pointers
// given. The last argument is reserved (0).
float floor_height_query(const vector3d& point, vector3d* normal, entity_base* owner, floor_hit_record* hit,
                         uint32_t* entity, float reach, uint32_t reserved);
