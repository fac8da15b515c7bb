// District collision resources: the first input byte picks the static
// collision root (even) or the lego map (odd), the rest is the resource from
// its root object on, as the district binding hands it to the checks.
// A block the check accepts is walked everywhere it can be: every leaf and
// every lego it leads to must lie inside the input.
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "physics/collision/subdivision/box_leaf.h"
#include "physics/collision/static_world/static_collision_data.h"
#include "physics/collision/subdivision/subdivision_methods.h"

namespace {

struct touching_visitor : subdivision_visitor {
  uint32_t sum = 0;
  uint32_t visit(void* item) override {
    const auto* b = static_cast<const uint8_t*>(item);
    sum += b[0];
    if (leaf_node_is_decoded_box(item)) {
      vector3d lo, hi;
      leaf_node_get_world_aabb(item, lo, hi);
      sum += leaf_node_touches_sphere(item, vector3d(0, 0, 0), 10.0f) ? 1 : 0;
      // The box kinds' collision methods on whatever the leaf holds.
      subdivision_methods& m = subdivision_methods_of(item);
      vector3d p, n;
      float t;
      sum += m.segment_test(item, vector3d(-50, 1, -50), vector3d(50, 2, 50), p, n, &t, true) ? 1 : 0;
      closest_points_pair_t pair;
      sum += m.capsule_test(item, {vector3d(-5, 0, 0), vector3d(5, 1, 0), 2.0f}, &pair) ? 1 : 0;
      closest_features_record features;
      sum += m.closest_features(item, vector3d(0, 0, 0), vector3d(100, 100, 100), features) ? features.count : 0;
    } else {
      // Every leaf record holds the common header up to its centre.
      float centre[3];
      std::memcpy(centre, b + 20, sizeof centre);
      sum += centre[0] > 0.0f;
    }
    return visit_go_on;
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz_buffer buf(data + 1, size - 1, 128);
  touching_visitor v;
  if ((data[0] & 1) == 0) {
    if (!static_colgeom_root_fix_up(buf.data(), buf.size())) return 0;
    const subdivision_tree_header* tree = static_colgeom_root_tree(buf.data());
    subdivision_query_box(vector3d(-1e6f, -1e6f, -1e6f), vector3d(1e6f, 1e6f, 1e6f), tree, v);
    ground_wedge w;
    wedge_build(w, vector3d(0, 0, 0), vector3d(0, 0, 1), 1.2f);
    subdivision_visit_wedge(tree, w, 500.0f, v);
    return 0;
  }
  if (!lego_map_fix_up(buf.data(), buf.size())) return 0;
  const auto* root = reinterpret_cast<const lego_map_root_node*>(buf.data());
  const proximity_map* map = lego_map_proximity_map(root);
  ground_polygon p{};
  for (auto [x, z] : {std::pair{-1e5f, -1e5f}, {1e5f, -1e5f}, {1e5f, 1e5f}, {-1e5f, 1e5f}}) ground_polygon_add(p, x, z);
  convex_polygon_finalize(p);
  lego_table_set(root->small_count + root->large_count, root->small_count,
                 reinterpret_cast<const void*>(static_cast<uintptr_t>(root->legos)));
  subdivision_visit_polygon(map, p, v);
  lego_table_release();
  return 0;
}
