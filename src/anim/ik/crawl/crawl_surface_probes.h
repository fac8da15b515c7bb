#pragma once
// The crawl IK's surface probes over the collision geometry gathered around
// a point: the nearest surface a crawler may hold on to, the deepest
// penetration of geometry it cannot crawl on, and the carrying of a heading
// from one surface onto another.
//
// A gathered object's own tests (its entity, its non-crawlable mark, the
// sphere and point tests) and the closest-point test belong to the collision
// area, which answers them through als_game_source.

#include "anim/jobs/animation_runtime_services.h"
#include "core/base/service_table.h"
#include "core/math/vector3d.h"

class entity_base;

// Normals whose vertical part is above this are floors: a crawl starts only
// on walls, ceilings and steep slopes.
inline constexpr float crawl_floor_normal_y = 0.7f;

// The geometry within radius of the centre, the excluded entity left out
// (the crawl's entity filter: no capsules, valid collision pairs only). Free
// it with als_game_source().list_free.
collision_object_list* crawl_query_build(const vector3d& centre, float radius, entity_base* excluded);

// The nearest surface below the point's reach (5.0) that p lies on the
// outer side of; unless floors are allowed, only surfaces whose normal has a
// vertical part of at most 0.7. False when there is none.
bool crawl_nearest_surface(const collision_object_list* list, const vector3d& p, bool floors_allowed,
                           vector3d* point, vector3d* normal, entity_base** hit_entity,
                           const collision_object_list** node);

// The nearest surface around the centre within radius, on a gather of its
// own; crawlable when the surface's geometry is not marked non-crawlable.
bool crawl_find_surface(const vector3d& centre, float radius, vector3d* point, vector3d* normal,
                        entity_base* excluded, bool floors_allowed, entity_base** hit_entity, bool* crawlable);

// The deepest penetration of a sphere of 1.45 around p into non-crawlable
// geometry, ignoring contacts that lie inside another gathered object: the
// direction out of it and the depth.
bool crawl_deepest_penetration(const collision_object_list* list, const vector3d& p, vector3d* push,
                               float* depth);

// Carries a direction v (across the unit up a) onto the surface of unit up
// b by the rotation that turns a onto b: its part along a x b stays, its
// part along a x (a x b) goes to b x (a x b), its part along a is dropped.
// Parallel ups give v back.
vector3d carry_onto_surface(const vector3d& a, const vector3d& b, const vector3d& v);
