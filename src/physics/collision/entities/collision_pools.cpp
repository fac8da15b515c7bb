/*
 * Builds each snapshot pool on the first call of its accessor, as one pool for the whole process,
 * and gives finished query lists back element by element.
 */
#include "physics/collision/entities/collision_pools.h"

#include "physics/collision/queries/closest_points_pair.h"
#include "physics/collision/subdivision/subdivision_methods.h"

entity_pool& capsule_snapshot_pool() {
  static entity_pool pool("subdivision_node_capsule_snapshot", 48, 128, true, 16);
  return pool;
}
entity_pool& convex_hull_snapshot_pool() {
  static entity_pool pool("subdivision_node_convex_hull_snapshot", 112, 128, true, 16);
  return pool;
}
entity_pool& tri_snapshot_pool() {
  static entity_pool pool("subdivision_node_tri_snapshot", 112, 128, true, 16);
  return pool;
}

void primitive2_list_release(primitive2_list_t* head) {
  while (head != nullptr) {
    // Read first, since the pool may hand the element out again once it is back.
    primitive2_list_t* next = head->next;
    // The node goes before its element, which holds the pointer to it.
    if (head->node != nullptr) subdivision_methods_of(head->node).release(head->node);
    primitive2_list_free(head);
    head = next;
  }
}

void closest_points_pair_free_list(closest_points_pair_t* head) {
  while (head != nullptr) {
    closest_points_pair_t* next = head->next;
    closest_points_pair_free(head);
    head = next;
  }
}
