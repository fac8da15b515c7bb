#include "app/combat_links/crawl_collision_link.h"

#include <cmath>
#include <new>
#include <vector>

#include "anim/ik/crawl/crawl_surface_probes.h"
#include "anim/ik/crawl/surface_field.h"
#include "anim/jobs/animation_runtime_services.h"
#include "app/combat_links/biped_physics_link.h"
#include "app/combat_links/combat_collision_link.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_math.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/local_collision_query.h"
#include "physics/collision/subdivision/subdivision_methods.h"
#include "physics/collision_geometry.h"
#include "physics/engine/phys_world.h"
#include "physics/game/candidates/convex_tests.h"
#include "physics/game/phys_records.h"
#include "physics/game/physics_world.h"

namespace {

using namespace local_collision;

// The crawl's entity filter: no capsules, the crawler itself left out, and
// only entities the crawler may collide with.
using crawl_entity_filter =
    entfilter<entfilter_AND<entfilter_NO_CAPSULES, entfilter_AND<entfilter_EXCLUDE_ENTITY, entfilter_VALID_COLLISION_PAIR>>>;
const crawl_entity_filter crawl_filter;

// One gather: the primitives in a pool of their own, and the crawl's list
// over them. The crawl keeps a list until its results are applied, past the
// call that gathered it, so the pool lives on the heap. nodes[0] is a header
// that points back at the record; the crawl's list starts at nodes[1].
struct gathered {
  primitive_list_t pool;
  local_collision_primitive* head = nullptr;
  std::vector<collision_object_list> nodes;
  ~gathered() { local_collision_release(pool, &head); }
};

local_collision_primitive* primitive_of(collision_object* object) {
  return reinterpret_cast<local_collision_primitive*>(object);
}
bool is_static(const local_collision_primitive& p) { return p.kind == local_collision_primitive::kind_static_leaf; }
entity_base* entity_of(const local_collision_primitive& p) { return static_cast<entity_base*>(p.object); }

// The surface of one object nearest p within reach: its point and the unit
// normal out of it there. A static leaf answers through its kind's sphere
// test, an entity through its geometry's at the primitive's transform.
bool nearest_on(const local_collision_primitive& p, const vector3d& centre, float reach, vector3d& point,
                vector3d& normal) {
  if (is_static(p)) {
    float depth;
    return subdivision_methods_of(p.object).sphere_test(p.object, centre, reach, point, normal, &depth);
  }
  matrix4x4 transform;
  local_collision_primitive_transform(p, transform);
  return colgeom_sphere_test(centre, reach, entity_of(p), point, normal, &transform);
}

bool closest_point(collision_object* object, const surface_query* query, surface_hit* hit) {
  vector3d point, normal;
  if (!nearest_on(*primitive_of(object), query->point, query->range, point, normal)) return false;
  const vector3d d = v3_sub(query->point, point);
  hit->point = point;
  hit->normal = normal;
  hit->distance_squared = vector3d_dot(d, d);
  return true;
}

// The crawl's query flags ride in the query's callers' bits.
collision_object_list* gather(const vector3d* centre, float radius, entity_base* exclude, uint32_t query_flags) {
  auto* record = new (std::nothrow) gathered;
  if (!record) return nullptr;
  local_collision_query query;
  query.flags = query_flags & ~(local_collision_query::flag_segment | local_collision_query::flag_sphere);
  query.excluded_entity = exclude;
  query.querying_entity = exclude;
  record->head = local_collision_query_sphere(record->pool, *centre, radius, &crawl_filter,
                                              shared_static_filter(shared_static_filter_sphere_test), query);
  size_t count = 0;
  for (const local_collision_primitive* p = record->head; p; p = p->next) ++count;
  if (count == 0) {
    delete record;
    return nullptr;
  }
  record->nodes.resize(count + 1);
  record->nodes[0] = {nullptr, reinterpret_cast<collision_object*>(record)};
  size_t i = 1;
  for (local_collision_primitive* p = record->head; p; p = p->next, ++i) {
    record->nodes[i].object = reinterpret_cast<collision_object*>(p);
    record->nodes[i].next = i < count ? &record->nodes[i + 1] : nullptr;
  }
  return &record->nodes[1];
}

void list_free(collision_object_list** list) {
  if (!list || !*list) return;
  delete reinterpret_cast<gathered*>((*list - 1)->object);
  *list = nullptr;
}

// The static world's leaves have no owner; an entity reached through a
// dynamic clone answers the clone.
entity_base* owner(collision_object* object) {
  const local_collision_primitive& p = *primitive_of(object);
  if (is_static(p)) return nullptr;
  return p.clone ? p.clone : entity_of(p);
}

// Bit 6 of an entity geometry's third flags byte. A static leaf carries no
// such mark: the static world is crawlable everywhere.
constexpr uint32_t non_crawlable_geometry_flag = 0x40u << 16;

bool is_non_crawlable(collision_object* object) {
  const local_collision_primitive& p = *primitive_of(object);
  if (is_static(p)) return false;
  const collision_geometry* g = entity_of(p)->get_colgeom();
  return g && (g->geometry_flags & non_crawlable_geometry_flag) != 0;
}

bool sphere_test(collision_object* object, const vector3d* centre, float radius, vector3d* contact, vector3d* push) {
  return nearest_on(*primitive_of(object), *centre, radius, *contact, *push);
}

// Strictly inside (a point on a face is not): a box leaf whose sphere test
// at radius 0 lies below its surface, or a convex hull entity in front of no
// face. A mesh has no inside.
bool point_inside(collision_object* object, const vector3d* point) {
  const local_collision_primitive& p = *primitive_of(object);
  if (is_static(p)) {
    if (!subdivision_node_is_box(p.object)) return false;
    vector3d q, n;
    float depth = 0.0f;
    return subdivision_methods_of(p.object).sphere_test(p.object, *point, 0.0f, q, n, &depth) && depth < 0.0f;
  }
  const collision_geometry* g = entity_of(p)->get_colgeom();
  if (!g || g->get_geometry_kind() != colgeom_kind_convex_hull) return false;
  const cg_convex_hull_data* hull = static_cast<const cg_convex_hull*>(g)->hull;
  if (!hull || hull->face_count == 0) return false;
  matrix4x4 transform, inverse;
  local_collision_primitive_transform(p, transform);
  matrix4x4_orthonormal_inverse(inverse, transform);
  const vector3d local = po_transform_point(inverse, *point);
  for (uint32_t f = 0; f < hull->face_count; ++f) {
    const convex_hull_face& face = hull->faces[f];
    const float* v = hull->vertices + 3 * face.vertex[0];
    const float side = face.normal[0] * (local.x - v[0]) + face.normal[1] * (local.y - v[1]) +
                       face.normal[2] * (local.z - v[2]);
    if (!(side < 0.0f)) return false;
  }
  return true;
}

// The physics world's record of the entity (its owner's, for a member): the
// linear velocity of its first body. Read as the other per-frame readers of
// the records do, between the physics steps.
bool record_velocity(entity_base* e, vector3d* out) {
  const phys_entity_record* record = e != nullptr ? phys_entity_map_find(e) : nullptr;
  if (record == nullptr) return false;
  const rigid_body* body = record->first != nullptr ? record->first->body : nullptr;
  *out = body != nullptr ? vector3d(body->velocity.x, body->velocity.y, body->velocity.z) : vector3d(0, 0, 0);
  return true;
}

}  // namespace

void crawl_collision_answers(als_game_source_services& s) {
  s.closest_point = closest_point;
  s.gather = gather;
  s.list_free = list_free;
  s.owner = owner;
  s.is_non_crawlable = is_non_crawlable;
  s.sphere_test = sphere_test;
  s.point_inside = point_inside;
  s.check_line = combat_line_check;
  s.record_velocity = record_velocity;
  biped_physics_anim_answers(s);
}
