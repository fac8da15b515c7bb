/*
 * Answers the crawl's surface questions by walking a gathered list node by node and asking
 * als_game_source about each object. A caller builds the list, passes it to as many probes as it
 * needs and frees it, or lets crawl_find_surface do all that for one query. Points, normals and
 * pushes are written only when a candidate wins, so after false they hold what the caller put
 * there. carry_onto_surface is plain vector math.
 */
#include "anim/ik/crawl/crawl_surface_probes.h"

#include <cmath>
#include <limits>

#include "anim/ik/crawl/surface_field.h"
#include "entity/model/entity_math.h"


namespace {

constexpr float largest = std::numeric_limits<float>::max();
constexpr float probe_reach = 5.0f;
constexpr float probe_drop = 0.005f;
constexpr float penetration_radius = 1.45f;

vector3d unit(vector3d v) {
  v.normalize();
  return v;
}

}  // namespace

collision_object_list* crawl_query_build(const vector3d& centre, float radius, entity_base* excluded) {
  return als_game_source().gather(&centre, radius, excluded, 0);
}

bool crawl_nearest_surface(const collision_object_list* list, const vector3d& p, bool floors_allowed,
                           vector3d* point, vector3d* normal, entity_base** hit_entity,
                           const collision_object_list** node) {
  float best = largest;
  const surface_query query{p, vector3d(p.x, p.y - probe_drop, p.z), probe_reach};
  for (const collision_object_list* n = list; n != nullptr; n = n->next) {
    surface_hit hit{};
    if (!als_game_source().closest_point(n->object, &query, &hit)) continue;
    const float t = std::sqrt(hit.distance_squared);
    // The dot is p's height over the hit along its normal; the small negative bound still takes a
    // point lying on the surface despite rounding.
    if (vector3d_dot(hit.normal, v3_sub(p, hit.point)) < -0.0001f) continue;
    if (!(t < best)) continue;
    // Skipped before best is updated, so a near floor cannot shut out a wall farther off.
    if (!floors_allowed && hit.normal.y > crawl_floor_normal_y) continue;
    best = t;
    if (point) *point = hit.point;
    if (normal) *normal = hit.normal;
    if (hit_entity) *hit_entity = als_game_source().owner(n->object);
    if (node) *node = n;
  }
  return best < largest;
}

bool crawl_find_surface(const vector3d& centre, float radius, vector3d* point, vector3d* normal,
                        entity_base* excluded, bool floors_allowed, entity_base** hit_entity, bool* crawlable) {
  collision_object_list* list = crawl_query_build(centre, radius, excluded);
  const collision_object_list* node = nullptr;
  const bool found = crawl_nearest_surface(list, centre, floors_allowed, point, normal, hit_entity, &node);
  // Asked before the list is freed, since node points into it.
  if (crawlable) *crawlable = found && node && !als_game_source().is_non_crawlable(node->object);
  als_game_source().list_free(&list);
  return found;
}

bool crawl_deepest_penetration(const collision_object_list* list, const vector3d& p, vector3d* push,
                               float* depth) {
  float best = -largest;
  bool found = false;
  for (const collision_object_list* n = list; n != nullptr; n = n->next) {
    if (!als_game_source().is_non_crawlable(n->object)) continue;
    vector3d contact, direction;
    if (!als_game_source().sphere_test(n->object, &p, penetration_radius, &contact, &direction)) continue;
    const float d = penetration_radius - v3_sub(contact, p).length();
    bool hidden = false;
    // Crawlable neighbours can hide a contact too, so the whole list is searched.
    for (const collision_object_list* other = list; other != nullptr && !hidden; other = other->next)
      hidden = other != n && als_game_source().point_inside(other->object, &contact);
    if (hidden || !(d > best)) continue;
    best = d;
    *push = direction;
    *depth = d;
    found = true;
  }
  return found;
}

vector3d carry_onto_surface(const vector3d& a, const vector3d& b, const vector3d& v) {
  const vector3d w = v3_cross(a, b);
  // The length is the sine of the angle between the unit ups, so opposite ups end here as well.
  if (w.length() < 0.0001f) return v;
  const vector3d e = unit(w);
  // With a along y and b along -z, e is -x, u1 is z and u2 is y: a heading along z comes out along
  // y.
  const vector3d u1 = unit(v3_cross(a, e));
  const vector3d u2 = unit(v3_cross(b, e));
  return v3_add(v3_scale(e, vector3d_dot(v, e)), v3_scale(u2, vector3d_dot(v, u1)));
}
