#include "physics/actor_collision_services.h"

#include "core/math/geometry/segment_geometry.h"
#include "entity/actor/actor.h"
#include "entity/events/entity_event_services.h"
#include "entity/actor/actor_services.h"
#include "physics/collision/entities/capsule_updater.h"
#include "physics/collision/entities/entity_search_answers.h"
#include "physics/collision_geometry.h"
#include "physics/game/candidates/convex_tests.h"
#include "physics/game/candidates/phys_actor_caches.h"
#include "physics/game/physics_world.h"
#include "physics/game/props/rigid_body_event.h"

namespace {

uint32_t kind(const collision_geometry* g) { return g->get_geometry_kind(); }
uint32_t flag_word(const collision_geometry* g) { return g->geometry_flags; }
void set_flag_word(collision_geometry* g, uint32_t word) { g->geometry_flags = word; }
bool is_runtime_owned(const collision_geometry* g) { return g->is_runtime_created(); }
void set_owner(collision_geometry* g, actor* owner) { g->owner = owner; }
float radius(const collision_geometry* g) { return g->get_radius(); }
void local_centre(const collision_geometry* g, vector3d& out) { out = g->get_centre(); }

void capsule(const collision_geometry* g, vector3d& end_a, vector3d& end_b, float& r) {
  if (g->get_geometry_kind() != colgeom_kind_capsule) {
    end_a = end_b = g->get_centre();
    r = g->get_radius();
    return;
  }
  const auto* c = static_cast<const collision_capsule*>(g);
  end_a = c->end_a;
  end_b = c->end_b;
  r = c->radius;
}

// The segment against the geometry under the transform, or, without one,
// against the sphere of the radius at the transform's position.
bool segment_against(const vector3d& p0, const vector3d& p1, const collision_geometry* g, const matrix4x4& transform,
                     vector3d* hit, vector3d* normal, float radius) {
  vector3d point, n;
  if (g != nullptr) {
    matrix4x4 po = transform;  // the test resets the fourth column of what it is given
    if (!segment_vs_colgeom(p0, p1, *g, po, point, n)) return false;
  } else {
    const vector3d centre(transform.m[3][0], transform.m[3][1], transform.m[3][2]);
    if (!segment_sphere_first_hit(p0, p1, centre, radius, point)) return false;
    n = vector3d(p0.x - point.x, p0.y - point.y, p0.z - point.z);
    n.normalize();
  }
  if (hit != nullptr) *hit = point;
  if (normal != nullptr) *normal = n;
  return true;
}

bool segment_test(const vector3d& p1, const vector3d& p2, actor* a, collision_geometry* g, vector3d* hit,
                  vector3d* normal, float radius) {
  if (a == nullptr || a->world_po == nullptr) return false;
  return segment_against(p1, p2, g, *a->world_po, hit, normal, radius);
}

// A loaded geometry lets go of what it holds and stays where it lies.
void release(collision_geometry* g) { g->release_members(); }
// The geometry keeps no transform of its own: a new one only marks it, for
// the snapshots the next query builds from the owner's po.
void set_transform(collision_geometry* g, const matrix4x4&) { g->mark(0); }
void clear_dirty(collision_geometry* g) { g->transform_marked = 0; }
// The record is an entity record of the physics world (its address, 32-bit);
// anything that is not a live record of the pool is left alone.
void release_attachment(uint32_t record) {
  phys_entity_record_destroy(reinterpret_cast<phys_entity_record*>(static_cast<uintptr_t>(record)));
}

void bind_updater(capsule_updater* u, actor* owner) { u->bind(owner); }
void update_updater(capsule_updater* u, uint32_t force) { actor_collision_capsule_update(u, force != 0); }
// The record lies in the image as stored; its two pointers are bound again
// after loading.
void updater_unmash(capsule_updater* u, mash_info*, uint32_t) {
  u->owner = nullptr;
  u->capsule = nullptr;
}
void updater_post_unmash(capsule_updater* u) {
  u->previous_mode = u->mode;
  u->flags |= capsule_flag_loaded;
}
bool updater_is_loaded(const capsule_updater* u) { return (u->flags & capsule_flag_loaded) != 0; }
void release_updater(capsule_updater* u) {
  u->owner = nullptr;
  u->capsule = nullptr;
}
// A dying actor's physics record goes with it (a member's record is its
// owner's, which outlives it); so do the caches keyed by its address.
void destroy_entity_record(actor* a) {
  phys_entity_record* r = phys_entity_map_find(a);
  if (r != nullptr && r->owner == a) phys_entity_record_destroy(r);
}
void remove_from_world(actor* a) { phys_actor_caches_release(a); }
// Geometry made at run time (a clone, a capsule given at set-up) is its
// actor's own and goes when the actor lets it go.
void destroy(collision_geometry* g) { delete g; }
// A loaded geometry binds its mesh or hull block by key.
void post_unmash(collision_geometry* g) { g->post_unmash(); }

}  // namespace

bool actor_segment_test(const vector3d& p0, const vector3d& p1, actor* a, const matrix4x4& transform, vector3d* hit,
                        vector3d* normal, float radius) {
  return a != nullptr && segment_against(p0, p1, a->get_colgeom(), transform, hit, normal, radius);
}

actor_physics_services actor_body_query_services() {
  actor_physics_services s{};
  s.kind = &kind;
  s.flag_word = &flag_word;
  s.set_flag_word = &set_flag_word;
  s.is_runtime_owned = &is_runtime_owned;
  s.set_owner = &set_owner;
  s.radius = &radius;
  s.local_centre = &local_centre;
  s.capsule = &capsule;
  s.segment_test = &segment_test;
  return s;
}

actor_physics_services actor_collision_services() {
  actor_physics_services s = actor_body_query_services();
  s.release = &release;
  s.set_transform = &set_transform;
  s.clear_dirty = &clear_dirty;
  s.release_attachment = &release_attachment;
  s.create_updater = &capsule_updater_create;
  s.bind_updater = &bind_updater;
  s.update_updater = &update_updater;
  s.updater_unmash = &updater_unmash;
  s.updater_post_unmash = &updater_post_unmash;
  s.updater_is_loaded = &updater_is_loaded;
  s.release_updater = &release_updater;
  s.free_updater = &capsule_updater_free;
  s.post_unmash = &post_unmash;
  s.destroy_entity_record = &destroy_entity_record;
  s.remove_from_world = &remove_from_world;
  s.destroy = &destroy;
  return s;
}

namespace {

// The two handles of a contact event and the first body's velocity relative
// to the second's (zero for the world).
bool collision_event_data(event* e, uint32_t* first, uint32_t* other, vector3d* velocity) {
  if (e == nullptr || (e->get_class_hash() != rigid_body_event::mash_class_hash &&
                       !e->derives_from(rigid_body_event::mash_class_hash)))
    return false;
  const auto* r = static_cast<const rigid_body_event*>(e);
  *first = r->handle_a;
  *other = r->handle_b;
  *velocity = vector3d(r->velocity_a[0] - r->velocity_b[0], r->velocity_a[1] - r->velocity_b[1],
                       r->velocity_a[2] - r->velocity_b[2]);
  return true;
}

}  // namespace

void install_actor_collision_services() {
  actor_physics_services s = actor_collision_services();
  s.ragdoll_collision = &collision_event_data;
  entity_search_answers(s);
  actor_physics.install(s);
}

void remove_actor_collision_services() { actor_physics.reset(); }
