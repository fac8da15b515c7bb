#include "physics/collision_geometry.h"

#include "common/call_log.h"
#include "core/base/stub_log.h"
#include "core/memory/heap.h"

void collision_geometry_init() { platform::call_log_record("engine", "collision_geometry_init"); }
void collision_geometry_term() { platform::call_log_record("engine", "collision_geometry_term"); }

void collision_geometry::post_unmash() { dirty = 0; }

// ---- capsule ----

void collision_capsule_setup(collision_capsule* capsule) {
  frame_trace("collision_capsule_setup");
  capsule->end_a = vector3d(0, 0, 0);
  capsule->end_b = vector3d(0, 0, 0);
  capsule->radius = 0.0f;
}

collision_capsule::collision_capsule(entity_base* owner_entity) {
  owner = owner_entity;
  byte_8 = 0;
  dirty = 1;
  pad_10[0] = pad_10[1] = 0;
  geometry_flags = collision_capsule_initial_flags;
  collision_capsule_setup(this);
  geometry_flags |= collision_capsule_clone_flag;
}

collision_capsule* collision_capsule::clone(entity_base* new_owner) const {
  auto* copy = new collision_capsule(new_owner);
  copy->geometry_flags = (copy->geometry_flags & ~collision_capsule_clone_flag) |
                         (geometry_flags & collision_capsule_clone_flag);
  return copy;
}

vector3d collision_capsule::get_centre() const {
  return vector3d((end_a.x + end_b.x) * 0.5f, (end_a.y + end_b.y) * 0.5f, (end_a.z + end_b.z) * 0.5f);
}

float collision_capsule::get_radius() const {
  const vector3d d(end_b.x - end_a.x, end_b.y - end_a.y, end_b.z - end_a.z);
  return d.length() * 0.5f + radius;
}

// ---- mesh ----

vector3d cg_mesh::get_centre() const {
  if (mesh == nullptr) return collision_geometry::get_centre();
  const vector3d& lo = mesh->box_min;
  const vector3d& hi = mesh->box_max;
  return vector3d((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f);
}

float cg_mesh::get_radius() const {
  if (mesh == nullptr) return collision_geometry::get_radius();
  const vector3d& lo = mesh->box_min;
  const vector3d& hi = mesh->box_max;
  const vector3d diagonal(hi.x - lo.x, hi.y - lo.y, hi.z - lo.z);
  return diagonal.length() * 0.5f;
}

namespace {

constexpr cg_mesh_query_services mesh_query_defaults = answering_nothing<cg_mesh_query_services>();

}  // namespace

constinit service_table<cg_mesh_query_services> cg_mesh_queries{mesh_query_defaults};

void cg_mesh::release_members() {
  if (mesh != nullptr && mesh->tag[3] == cg_mesh_heap_tag) heap_free(mesh);
  mesh = nullptr;
  collision_geometry::release_members();
}

namespace {

struct triangle_walk {
  const cg_mesh* mesh;
  const vector3d* centre;
  float radius;
  const matrix4x4* transform;
  uint16_t filter;
  query_scratch* scratch;
  query_hit_node* head;
};

void visit_leaf(void* context, uint32_t leaf) {
  auto* w = static_cast<triangle_walk*>(context);
  const cg_mesh_data* data = w->mesh->mesh;
  // A leaf the table does not hold names no triangles.
  if (leaf >= data->leaf_count || data->leaf_ranges == nullptr) return;
  const uint32_t first = data->leaf_ranges[2 * leaf];
  const uint32_t count = data->leaf_ranges[2 * leaf + 1];
  for (uint32_t i = first; i + 3 <= first + count; i += 3) {
    if (!cg_mesh_queries().sphere_triangle(*w->transform, *w->centre, w->radius, w->mesh, leaf, i)) continue;
    auto* hit = static_cast<mesh_query_hit*>(w->scratch->take(w->scratch, sizeof(mesh_query_hit)));
    auto* node = static_cast<query_hit_node*>(w->scratch->take(w->scratch, sizeof(query_hit_node)));
    if (hit == nullptr || node == nullptr) return;
    *hit = mesh_query_hit{};
    hit->kind = mesh_query_hit_kind;
    hit->filter = w->filter;
    hit->transform = *w->transform;
    hit->mesh = w->mesh;
    hit->leaf = leaf;
    hit->first_index = i;
    node->next = w->head;
    node->hit = hit;
    node->zero = 0;
    w->head = node;
  }
}

}  // namespace

query_hit_node* cg_mesh::query_triangles(const vector3d& centre, float radius, const matrix4x4& transform,
                                         uint16_t filter, query_scratch& scratch) const {
  if (mesh == nullptr) return nullptr;
  const float (*m)[4] = transform.m;
  const vector3d c(centre.x * m[0][0] + centre.y * m[1][0] + centre.z * m[2][0] + m[3][0],
                   centre.x * m[0][1] + centre.y * m[1][1] + centre.z * m[2][1] + m[3][1],
                   centre.x * m[0][2] + centre.y * m[1][2] + centre.z * m[2][2] + m[3][2]);
  const vector3d lo(c.x - radius, c.y - radius, c.z - radius);
  const vector3d hi(c.x + radius, c.y + radius, c.z + radius);
  triangle_walk walk{this, &centre, radius, &transform, filter, &scratch, nullptr};
  cg_mesh_queries().visit_leaves_in_box(this, lo, hi, visit_leaf, &walk);
  return walk.head;
}

// ---- convex hull ----

cg_convex_hull::cg_convex_hull() : data_key(), hull(nullptr) {
  owner = nullptr;
  byte_8 = 0;
  dirty = 1;
  pad_10[0] = pad_10[1] = 0;
  geometry_flags = collision_capsule_initial_flags;
}

vector3d cg_convex_hull::get_centre() const {
  return hull != nullptr ? hull->centre : collision_geometry::get_centre();
}

float cg_convex_hull::get_radius() const { return hull != nullptr ? hull->radius : collision_geometry::get_radius(); }
