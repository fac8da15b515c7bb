/*
 * Picks the code that handles a collision node from the kind stored in the node. A table maps each
 * kind to one shared method object, and callers pass the node to every call. The base class
 * answers its tests with "no hit", so a kind overrides just what it supports, while kinds without
 * a handler get an object whose visits stop at once.
 */
#include "physics/collision/subdivision_methods.h"

#include "physics/collision/snapshot_nodes.h"

// A caller cannot tell this default centre from that of a node that really sits at the origin.
const vector3d collision_zero_vector(0.0f, 0.0f, 0.0f);

// ---- the base: no tests ----

vector3d subdivision_methods::get_node_centre(const void*) { return collision_zero_vector; }
// Returns without writing the output arguments, so after a false the caller's vectors still hold
// what they held before. The other base tests do the same.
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
// Leaves both vectors as passed, so such a node adds nothing to the bounds being gathered.
void undefined_subdivision_methods::grow_bounds(const void*, vector3d&, vector3d&) {}
void undefined_subdivision_methods::fix_up(void*, int32_t) {}

namespace {

// One object serves all nodes of its kind, so it must hold no state of a single node. The table
// keeps their addresses, which therefore have to last as long as the program.
undefined_subdivision_methods undefined_methods;
aabb_leaf_node_methods aabb_methods;
aabb_large_leaf_node_methods aabb_large_methods;
obb_leaf_node_methods obb_methods;
obb_large_leaf_node_methods obb_large_methods;
audio_obb_leaf_node_methods audio_obb_methods;
environment_obb_leaf_node_methods environment_obb_methods;
lego_leaf_node_methods lego_leaf_methods;
building_leaf_node_methods building_leaf_methods;

}  // namespace

// The list and map kinds (1, 2, 3, 11, 12) are walked through
// subdivision_node_visit_all for now. TODO(physics)
subdivision_methods* const subdivision_methods_by_kind[subdivision_kind_count] = {
    &undefined_methods,      // 0
    &undefined_methods,      // 1 proximity map
    &undefined_methods,      // 2 static leaf list
    &undefined_methods,      // 3 dynamic list
    &aabb_methods,           // 4
    &aabb_large_methods,     // 5
    &obb_methods,            // 6
    &obb_large_methods,      // 7
    &audio_obb_methods,      // 8
    &environment_obb_methods,  // 9
    &lego_leaf_methods,      // 10
    &undefined_methods,      // 11 static lego list
    &undefined_methods,      // 12 static region list
    &undefined_methods,      // 13
    &building_leaf_methods,  // 14
    &convex_hull_leaf_node_methods,      // 15
    &capsule_snapshot_node_methods,      // 16
    &convex_hull_snapshot_node_methods,  // 17
    &tri_snapshot_node_methods,          // 18 mesh convex patch
};

subdivision_methods& subdivision_methods_of(const void* node) {
  // The kind is data read from the node, so it is checked before it indexes the table; a kind past
  // the end gets the undefined methods.
  const uint8_t kind = subdivision_node_kind(node);
  return *(kind < subdivision_kind_count ? subdivision_methods_by_kind[kind] : &undefined_methods);
}

bool subdivision_node_is_box(const void* node) {
  const uint8_t kind = subdivision_node_kind(node);
  // Relies on the box kinds being contiguous in the table: 4 and 5 aabb, 6 to 9 obb. A box kind
  // added under another number needs a change here.
  return kind >= 4 && kind <= 9;
}

uint32_t subdivision_child_visit_point(void* node, uint32_t offset, const vector3d& point,
                                       subdivision_visitor& visitor) {
  // The offset counts bytes from the start of the node. Zero would name the node itself and
  // recurse without end, so it stands for "no child" and the walk goes on.
  if (offset == 0) return visit_go_on;
  void* child = static_cast<uint8_t*>(node) + offset;
  return subdivision_methods_of(child).visit_point(child, point, visitor);
}
