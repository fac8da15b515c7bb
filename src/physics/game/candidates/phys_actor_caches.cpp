#include "physics/game/candidates/phys_actor_caches.h"

#include <cstring>
#include <utility>

#include "core/debug/debug.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/services/entity_interface_services.h"
#include "physics/collision_geometry.h"
#include "physics/engine/phys_world.h"
#include "physics/game/phys_records.h"
#include "physics/game/physics_world.h"

namespace {

bool in_biped_physics(const entity_base* e) {
  return interface_table_has_physical(e) && (entity_interfaces().physical_flag_word(e) & 0x80000) != 0;
}

vector3d world_position(const entity_base* e) {
  const matrix4x4& m = *e->world_po;
  return vector3d(m.m[3][0], m.m[3][1], m.m[3][2]);
}

void force_affine(matrix4x4& m) {
  m.m[0][3] = m.m[1][3] = m.m[2][3] = 0.0f;
  m.m[3][3] = 1.0f;
}

// ---- followers ----

phys_dense_pool<kinematic_follower, kinematic_follower_capacity> g_followers("kinematic_follower", true);
bool g_followers_full_said = false;

// ---- moving-actor bodies ----

struct moving_actor_node {
  user_rigid_body* body;
  entity_base* actor;
  uint8_t used;
  uint8_t pad[3];
  moving_actor_node* left;
  moving_actor_node* right;
  int32_t balance;
};
struct moving_actor_traits {
  static uint64_t key(const moving_actor_node* n) { return reinterpret_cast<uintptr_t>(n->actor); }
};
moving_actor_node* g_moving_root = nullptr;
void moving_root_clear() { g_moving_root = nullptr; }
phys_dense_pool<moving_actor_node, moving_actor_body_capacity> g_moving("phys_actor_body", false, moving_root_clear);

// ---- key bases ----

struct key_base_node {
  uint32_t base;
  entity_base* entity;
  uint8_t used;
  uint8_t pad[3];
  key_base_node* next;  // the free list, or the used list
  key_base_node* left;
  key_base_node* right;
  int32_t balance;
};
struct key_base_traits {
  static uint64_t key(const key_base_node* n) { return reinterpret_cast<uintptr_t>(n->entity); }
};
key_base_node g_key_nodes[key_base_capacity];
key_base_node* g_key_free = nullptr;
key_base_node* g_key_used = nullptr;
key_base_node* g_key_root = nullptr;
int32_t g_key_count = 0;

void key_bases_reset() {
  g_key_free = g_key_used = g_key_root = nullptr;
  g_key_count = 0;
  for (int32_t i = key_base_capacity - 1; i >= 0; --i) {
    key_base_node& n = g_key_nodes[i];
    std::memset(&n, 0, sizeof(n));
    n.base = static_cast<uint32_t>(i) * key_base_span;
    n.next = g_key_free;
    g_key_free = &n;
  }
}

struct caches_init {
  caches_init() { phys_actor_caches_reset(); }
} g_caches_init;

}  // namespace

// ---- followers ----

kinematic_follower* follower_acquire() {
  kinematic_follower* f = g_followers.take();
  if (f == nullptr) return nullptr;
  f->used = 0;
  f->body = nullptr;
  f->active = 0;
  f->entity = nullptr;
  return f;
}

void follower_release(kinematic_follower* f) {
  if (f == nullptr) return;
  if (!g_followers.in_use(f)) return;
  f->entity = nullptr;
  g_followers.free(f);  // releases the follower's body first
}

kinematic_follower* follower_of(const entity_base* actor) {
  // Actors carry no pointer to their follower; the pool's records in use
  // are few and a walk finds it. TODO(entity): the actor's follower field,
  // whose place in the actor is not known.
  for (int32_t i = 0; i < g_followers.count(); ++i)
    if (g_followers.at(i)->entity == actor) return g_followers.at(i);
  return nullptr;
}

kinematic_follower* follower_get_or_create(entity_base* e, bool sync) {
  if (e == nullptr || !e->is_actor()) return nullptr;
  const collision_geometry* g = e->get_colgeom();
  if (g == nullptr || g->get_geometry_kind() != colgeom_kind_capsule) return nullptr;
  kinematic_follower* f = follower_of(e);
  if (f == nullptr) {
    f = follower_acquire();
    if (f == nullptr) {
      if (!g_followers_full_said) {
        g_followers_full_said = true;
        debug_printf("OUT_OF_MEMORY, kinematic_follower, INCREASE the follower pool (%d).\n",
                     kinematic_follower_capacity);
      }
      return nullptr;
    }
    kinematic_follower_create(f, e);
    if (sync && f->body != nullptr) {
      // At the actor's pose at once: no first-step jump from a stale place.
      const vector3d p = world_position(e);
      for (matrix4x4* m : {&f->body->pose, &f->body->predicted}) {
        m->m[3][0] = p.x;
        m->m[3][1] = p.y;
        m->m[3][2] = p.z;
      }
      f->last_position = p;
    }
  }
  f->used = 1;
  return f;
}

namespace {
constexpr int32_t follower_request_capacity = 64;
entity_base* g_follower_requests[follower_request_capacity];
int32_t g_follower_request_count = 0;
}  // namespace

kinematic_follower* follower_find_or_request(entity_base* e) {
  if (e == nullptr || !e->is_actor()) return nullptr;
  const collision_geometry* g = e->get_colgeom();
  if (g == nullptr || g->get_geometry_kind() != colgeom_kind_capsule) return nullptr;
  if (kinematic_follower* f = follower_of(e)) {
    f->used = 1;
    return f;
  }
  for (int32_t i = 0; i < g_follower_request_count; ++i)
    if (g_follower_requests[i] == e) return nullptr;
  if (g_follower_request_count < follower_request_capacity) g_follower_requests[g_follower_request_count++] = e;
  return nullptr;
}

int32_t follower_make_requested() {
  // Requests come in job order; the entities' handles give one order that
  // does not depend on it.
  entity_base** r = g_follower_requests;
  const int32_t n = g_follower_request_count;
  for (int32_t i = 1; i < n; ++i)
    for (int32_t j = i; j > 0 && r[j]->handle < r[j - 1]->handle; --j) std::swap(r[j], r[j - 1]);
  g_follower_request_count = 0;
  for (int32_t i = 0; i < n; ++i) follower_get_or_create(r[i], true);
  return n;
}

void follower_frame_update(float dt) {
  for (int32_t i = 0; i < g_followers.count(); ++i) {
    kinematic_follower* f = g_followers.at(i);
    if (!f->active || f->entity == nullptr) continue;
    if (!(f->entity->flags & entity_base::flag_collisions) || in_biped_physics(f->entity)) continue;
    kinematic_follower_update(f, dt);
  }
}

void follower_prune(float dt) {
  for (int32_t i = 0; i < g_followers.count();) {
    kinematic_follower* f = g_followers.at(i);
    if (f->used) {
      f->used = 0;
      kinematic_follower_apply(f, dt);
      ++i;
    } else {
      follower_release(f);  // the last record moved here: look at slot i again
    }
  }
}

int32_t follower_count() { return g_followers.count(); }
kinematic_follower* follower_at(int32_t i) { return g_followers.at(i); }

void kinematic_follower_pool_release_all() { kinematic_follower_pool_release_all(g_followers); }

void kinematic_follower_create(kinematic_follower* f, entity_base* e) {
  f->offset = vector3d(0, 0, 0);
  f->entity = e;
  f->last_position = world_position(e);
  float mass = 2.0f;
  if (interface_table_has_physical(e)) {
    const float m = entity_interfaces().physical_mass(e);
    if (m > 2.0f) mass = m;
  }
  matrix4x4 pose;
  pose.set_identity();
  pose.m[3][0] = f->last_position.x;
  pose.m[3][1] = f->last_position.y;
  pose.m[3][2] = f->last_position.z;
  f->body = phys_pool_alloc_rigid_body(false);
  f->active = 0;
  if (f->body == nullptr) return;  // no body: the follower stays inactive
  const vector4 zero(0, 0, 0, 0);
  f->body->init(mass, vector4(15000, 15000, 15000, 0), pose, zero, zero, 0.0f, 10000);
  f->body->gravity_scale = 0.0f;
  f->body->max_angular_speed = 0.01f;
  f->active = 1;
}

void kinematic_follower_update(kinematic_follower* f, float dt) {
  rigid_body* b = f->body;
  if (b == nullptr) return;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) b->pose.m[r][c] = r == c ? 1.0f : 0.0f;
  f->last_position = world_position(f->entity);
  const vector3d p(b->pose.m[3][0], b->pose.m[3][1], b->pose.m[3][2]);
  b->velocity = vector4((f->last_position.x - p.x) / dt, (f->last_position.y - p.y) / dt,
                        (f->last_position.z - p.z) / dt, 0.0f);
  b->angular_velocity = b->force = b->torque = vector4(0, 0, 0, 0);
}

namespace {
bool follower_drives(const kinematic_follower* f) {
  return f->active && f->body != nullptr && f->entity != nullptr &&
         (f->entity->flags & entity_base::flag_collisions) && !in_biped_physics(f->entity);
}
}  // namespace

void kinematic_follower_apply(kinematic_follower* f, float dt) {
  (void)dt;
  if (!follower_drives(f)) return;
  const vector3d b(f->body->pose.m[3][0], f->body->pose.m[3][1], f->body->pose.m[3][2]);
  const vector3d e = world_position(f->entity);
  f->offset = vector3d(b.x - e.x, b.y - e.y, b.z - e.z);
  matrix4x4& m = *f->entity->world_po;
  force_affine(m);
  m.m[3][0] += f->offset.x;
  m.m[3][1] += f->offset.y;
  m.m[3][2] += f->offset.z;
  // TODO(entity): the actor's displacement operation (and its displaced
  // mark): what an actor does with a displacement, and where the mark is
  // kept, are not known.
  f->entity->flags2 |= entity_base::flags2_transform_changed;
  entity_mark_moved(f->entity->handle);
  // What rides on him moves with him.
  phys_entity_update_after_move(f->entity);
  f->offset = vector3d(b.x - f->last_position.x, b.y - f->last_position.y, b.z - f->last_position.z);
}

void kinematic_follower_write_position(kinematic_follower* f) {
  if (!follower_drives(f)) return;
  matrix4x4& m = *f->entity->world_po;
  force_affine(m);
  m.m[3][0] = f->body->predicted.m[3][0];
  m.m[3][1] = f->body->predicted.m[3][1];
  m.m[3][2] = f->body->predicted.m[3][2];
}

// ---- moving-actor bodies ----

rigid_body* moving_actor_body(entity_base* e) {
  if (e == nullptr || !e->is_actor()) return phys_world_body();
  moving_actor_node* n = phys_avl_find<moving_actor_node, moving_actor_traits>(g_moving_root, reinterpret_cast<uintptr_t>(e));
  if (n != nullptr) {
    n->used = 1;
    return n->body;
  }
  const actor* a = static_cast<const actor*>(e);
  if (!a->is_motion_active()) return phys_world_body();
  const motion_record* motion = a->get_motion_record();
  const vector4 displacement(motion->delta.m[3][0], motion->delta.m[3][1], motion->delta.m[3][2], 0.0f);
  if (displacement.x * displacement.x + displacement.y * displacement.y + displacement.z * displacement.z <= 0.0001f)
    return phys_world_body();
  n = g_moving.take();
  if (n == nullptr) return phys_world_body();
  n->body = phys_pool_alloc_user_rigid_body(true);
  if (n->body == nullptr) {
    g_moving.free(n);
    return phys_world_body();
  }
  force_affine(*e->world_po);
  n->body->init(e->world_po, displacement);
  n->actor = e;
  phys_avl_insert<moving_actor_node, moving_actor_traits>(&g_moving_root, n);
  n->used = 1;
  return n->body;
}

void moving_actor_body_remove(entity_base* e) {
  moving_actor_node* n = phys_avl_erase<moving_actor_node, moving_actor_traits>(&g_moving_root, reinterpret_cast<uintptr_t>(e));
  if (n == nullptr) return;
  phys_free_user_rigid_body(n->body);
  n->body = nullptr;
  n->actor = nullptr;
  g_moving.free(n);
}

void phys_actor_caches_release(entity_base* actor) {
  if (actor == nullptr) return;
  if (kinematic_follower* f = follower_of(actor)) follower_release(f);
  moving_actor_body_remove(actor);
}

void moving_actor_body_sweep() {
  for (int32_t i = 0; i < g_moving.count();) {
    moving_actor_node* n = g_moving.at(i);
    if (n->used) {
      n->used = 0;
      ++i;
    } else {
      moving_actor_body_remove(n->actor);
    }
  }
}

int32_t moving_actor_body_count() { return g_moving.count(); }

// ---- key bases ----

uint32_t key_base_get(entity_base* e) {
  key_base_node* n = phys_avl_find<key_base_node, key_base_traits>(g_key_root, reinterpret_cast<uintptr_t>(e));
  if (n == nullptr) {
    if (g_key_free == nullptr) return key_base_none;
    n = g_key_free;
    g_key_free = n->next;
    n->next = g_key_used;
    g_key_used = n;
    n->entity = e;
    phys_avl_insert<key_base_node, key_base_traits>(&g_key_root, n);
    ++g_key_count;
  }
  n->used = 1;
  return n->base;
}

void key_base_sweep() {
  key_base_node** link = &g_key_used;
  while (*link != nullptr) {
    key_base_node* n = *link;
    if (n->used) {
      n->used = 0;
      link = &n->next;
      continue;
    }
    *link = n->next;
    phys_avl_erase<key_base_node, key_base_traits>(&g_key_root, reinterpret_cast<uintptr_t>(n->entity));
    n->entity = nullptr;
    n->next = g_key_free;
    g_key_free = n;
    --g_key_count;
  }
}

int32_t key_base_count() { return g_key_count; }

void phys_actor_caches_reset() {
  // Bodies belong to the physics world, which may be gone already: the
  // records are forgotten, not their bodies released.
  g_followers.pool.count = 0;  // forgotten, bodies and all
  g_followers.reset();
  g_followers_full_said = false;
  g_moving.reset();
  key_bases_reset();
  g_follower_request_count = 0;
}
