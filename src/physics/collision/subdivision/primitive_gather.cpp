/*
 * Gathers what a sphere reaches into a linked list that the caller owns. The local collision query
 * finds the candidates; a static leaf becomes one entry directly, while an entity's geometry is
 * asked for snapshot nodes, each of which either moves into an entry or goes back at once. The
 * query's own list is released before returning. Entries own their snapshot node but only point at
 * the entity or static leaf.
 */
#include "physics/collision/subdivision/primitive_gather.h"

#include <cmath>

#include "core/debug/debug.h"
#include "core/memory/heap.h"
#include "entity/model/entity_base.h"
#include "physics/collision/entities/collision_pools.h"
#include "physics/collision/queries/local_collision_query.h"
#include "physics/collision/subdivision/subdivision_methods.h"
#include "physics/collision_geometry.h"

namespace {

// One of these bits is enough to mark an entity's nodes.
constexpr uint32_t flags2_driven = 0x100 | 0x800 | 0x8000;

// Null when the heap gives nothing; the node then still belongs to the caller, who must release
// it.
sphere_primitive* entry(void* node, void* object, bool is_entity, sphere_primitive* next) {
  auto* e = static_cast<sphere_primitive*>(heap_alloc(sizeof(sphere_primitive)));
  if (e == nullptr) return nullptr;
  *e = sphere_primitive{next, node, object, static_cast<uint8_t>(is_entity)};
  return e;
}

void release_node(void* node) { subdivision_methods_of(node).release(node); }

}  // namespace

sphere_primitive* gather_primitives_in_sphere(const primitive_filter_base* primitive_filter, const vector3d& centre,
                                              float radius, const local_collision::entfilter_base* entity_filter,
                                              const local_collision::static_colgeom_filter_base* static_filter) {
  // The finite checks are needed beside the sign check, because a NaN radius compares false with 0
  // and would pass it.
  if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(centre.z) || !std::isfinite(radius) ||
      radius < 0.0f) {
    debug_printf("gather_primitives_in_sphere: refused the sphere (%g, %g, %g) radius %g", centre.x, centre.y,
                 centre.z, radius);
    return nullptr;
  }
  primitive_list_t pool;
  local_collision_query query;
  local_collision_primitive* head =
      local_collision_query_sphere(pool, centre, radius, entity_filter, static_filter, query);
  sphere_primitive* out = nullptr;
  // New entries go in at the front, so the result runs in reverse of the order found.
  for (local_collision_primitive* p = head; p != nullptr; p = p->next) {
    if (p->kind != local_collision_primitive::kind_entity) {
      if (sphere_primitive* e = entry(nullptr, p->object, false, out)) out = e;
      continue;
    }
    auto* entity = static_cast<entity_base*>(p->object);
    const collision_geometry* g = entity != nullptr ? entity->get_colgeom() : nullptr;
    if (g == nullptr) continue;
    matrix4x4 transform;
    local_collision_primitive_transform(*p, transform);
    const uint16_t flags = (entity->flags2 & flags2_driven) != 0 ? sphere_primitive_flag_driven : 0;
    primitive2_list_t* nodes = g->create_snapshots(centre, radius, transform, flags);
    while (nodes != nullptr) {
      primitive2_list_t* element = nodes;
      // The link and the node are read before the element goes back to its pool.
      nodes = element->next;
      void* node = element->node;
      primitive2_list_free(element);
      if (node == nullptr) continue;
      sphere_primitive* e = nullptr;
      // A rejected node and one whose entry could not be allocated both leave e null, so one
      // release below covers both.
      if (primitive_filter == nullptr || primitive_filter->accept(node, entity)) e = entry(node, entity, true, out);
      if (e != nullptr)
        out = e;
      else
        release_node(node);
    }
  }
  local_collision_release(pool, &head);
  return out;
}

void sphere_primitives_release(sphere_primitive* head) {
  while (head != nullptr) {
    sphere_primitive* next = head->next;
    if (head->node != nullptr) release_node(head->node);
    heap_free(head);
    head = next;
  }
}
