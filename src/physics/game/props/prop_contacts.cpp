#include "physics/game/props/prop_contacts.h"

#include <cmath>
#include <new>
#include <utility>

#include "core/debug/debug.h"
#include "core/locks/recursive_lock.h"
#include "core/strings/string_hash.h"
#include "entity/events/event_registry.h"
#include "entity/model/entity_base.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/local_collision_query.h"
#include "physics/collision_geometry.h"
#include "physics/engine/gjk/gjk_geom.h"
#include "physics/engine/phys_world.h"
#include "physics/game/candidates/gjk_pair_cache.h"
#include "physics/game/candidates/phys_proxy.h"
#include "physics/game/physics_world.h"
#include "physics/game/props/prop_stage_ops.h"
#include "physics/game/props/vehicle_wheels.h"

phys_contact_stage g_phys_contacts{};

float phys_prop_coefficients[2] = {0.6f, 0.3f};
float phys_vehicle_coefficients[2] = {0.4f, 0.3f};
float phys_capsule_coefficients[2] = {0.2f, 0.0f};
float phys_prop_tunnel_margin = 0.095f;

namespace {

thread_local phys_work_order t_order{0, 0};
bool g_requests_full_said = false;

// The start requests take records from every collision job: each change is
// a few stores under this lock.
recursive_lock g_lists_lock{};

// The pair tests and prop pairs a collision job makes go on its slot's own
// lists, which no other job touches while it runs; sorting the sub-step's
// lists gathers them first, and the work order makes the gathering order
// no matter. Off a job (the main thread's passes) records go straight on
// the shared lists.
struct alignas(64) slot_lists {
  phys_pair_test* pairs_first;
  phys_pair_test* pairs_last;
  phys_prop_pair* prop_pairs;  // newest first
};
slot_lists g_slot_lists[phys_proxy_job_slots];
thread_local slot_lists* t_lists = nullptr;

template <class T>
T* carve(uint32_t alignment) {
  if (g_phys_candidates.arena == nullptr) return nullptr;
  return static_cast<T*>(phys_scratch_arena_alloc(*g_phys_candidates.arena, sizeof(T), alignment));
}

bool order_less(const phys_work_order& a, const phys_work_order& b) {
  return a.item != b.item ? a.item < b.item : a.seq < b.seq;
}

// Stable merge sort of a singly linked list by a record's order.
template <class T, class Next, class Less>
T* list_sort(T* head, Next next, Less less) {
  if (head == nullptr || next(head) == nullptr) return head;
  T* slow = head;
  for (T* fast = next(head); fast != nullptr && next(fast) != nullptr; fast = next(next(fast))) slow = next(slow);
  T* second = next(slow);
  next(slow) = nullptr;
  T* a = list_sort(head, next, less);
  T* b = list_sort(second, next, less);
  T* out = nullptr;
  T** tail = &out;
  while (a != nullptr && b != nullptr) {
    T*& pick = less(*b, *a) ? b : a;  // ties keep the first list's record first
    *tail = pick;
    tail = &next(pick);
    pick = next(pick);
  }
  *tail = a != nullptr ? a : b;
  return out;
}

uint32_t shape_key(const phys_gjk_geom* shape) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(shape)); }

bool has_capsule_geometry(const entity_base* e) {
  const collision_geometry* g = e ? e->get_colgeom() : nullptr;
  return g != nullptr && g->get_geometry_kind() == colgeom_kind_capsule;
}

// The pose the second side's contact points are expressed relative to: the
// second body's predicted pose, none (the world's axes) for the world body.
const matrix4x4* contact_pose(rigid_body* b) {
  return b == nullptr || (b->flags & rigid_body_world) ? nullptr : &b->predicted;
}

}  // namespace

void phys_pair_queue(const phys_gjk_geom* shape_a, const matrix4x4* pose_a, rigid_body* body_a,
                     const matrix4x4* shape_to_body_a, uint32_t key_a, const phys_gjk_geom* shape_b,
                     const matrix4x4* pose_b, rigid_body* body_b, uint32_t key_b, const float coefficients[2],
                     const uint32_t settings[2], uint32_t user, bool capsule_b) {
  gjk_cache_record* cache = gjk_pair_cache_get(key_a, key_b, true);
  if (capsule_b && cache != nullptr && (cache->gjk.flags & gjk_cache_simplex))
    gjk_cache_snap_to_capsule(cache->gjk.points_b, cache->gjk.point_count,
                              *static_cast<const phys_gjk_geom_capsule*>(shape_b));
  phys_pair_test* t = carve<phys_pair_test>(4);
  if (t == nullptr) return;  // the arena is full: the pair is not tested
  phys_collision_pair& p = t->pair;
  p.shape_a = shape_a;
  p.shape_b = shape_b;
  p.pose_a = pose_a;
  p.pose_b = pose_b;
  // The first side's points stay about the first body's centre in its axes
  // (the solver's lever arms); the second side's go into the second body's.
  p.contact_pose_a = shape_to_body_a;
  p.contact_pose_b = contact_pose(body_b);
  p.body_a = body_a;
  p.body_b = body_b;
  p.cache = cache != nullptr ? &cache->gjk : nullptr;
  p.material[0] = coefficients[0];
  p.material[1] = coefficients[1];
  p.settings[0] = settings[0];
  p.settings[1] = settings[1];
  p.settings[2] = user;
  p.state = g_phys_contacts.work_block;
  p.result = nullptr;
  p.filter = nullptr;
  p.contact_context = g_phys_contacts.collector;
  p.next = nullptr;
  t->order = phys_work_order_next();
  t->user = user;
  auto append = [t](phys_pair_test*& first, phys_pair_test*& last) {
    if (last != nullptr)
      last->pair.next = &t->pair;
    else
      first = t;
    last = t;
  };
  if (t_lists != nullptr) {
    append(t_lists->pairs_first, t_lists->pairs_last);
    return;
  }
  const recursive_lock_guard lists(&g_lists_lock);
  append(g_phys_contacts.pairs_first, g_phys_contacts.pairs_last);
}

bool phys_entity_listens_for_contacts(const entity_base* e) {
  static const uint32_t collide_prop = string_hash("COLLIDE_PROP").value;
  static const uint32_t collide_vehicle = string_hash("COLLIDE_VEHICLE").value;
  return e != nullptr &&
         (event_has_callbacks(e->handle, collide_prop) || event_has_callbacks(e->handle, collide_vehicle));
}

// ---- work order ----

void phys_work_item_begin(uint32_t item) { t_order = {item, 0}; }
void phys_work_slot_begin(int32_t slot) {
  t_lists = slot >= 0 && slot < phys_proxy_job_slots ? &g_slot_lists[slot] : nullptr;
}
void phys_work_slots_clear() {
  for (slot_lists& s : g_slot_lists) s = slot_lists{};
}
phys_work_order phys_work_order_next() { return {t_order.item, t_order.seq++}; }

// ---- start requests ----

bool phys_start_requested(const entity_base* e) {
  const recursive_lock_guard lists(&g_lists_lock);
  for (int32_t i = 0; i < g_phys_contacts.request_count; ++i)
    if (g_phys_contacts.requests[i].entity == e) return true;
  return false;
}

bool phys_start_requested_before_now(const entity_base* e) {
  const recursive_lock_guard lists(&g_lists_lock);
  for (int32_t i = 0; i < g_phys_contacts.request_count; ++i)
    if (g_phys_contacts.requests[i].entity == e) return order_less(g_phys_contacts.requests[i].order, t_order);
  return false;
}

bool phys_request_start(entity_base* e) {
  // An entity touched by several jobs keeps the earliest work order of those
  // that asked: the jobs ask in whatever order they run, the inline run in
  // work order, and the starts run in the order kept.
  const phys_work_order order = phys_work_order_next();
  const recursive_lock_guard lists(&g_lists_lock);
  for (int32_t i = 0; i < g_phys_contacts.request_count; ++i)
    if (g_phys_contacts.requests[i].entity == e) {
      if (order_less(order, g_phys_contacts.requests[i].order)) g_phys_contacts.requests[i].order = order;
      return true;
    }
  if (g_phys_contacts.request_count >= phys_contact_stage::max_requests) {
    if (!g_requests_full_said) {
      g_requests_full_said = true;
      debug_printf("phys_request_start: more than %d props touched in one batch; the rest start later.\n",
                   phys_contact_stage::max_requests);
    }
    return false;
  }
  g_phys_contacts.requests[g_phys_contacts.request_count++] = {e, order};
  return true;
}

int32_t phys_run_start_requests() {
  phys_start_request* r = g_phys_contacts.requests;
  const int32_t n = g_phys_contacts.request_count;
  for (int32_t i = 1; i < n; ++i)  // few: insertion sort, stable
    for (int32_t j = i; j > 0 && order_less(r[j].order, r[j - 1].order); --j) std::swap(r[j], r[j - 1]);
  g_phys_contacts.request_count = 0;
  for (int32_t i = 0; i < n; ++i) phys_start_prop(r[i].entity, 1);
  return n;
}

// ---- order ----

void phys_contacts_sort() {
  auto pair_next = [](phys_pair_test* t) -> phys_pair_test*& {
    return *reinterpret_cast<phys_pair_test**>(&t->pair.next);
  };
  // The jobs' own lists join the shared ones (the sort gives the order).
  for (slot_lists& s : g_slot_lists) {
    if (s.pairs_first != nullptr) {
      if (g_phys_contacts.pairs_last != nullptr)
        g_phys_contacts.pairs_last->pair.next = &s.pairs_first->pair;
      else
        g_phys_contacts.pairs_first = s.pairs_first;
      g_phys_contacts.pairs_last = s.pairs_last;
    }
    while (s.prop_pairs != nullptr) {
      phys_prop_pair* p = s.prop_pairs;
      s.prop_pairs = p->next;
      p->next = g_phys_contacts.prop_pairs;
      g_phys_contacts.prop_pairs = p;
    }
    s = slot_lists{};
  }
  g_phys_contacts.pairs_first = list_sort(g_phys_contacts.pairs_first, pair_next,
                                          [](const phys_pair_test& a, const phys_pair_test& b) {
                                            return order_less(a.order, b.order);
                                          });
  g_phys_contacts.pairs_last = g_phys_contacts.pairs_first;
  while (g_phys_contacts.pairs_last != nullptr && g_phys_contacts.pairs_last->pair.next != nullptr)
    g_phys_contacts.pairs_last = reinterpret_cast<phys_pair_test*>(g_phys_contacts.pairs_last->pair.next);
  // Newest first: the inline run's list is in descending order.
  g_phys_contacts.prop_pairs =
      list_sort(g_phys_contacts.prop_pairs, [](phys_prop_pair* p) -> phys_prop_pair*& { return p->next; },
                [](const phys_prop_pair& a, const phys_prop_pair& b) { return order_less(b.order, a.order); });
}

// ---- pair tests ----

phys_prop_pair* phys_prop_pair_add(entity_base* ragdoll_entity, phys_body_record* first, phys_body_record* second,
                                   phys_collision_proxy* touched) {
  phys_prop_pair* p = carve<phys_prop_pair>(4);
  if (p == nullptr) return nullptr;
  const phys_work_order order = phys_work_order_next();
  if (t_lists != nullptr) {
    *p = {ragdoll_entity, first, second, touched, t_lists->prop_pairs, order};
    t_lists->prop_pairs = p;
    return p;
  }
  const recursive_lock_guard lists(&g_lists_lock);
  *p = {ragdoll_entity, first, second, touched, g_phys_contacts.prop_pairs, order};
  g_phys_contacts.prop_pairs = p;
  return p;
}

void pair_test_prop_prop(phys_body_record* a, phys_body_record* b, const float coefficients[2],
                         const uint32_t settings[2], uint32_t user) {
  phys_pair_queue(a->shape(), &a->predicted, a->body, &a->offset, shape_key(a->shape()), b->shape(), &b->predicted,
                  b->body, shape_key(b->shape()), coefficients, settings, user, false);
}

void pair_test_prop_proxy(phys_body_record* a, phys_collision_proxy* p, const float coefficients[2],
                          const uint32_t settings[2], uint32_t user) {
  phys_pair_queue(a->shape(), &a->predicted, a->body, &a->offset, shape_key(a->shape()), p->shape, p->transform,
                  p->owner_body, p->key, coefficients, settings, user, has_capsule_geometry(p->entity));
}

bool phys_touch_test(const phys_gjk_geom* shape, const matrix4x4* pose, rigid_body* body, phys_collision_proxy* p) {
  gjk_cache_record* cache = gjk_pair_cache_get(shape_key(shape), p->key, true);
  if (has_capsule_geometry(p->entity) && cache != nullptr && (cache->gjk.flags & gjk_cache_simplex))
    gjk_cache_snap_to_capsule(cache->gjk.points_b, cache->gjk.point_count,
                              *static_cast<const phys_gjk_geom_capsule*>(p->shape));
  alignas(16) phys_gjk_state state;
  phys_collision_pair pair{};
  pair.shape_a = shape;
  pair.shape_b = p->shape;
  pair.pose_a = pose;
  pair.pose_b = p->transform;
  pair.body_a = body;
  pair.body_b = p->owner_body;
  pair.cache = cache != nullptr ? &cache->gjk : nullptr;
  pair.state = &state;
  return phys_gjk_query(state, pair, 0.1f, true);
}

bool touch_test_prop_proxy(phys_body_record* a, phys_collision_proxy* p) {
  return phys_touch_test(a->shape(), &a->predicted, a->body, p);
}

local_collision_primitive* phys_gather_candidates(primitive_list_t& pool, const local_collision::entfilter_base& filter,
                                                  phys_query_context& context) {
  const local_collision::static_colgeom_filter_accept_all_t statics;
  local_collision_primitive* hits =
      local_collision_query_segment(pool, context.box_min, context.box_max, &filter, &statics, local_collision_query());
  proxy_gather(hits, context);
  return hits;
}

// ---- the prop job ----

void prop_body_contacts(phys_body_record* r, phys_query_context& context, bool listens) {
  entity_base* e = r->entity;
  rigid_body* rb = r->body;
  const bool vehicle = e->is_vehicle();
  const float* coefficients = vehicle ? phys_vehicle_coefficients : phys_prop_coefficients;

  // Tunnelling guard: a fast body is put back before a surface its path from
  // the last safe position crossed.
  const vector3d p(rb->predicted.m[3][0], rb->predicted.m[3][1], rb->predicted.m[3][2]);
  vector3d c(0, 0, 0);
  if (rb->flags & rigid_body_swept) {
    const vector3d ref = r->reference;
    vector3d hit, normal;
    phys_proxy_list list{context.list.head, context.list.link};
    if (proxy_segment_query(list, ref, p, hit, normal) &&
        normal.x * (hit.x - ref.x) + normal.y * (hit.y - ref.y) + normal.z * (hit.z - ref.z) < 0.0f) {
      const vector3d d(ref.x - p.x, ref.y - p.y, ref.z - p.z);
      const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      const float s = len > 0.0f ? phys_prop_tunnel_margin * 0.95f / len : 0.0f;
      c = vector3d(hit.x - p.x + d.x * s, hit.y - p.y + d.y * s, hit.z - p.z + d.z * s);
      for (int a = 0; a < 3; ++a) {
        const float ca = a == 0 ? c.x : a == 1 ? c.y : c.z;
        rb->predicted.m[3][a] += ca;
        r->predicted.m[3][a] += ca;
      }
      r->bounds_min = vector3d(r->bounds_min.x + c.x, r->bounds_min.y + c.y, r->bounds_min.z + c.z);
      r->bounds_max = vector3d(r->bounds_max.x + c.x, r->bounds_max.y + c.y, r->bounds_max.z + c.z);
    }
  }
  r->reference = vector3d(p.x + c.x, p.y + c.y, p.z + c.z);
  // A vehicle finds the ground under its wheels among its own candidates.
  if (vehicle) {
    if (phys_vehicle* wheels = phys_vehicle_of(e))
      phys_vehicle_wheel_rays(*wheels, rb->predicted, phys_proxy_list{context.list.head, context.list.link});
  }

  const uint32_t solid_settings[2] = {0, 0};
  bool static_pair_recorded = false;
  for (phys_collision_proxy* x = context.list.head; x != nullptr; x = x->links[context.list.link]) {
    entity_base* other = x->entity;
    if (other != nullptr && (other == e || (other->flags2 & entity_flags2_has_body) || !actors_may_collide(e, other)))
      continue;
    if (!phys_bounds_overlap(x->bounds_min, x->bounds_max, &r->bounds_min.x, &r->bounds_max.x)) continue;
    const bool solid = other == nullptr || (r->record->mode & phys_mode_no_prop_pairs) ||
                       phys_entity_record_is_stable(r->record) || !entity_physics_flag_test(other) ||
                       !entity_has_mesh_or_hull(other);
    if (solid) {
      if (listens && (other != nullptr || !static_pair_recorded)) {
        phys_prop_pair_add(nullptr, r, nullptr, x);
        if (other == nullptr) static_pair_recorded = true;
      }
      pair_test_prop_proxy(r, x, has_capsule_geometry(other) ? phys_capsule_coefficients : coefficients,
                           solid_settings, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(other)));
    } else if (touch_test_prop_proxy(r, x)) {
      // A prop-able entity without a body, touched by a moving prop: the
      // stage starts it after the batch, and its body joins this sub-step.
      // Every prop that touches it asks (its touch test warms its own pair
      // cache whichever job asked first).
      phys_request_start(other);
    }
  }
}

void prop_collision_work(prop_query_record* q, int32_t slot) {
  primitive_list_t pool;
  const prop_entfilter_t filter;
  phys_query_context context{};
  context.box_min = q->box_min;
  context.box_max = q->box_max;
  context.centre = q->centre;
  context.radius = q->radius;
  context.list = {nullptr, slot};
  local_collision_primitive* hits = phys_gather_candidates(pool, filter, context);
  for (prop_query_record* m = q; m != nullptr; m = m->next) prop_body_contacts(m->body, context, m->listens);
  local_collision_release(pool, &hits);
}
