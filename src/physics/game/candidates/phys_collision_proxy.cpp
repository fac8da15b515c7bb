#include "physics/game/candidates/phys_collision_proxy.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "core/debug/debug.h"
#include "entity/model/entity_base.h"
#include "physics/collision/subdivision/box_leaf.h"
#include "physics/collision/queries/local_collision_query.h"
#include "physics/collision/static_world/mesh_collision.h"
#include "physics/collision/static_world/region_lists.h"
#include "physics/collision/subdivision/snapshot_nodes.h"
#include "physics/collision_geometry.h"
#include "physics/engine/gjk/gjk_geom.h"
#include "physics/engine/phys_world.h"
#include "physics/game/candidates/phys_actor_caches.h"
#include "physics/game/phys_records.h"

phys_candidate_set g_phys_candidates{};
phys_proxy_reports g_phys_proxy_reports{};

namespace {

struct proxy_traits {
  static uint64_t key(const phys_collision_proxy* p) { return p->key; }
};

bool g_said_out_of_range = false;
bool g_said_no_key_base = false;
bool g_said_not_carved = false;

void force_affine(matrix4x4& m) {
  m.m[0][3] = m.m[1][3] = m.m[2][3] = 0.0f;
  m.m[3][3] = 1.0f;
}

void say_not_carved();

// A record from the sub-step's arena; null (said once) when it is full.
template <class T>
T* carve(uint32_t alignment) {
  void* at = g_phys_candidates.arena ? phys_scratch_arena_alloc(*g_phys_candidates.arena, sizeof(T), alignment)
                                     : nullptr;
  if (at == nullptr) say_not_carved();
  return static_cast<T*>(at);
}

// Counted and said from any job: the count is atomic and the line goes out
// once, from whichever job turns the flag.
void count_report(uint32_t& count) { __atomic_fetch_add(&count, 1u, __ATOMIC_RELAXED); }
bool say_once(bool& said) { return !__atomic_exchange_n(&said, true, __ATOMIC_RELAXED); }

void say_not_carved() {
  count_report(g_phys_proxy_reports.candidates_not_carved);
  if (!say_once(g_said_not_carved)) return;
  debug_printf("phys_collision_proxy: the scratch arena is full, candidates are skipped this sub-step.\n");
}

// A new candidate for the key, in the tree; null when the arena is full.
phys_collision_proxy* new_candidate(uint32_t key) {
  phys_collision_proxy* p = carve<phys_collision_proxy>(4);
  if (p == nullptr) return nullptr;
  *p = phys_collision_proxy{};
  p->key = key;
  return p;
}

phys_candidate_stripe& stripe_of(uint32_t key) { return g_phys_candidates.stripes[phys_candidate_stripe_of(key)]; }

// The candidates each thread met in the running sub-step, by key. A filed
// candidate stays as it is until the sub-step ends, so a job takes one it
// met before from here, without its stripe's lock: every group's query asks
// for the ground and the walls around it, and those stripes' locks passed
// between the jobs at each ask. The clears move the sub-step's count on.
uint32_t g_candidates_sub_step = 0;
struct met_candidates {
  static constexpr uint32_t slots = 64;
  uint32_t sub_step = 0;
  // An empty slot holds no candidate: key 0 is a real key (the first key
  // range's first patch), so the key alone cannot say a slot is empty.
  uint32_t keys[slots] = {};
  phys_collision_proxy* candidates[slots] = {};
};
thread_local met_candidates t_met;
uint32_t met_slot(uint32_t key) { return (key * 2654435761u) >> 26; }
phys_collision_proxy* met_before(uint32_t key) {
  if (t_met.sub_step != g_candidates_sub_step) {
    t_met.sub_step = g_candidates_sub_step;
    std::fill(std::begin(t_met.keys), std::end(t_met.keys), 0u);
    std::fill(std::begin(t_met.candidates), std::end(t_met.candidates), nullptr);
  }
  const uint32_t i = met_slot(key);
  return t_met.keys[i] == key ? t_met.candidates[i] : nullptr;
}
void remember_met(uint32_t key, phys_collision_proxy* p) {
  const uint32_t i = met_slot(key);
  t_met.keys[i] = key;
  t_met.candidates[i] = p;
}

void compute_bounds(phys_collision_proxy* p) {
  p->shape->get_bounds(*reinterpret_cast<vector3d*>(p->bounds_min), *reinterpret_cast<vector3d*>(p->bounds_max),
                       *p->transform);
  p->bounds_valid = 1;
}

// The key's candidate of the sub-step: one this thread met before, or the
// filed one, or one made, filled by `fill` (false: it did not fit the
// arena) and filed under the stripe's lock. Null when none could be made;
// the next job tries again.
template <typename Fill>
phys_collision_proxy* find_or_file(uint32_t key, Fill&& fill) {
  if (phys_collision_proxy* met = met_before(key)) return met;
  phys_candidate_stripe& s = stripe_of(key);
  const recursive_lock_guard hold(&s.lock);
  phys_collision_proxy* p = phys_avl_find<phys_collision_proxy, proxy_traits>(s.root, key);
  if (p == nullptr) {
    p = new_candidate(key);
    if (p == nullptr || !fill(p)) return nullptr;
    compute_bounds(p);
    phys_avl_insert<phys_collision_proxy, proxy_traits>(&s.root, p);
  }
  remember_met(key, p);
  return p;
}

void push(phys_collision_proxy* p, phys_query_context& c) {
  p->links[c.list.link] = c.list.head;
  c.list.head = p;
}

bool overlaps_query(const phys_collision_proxy* p, const phys_query_context& c) {
  return phys_bounds_overlap(p->bounds_min, p->bounds_max, &c.box_min.x, &c.box_max.x);
}

// Fills an entity hit: its shape by geometry kind, pose and body. False when
// a shape did not fit the arena.
bool fill_entity(phys_collision_proxy* p, entity_base* e) {
  const collision_geometry* g = e->get_colgeom();
  if (g == nullptr) return false;
  p->entity = e;
  switch (g->get_geometry_kind()) {
    case colgeom_kind_mesh: {
      auto* shape = carve<phys_gjk_geom_cg_mesh>(4);
      if (shape == nullptr) return false;
      const auto* mesh = static_cast<const cg_mesh*>(g);
      p->shape = new (shape) phys_gjk_geom_cg_mesh(mesh);
      p->surface_id = mesh->mesh ? mesh->mesh->material_id : 0;
      break;
    }
    case colgeom_kind_convex_hull: {
      auto* shape = carve<phys_gjk_geom_convex_hull>(4);
      if (shape == nullptr) return false;
      const auto* hull = static_cast<const cg_convex_hull*>(g);
      p->shape = new (shape) phys_gjk_geom_convex_hull(hull->hull);
      p->surface_id = hull->hull ? hull->hull->material : 0;
      break;
    }
    default: {
      auto* shape = carve<phys_gjk_geom_capsule>(4);
      if (shape == nullptr) return false;
      const auto* capsule = static_cast<const collision_capsule*>(g);
      p->shape = new (shape) phys_gjk_geom_capsule(&capsule->end_a.x);
      p->surface_id = 0;
      break;
    }
  }
  force_affine(*e->world_po);
  p->transform = e->world_po;
  const recursive_lock_guard caches(&g_phys_candidates.lock);
  if (kinematic_follower* f = follower_find_or_request(e); f != nullptr && f->body != nullptr) {
    p->owner_body = f->body;
  } else if (entity_is_fixed_physics_geometry(e)) {
    p->owner_body = phys_world_body();
  } else {
    p->owner_body = moving_actor_body(e);
    if (p->owner_body != nullptr && (p->owner_body->flags & rigid_body_user)) p->transform = &p->owner_body->predicted;
  }
  return true;
}

// A box leaf: a box shape about the origin of the leaf's own frame.
bool fill_box_leaf(phys_collision_proxy* p, const void* leaf) {
  auto* shape = carve<phys_gjk_geom_obb>(16);
  auto* pose = carve<matrix4x4>(4);
  if (shape == nullptr || pose == nullptr) return false;
  vector3d half;
  leaf_node_get_matrix(leaf, *pose, half);
  p->shape = new (shape) phys_gjk_geom_obb(vector4(half.x, half.y, half.z, 0.0f), vector4(0, 0, 0, 0));
  p->transform = pose;
  p->owner_body = phys_world_body();
  p->surface_id = 0;
  p->large = half.x > phys_proxy_large_box_extent || half.y > phys_proxy_large_box_extent ||
             half.z > phys_proxy_large_box_extent;
  return true;
}

bool fill_hull_leaf(phys_collision_proxy* p, const void* leaf) {
  const auto* node = static_cast<const convex_hull_leaf*>(leaf);
  if (node->hull == nullptr) return false;
  auto* shape = carve<phys_gjk_geom_convex_hull>(4);
  if (shape == nullptr) return false;
  p->shape = new (shape) phys_gjk_geom_convex_hull(node->hull);
  p->surface_id = node->hull->material;
  p->transform = &phys_identity_pose();
  p->owner_body = phys_world_body();
  return true;
}

bool fill(phys_collision_proxy* p, const local_collision_primitive& hit) {
  if (hit.kind == local_collision_primitive::kind_entity) return fill_entity(p, static_cast<entity_base*>(hit.object));
  if (leaf_node_is_decoded_box(hit.object)) return fill_box_leaf(p, hit.object);
  if (leaf_node_kind(hit.object) == convex_hull_leaf_kind) return fill_hull_leaf(p, hit.object);
  return false;  // a static leaf the candidates have no shape for
}

bool is_mesh_entity_hit(const local_collision_primitive& hit) {
  if (hit.kind != local_collision_primitive::kind_entity) return false;
  auto* e = static_cast<entity_base*>(hit.object);
  const collision_geometry* g = e->get_colgeom();
  if (g == nullptr || g->get_geometry_kind() != colgeom_kind_mesh) return false;
  // A prop's mesh is one shape; everything else is broken into patches.
  entity_base* owner = (e->flags & entity_base::flag_member) ? e->get_conglom_owner() : e;
  return !(owner != nullptr && entity_is_fixed_physics_geometry(owner) && entity_has_mesh_or_hull(e));
}

// The leaves of one entity mesh near the query sphere.
struct patch_visitor final : subdivision_visitor {
  phys_patch_entry* table;
  uint32_t count = 0;
  const local_collision_primitive* hit = nullptr;
  uint32_t visit(void* item) override {
    if (count < phys_proxy_patch_capacity) table[count++] = {hit, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(item))};
    return 0;
  }
};

void gather_mesh_leaves(patch_visitor& v, const local_collision_primitive& hit, const phys_query_context& c) {
  auto* e = static_cast<entity_base*>(hit.object);
  const auto* mesh = static_cast<const cg_mesh*>(e->get_colgeom());
  if (mesh->mesh == nullptr) return;
  v.hit = &hit;
  matrix4x4& m = *e->world_po;
  force_affine(m);
  // The centre in the entity's frame: rotation rows are orthonormal.
  const vector3d d(c.centre.x - m.m[3][0], c.centre.y - m.m[3][1], c.centre.z - m.m[3][2]);
  const vector3d local(d.x * m.m[0][0] + d.y * m.m[0][1] + d.z * m.m[0][2],
                       d.x * m.m[1][0] + d.y * m.m[1][1] + d.z * m.m[1][2],
                       d.x * m.m[2][0] + d.y * m.m[2][1] + d.z * m.m[2][2]);
  const vector3d min(local.x - c.radius, local.y - c.radius, local.z - c.radius);
  const vector3d max(local.x + c.radius, local.y + c.radius, local.z + c.radius);
  cg_mesh_visit_leaves_in_box(min, max, mesh->mesh, v);
}

}  // namespace

void phys_candidates_lock() { recursive_lock_enter(&g_phys_candidates.lock); }
void phys_candidates_unlock() { recursive_lock_release(&g_phys_candidates.lock); }

uint32_t phys_candidate_stripe_of(uint32_t key) {
  // Entity and leaf keys are addresses (their low bits alike), patch keys run
  // on from a base: a multiplicative hash spreads both over the stripes.
  return (key * 2654435761u) >> (32 - 4);
}
static_assert(phys_candidate_stripe_count == 16, "the stripe hash keeps four bits");

phys_collision_proxy* phys_candidate_find(uint32_t key) {
  phys_candidate_stripe& s = stripe_of(key);
  const recursive_lock_guard hold(&s.lock);
  return phys_avl_find<phys_collision_proxy, proxy_traits>(s.root, key);
}

void phys_candidates_clear() {
  for (phys_candidate_stripe& s : g_phys_candidates.stripes) s.root = nullptr;
  ++g_candidates_sub_step;
}

bool phys_candidates_empty() {
  for (const phys_candidate_stripe& s : g_phys_candidates.stripes)
    if (s.root != nullptr) return false;
  return true;
}

const matrix4x4& phys_identity_pose() {
  static const matrix4x4 identity = [] {
    matrix4x4 m;
    m.set_identity();
    return m;
  }();
  return identity;
}

bool entity_has_mesh_or_hull(const entity_base* e) {
  const collision_geometry* g = e ? e->get_colgeom() : nullptr;
  if (g == nullptr) return false;
  const uint32_t kind = g->get_geometry_kind();
  return kind == colgeom_kind_mesh || kind == colgeom_kind_convex_hull;
}

bool entity_is_fixed_physics_geometry(const entity_base* e) {
  if (e == nullptr) return false;
  const entity_base* owner = e;
  if (e->flags & entity_base::flag_member) owner = const_cast<entity_base*>(e)->get_conglom_owner();
  if (owner == nullptr) return false;
  if (!(owner->flags & entity_base::flag_visible)) return false;
  if (!(owner->flags2 & entity_base::flags2_mesh_collision) || (owner->flags2 & entity_base::flags2_suspended))
    return false;
  return entity_has_mesh_or_hull(e);
}

void phys_proxy_reports_reset() {
  g_phys_proxy_reports = phys_proxy_reports{};
  g_said_out_of_range = g_said_no_key_base = g_said_not_carved = false;
}

void proxy_gather(local_collision_primitive* hits, phys_query_context& context) {
  // The patch table lives on the job's stack: 1024 entries of two words.
  phys_patch_entry table[phys_proxy_patch_capacity];
  patch_visitor visitor;
  visitor.table = table;
  for (local_collision_primitive* h = hits; h != nullptr; h = h->next)
    if (is_mesh_entity_hit(*h)) gather_mesh_leaves(visitor, *h, context);

  if (visitor.count != 0) proxy_from_patches(table, visitor.count, context);
  // Entity hits before static ones, whichever half the query gathered
  // first: the query orders its halves by the walks other threads have in
  // flight, and the list's order is the order of the job's pair tests.
  for (local_collision_primitive* h = hits; h != nullptr; h = h->next)
    if (h->kind == local_collision_primitive::kind_entity && !is_mesh_entity_hit(*h)) proxy_from_hit(*h, context);
  for (local_collision_primitive* h = hits; h != nullptr; h = h->next)
    if (h->kind != local_collision_primitive::kind_entity) proxy_from_hit(*h, context);
}

void proxy_from_hit(const local_collision_primitive& hit, phys_query_context& context) {
  const uint32_t key = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hit.object)) + phys_proxy_object_key_offset;
  phys_collision_proxy* p = find_or_file(key, [&hit](phys_collision_proxy* made) { return fill(made, hit); });
  if (p == nullptr || !overlaps_query(p, context)) return;
  if (p->large)
    proxy_clip_large_box(*p, context);
  else
    push(p, context);
}

void proxy_from_patches(const phys_patch_entry* patches, uint32_t count, phys_query_context& context) {
  for (uint32_t i = 0; i < count;) {
    const local_collision_primitive* hit = patches[i].hit;
    uint32_t end = i;
    while (end < count && patches[end].hit == hit) ++end;
    auto* e = static_cast<entity_base*>(hit->object);
    const auto* mesh = static_cast<const cg_mesh*>(e->get_colgeom());
    uint32_t base;
    rigid_body* body;
    {
      const recursive_lock_guard caches(&g_phys_candidates.lock);
      base = key_base_get(e);
      body = base == key_base_none ? nullptr : moving_actor_body(e);
    }
    if (base == key_base_none) {
      // Every key range is taken this frame: no patches for this entity.
      count_report(g_phys_proxy_reports.entities_without_key_base);
      if (say_once(g_said_no_key_base)) {
        debug_printf("OUT_OF_MEMORY, key_base, all %d key bases are in use: mesh patches skipped.\n",
                     key_base_capacity);
      }
      i = end;
      continue;
    }
    const bool user = body != nullptr && (body->flags & rigid_body_user);
    const collision_mesh_leaf* leaves = mesh->mesh->leaves();
    const uint8_t* materials =
        mesh->mesh->patch_material_offset ? mesh->mesh->bytes() + mesh->mesh->patch_material_offset : nullptr;
    for (; i < end; ++i) {
      const uint32_t leaf = patches[i].leaf;
      if (leaf >= key_base_span) {
        // Its key would land in the next entity's range.
        count_report(g_phys_proxy_reports.patches_out_of_range);
        if (say_once(g_said_out_of_range)) {
          debug_printf("phys_collision_proxy: a mesh patch index of %u or more is not gathered.\n", key_base_span);
        }
        continue;
      }
      const uint32_t key = base + leaf;
      phys_collision_proxy* p = find_or_file(key, [&](phys_collision_proxy* made) {
        auto* shape = carve<phys_gjk_geom_convex_patch>(4);
        if (shape == nullptr) return false;
        made->shape = new (shape) phys_gjk_geom_convex_patch(mesh, &leaves[leaf]);
        made->surface_id = materials ? materials[leaf] : mesh->mesh->material_id;
        made->entity = e;
        made->owner_body = body;
        if (user) {
          made->transform = &body->predicted;
        } else {
          force_affine(*e->world_po);
          made->transform = e->world_po;
        }
        return true;
      });
      if (p != nullptr && overlaps_query(p, context)) push(p, context);
    }
  }
}

void proxy_clip_large_box(const phys_collision_proxy& candidate, phys_query_context& context) {
  const auto* box = static_cast<const phys_gjk_geom_obb*>(candidate.shape);
  const matrix4x4& m = *candidate.transform;
  // The query centre in the box's frame (orthonormal rows).
  const vector3d d(context.centre.x - m.m[3][0], context.centre.y - m.m[3][1], context.centre.z - m.m[3][2]);
  const float c[3] = {d.x * m.m[0][0] + d.y * m.m[0][1] + d.z * m.m[0][2] - box->centre.x,
                      d.x * m.m[1][0] + d.y * m.m[1][1] + d.z * m.m[1][2] - box->centre.y,
                      d.x * m.m[2][0] + d.y * m.m[2][1] + d.z * m.m[2][2] - box->centre.z};
  const float h[3] = {box->half_extents.x, box->half_extents.y, box->half_extents.z};
  const float r = phys_proxy_large_box_clip * context.radius;
  float lo[3], hi[3];
  for (int a = 0; a < 3; ++a) {
    lo[a] = std::max(c[a] - r, -h[a]);
    hi[a] = std::min(c[a] + r, h[a]);
    if (!(lo[a] < hi[a])) return;  // the query sphere ends outside the box
  }
  auto* copy = carve<phys_collision_proxy>(4);
  auto* shape = copy ? carve<phys_gjk_geom_obb>(16) : nullptr;
  if (shape == nullptr) return;
  *copy = candidate;
  copy->left = copy->right = nullptr;
  copy->balance = 0;
  copy->large = 0;
  copy->shape = new (shape) phys_gjk_geom_obb(
      vector4((hi[0] - lo[0]) * 0.5f, (hi[1] - lo[1]) * 0.5f, (hi[2] - lo[2]) * 0.5f, 0.0f),
      vector4(box->centre.x + (hi[0] + lo[0]) * 0.5f, box->centre.y + (hi[1] + lo[1]) * 0.5f,
              box->centre.z + (hi[2] + lo[2]) * 0.5f, 0.0f));
  push(copy, context);
}
