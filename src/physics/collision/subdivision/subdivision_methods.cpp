/*
 * Picks the methods object for a node from the kind in its first byte and supplies the default
 * answers that the kinds fall back on. A call goes from subdivision_methods_of through the table
 * to one shared object, which receives the node as an argument because it keeps no state itself.
 * By default tests miss and walks stop; the list kinds forward their walks to the
 * subdivision_node_visit functions instead.
 */
#include "physics/collision/subdivision/subdivision_methods.h"

#include "physics/collision/entities/proximity/proximity_map.h"
#include "physics/collision/subdivision/snapshot_nodes.h"

// A const at namespace scope is normally private to its file; the extern declaration in the
// included header is what lets other files link to it.
const vector3d collision_zero_vector(0.0f, 0.0f, 0.0f);

// ---- the base: no tests ----

vector3d subdivision_methods::get_node_centre(const void*) { return collision_zero_vector; }
// The output arguments are left untouched on this miss, so callers may read them only after a true
// result.
bool subdivision_methods::sphere_test(const void*, const vector3d&, float, vector3d&, vector3d&, float*) {
  return false;
}
bool subdivision_methods::sphere_overlaps(const void*, const vector3d&, float) { return false; }
bool subdivision_methods::segment_test(const void*, const vector3d&, const vector3d&, vector3d&, vector3d&, float*,
                                       bool) {
  return false;
}
bool subdivision_methods::segment_hits(const void*, const vector3d&, const vector3d&) { return false; }
bool subdivision_methods::capsule_test(const void*, const collision_capsule_shape&, closest_points_pair_t*) {
  return false;
}
bool subdivision_methods::closest_features(const void*, const vector3d&, const vector3d&, closest_features_record&) {
  return false;
}
bool subdivision_methods::is_snapshot() const { return false; }
// Does nothing, so a node of a kind that does not override it keeps its memory. The snapshot kinds
// override it to return theirs to a pool.
void subdivision_methods::release(void*) {}

// ---- kinds without a node ----

uint32_t undefined_subdivision_methods::visit_segment(void*, const vector3d&, const vector3d&, subdivision_visitor&) {
  return visit_stop;
}
uint32_t undefined_subdivision_methods::visit_sphere(void*, const vector3d&, float, subdivision_visitor&) {
  return visit_stop;
}
uint32_t undefined_subdivision_methods::visit_point(void*, const vector3d&, subdivision_visitor&) { return visit_stop; }
uint32_t undefined_subdivision_methods::visit_all(void*, subdivision_visitor&, uint32_t) { return visit_stop; }
// Leaves min and max as they were, so such a node adds nothing to the box being gathered. Kinds
// that do not override this behave the same.
void undefined_subdivision_methods::grow_bounds(const void*, vector3d&, vector3d&) {}
void undefined_subdivision_methods::fix_up(void*, int32_t) {}

uint32_t list_node_methods::visit_segment(void* node, const vector3d& p0, const vector3d& p1,
                                          subdivision_visitor& visitor) {
  return subdivision_node_visit_segment(node, p0, p1, visitor);
}
uint32_t list_node_methods::visit_sphere(void* node, const vector3d& centre, float radius,
                                         subdivision_visitor& visitor) {
  return subdivision_node_visit_sphere(node, centre, radius, visitor);
}
uint32_t list_node_methods::visit_point(void* node, const vector3d& point, subdivision_visitor& visitor) {
  return subdivision_node_visit_point(node, point, visitor);
}
// The flag is not read: a region list walks the process-wide bounds table.
uint32_t list_node_methods::visit_all(void* node, subdivision_visitor& visitor, uint32_t) {
  return subdivision_node_visit_all(node, visitor);
}

namespace {

undefined_subdivision_methods undefined_methods;
// One object serves five kinds. It passes on only the node, so the walk functions must tell a map
// from a list by the node itself.
list_node_methods list_methods;
aabb_leaf_node_methods aabb_methods;
aabb_large_leaf_node_methods aabb_large_methods;
obb_leaf_node_methods obb_methods;
obb_large_leaf_node_methods obb_large_methods;
audio_obb_leaf_node_methods audio_obb_methods;
environment_obb_leaf_node_methods environment_obb_methods;
lego_leaf_node_methods lego_leaf_methods;
building_leaf_node_methods building_leaf_methods;

}  // namespace

// The index is the kind, so the order must follow the kind numbers. When subdivision_kind_count
// grows, add an entry as well: a missing one would be a null pointer that subdivision_methods_of
// dereferences.
subdivision_methods* const subdivision_methods_by_kind[subdivision_kind_count] = {
    &undefined_methods,      // 0
    &list_methods,           // 1 proximity map
    &list_methods,           // 2 static leaf list
    &list_methods,           // 3 dynamic list
    &aabb_methods,           // 4
    &aabb_large_methods,     // 5
    &obb_methods,            // 6
    &obb_large_methods,      // 7
    &audio_obb_methods,      // 8
    &environment_obb_methods,  // 9
    &lego_leaf_methods,      // 10
    &list_methods,           // 11 static lego list
    &list_methods,           // 12 static region list
    &undefined_methods,      // 13
    &building_leaf_methods,  // 14
    &convex_hull_leaf_node_methods,      // 15
    &capsule_snapshot_node_methods,      // 16
    &convex_hull_snapshot_node_methods,  // 17
    &tri_snapshot_node_methods,          // 18 mesh convex patch
};

// The top bit of the first byte is masked off, so 0x8F gives kind 15. Kinds can thus reach 127
// while the table ends at 18, and 19 to 127 get the undefined object. The node is read at once and
// must not be null.
subdivision_methods& subdivision_methods_of(const void* node) {
  const uint8_t kind = subdivision_node_kind(node);
  return *(kind < subdivision_kind_count ? subdivision_methods_by_kind[kind] : &undefined_methods);
}

// Relies on the six box kinds being numbered without a gap; a new box kind outside 4 to 9 would
// not be recognised.
bool subdivision_node_is_box(const void* node) {
  const uint8_t kind = subdivision_node_kind(node);
  return kind >= 4 && kind <= 9;
}

uint32_t subdivision_child_visit_point(void* node, uint32_t offset, const vector3d& point,
                                       subdivision_visitor& visitor) {
  // Offset 0 would be the node itself, so it can stand for no child. The walk then goes on,
  // whereas a child of an undefined kind stops it.
  if (offset == 0) return visit_go_on;
  // The offset counts bytes from the start of the parent and is unsigned, so a child lies after
  // its parent in memory.
  void* child = static_cast<uint8_t*>(node) + offset;
  return subdivision_methods_of(child).visit_point(child, point, visitor);
}
