// Entity collision geometry blocks: the first input byte picks a collision
// mesh block (even) or a convex hull block (odd), the rest is the block as
// the binding finds it. A block the check accepts is fixed up and every
// mesh query runs on it (every leaf, the tree or flat walk, snapshots); an
// accepted hull has its arrays walked by the hull leaf's tests.
#include <cstdint>
#include <cstring>

#include "fixtures/render_data/mesh_block_writer.h"
#include "fuzz_support.h"
#include "physics/collision/entities/collision_pools.h"
#include "physics/collision/static_world/mesh_collision.h"
#include "physics/collision/subdivision/snapshot_nodes.h"
#include "physics/collision_geometry.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz_buffer buf(data + 1, size - 1, 16);
  if ((data[0] & 1) == 0) {
    auto* block = reinterpret_cast<collision_mesh_block*>(buf.data());
    if (buf.size() < sizeof(collision_mesh_block) || !collision_mesh_block_check(block, buf.size(), nullptr)) return 0;
    collision_mesh_block_fix_up(block);
    cg_mesh mesh;
    mesh.mesh = block;
    vector3d p, n;
    segment_mesh_test(vector3d(-500, 50, -300), vector3d(400, -60, 500), &mesh, p, n);
    sphere_mesh_nearest(vector3d(0, 0, 0), 50.0f, &mesh, p, n);
    const float capsule[7] = {-40, 0, 0, 40, 5, 3, 20};
    closest_points_pair_free_list(capsule_mesh_query(capsule, &mesh));
    matrix4x4 t{};
    t.m[0][0] = t.m[1][1] = t.m[2][2] = t.m[3][3] = 1.0f;
    for (uint32_t leaf = 0; leaf < block->leaf_count; ++leaf) {
      segment_mesh_leaf_test(t, vector3d(0, 100, 0), vector3d(1, -100, 2), &mesh, leaf, mesh_selector_all, &p, &n,
                             nullptr);
      closest_points_pair_t out;
      capsule_mesh_leaf_contact(t, vector3d(-5, 0, 0), vector3d(5, 1, 0), 3.0f, &mesh, leaf, mesh_selector_all, out);
    }
    primitive2_list_release(mesh.create_snapshots(vector3d(0, 0, 0), 1e4f, t, 0));
    mesh.mesh = nullptr;
    return 0;
  }
  // A hull block whose array words are offsets from the block, as written.
  auto* hull = reinterpret_cast<cg_convex_hull_data*>(buf.data());
  if (buf.size() < sizeof(cg_convex_hull_data)) return 0;
  uint32_t words[4];
  std::memcpy(words, buf.data(), sizeof words);
  if (words[0] > buf.size() || words[2] > buf.size()) return 0;
  hull->vertices = reinterpret_cast<const float*>(buf.data() + words[0]);
  hull->faces = reinterpret_cast<const convex_hull_face*>(buf.data() + words[2]);
  if (!cg_convex_hull_data_check(hull, buf.size(), buf.data(), buf.data() + buf.size(), nullptr)) return 0;
  convex_hull_leaf leaf{};
  leaf.kind = convex_hull_leaf_kind;
  leaf.hull = hull;
  subdivision_methods& m = subdivision_methods_of(&leaf);
  vector3d p, n;
  float f;
  m.segment_test(&leaf, vector3d(-50, 1, -50), vector3d(50, 2, 50), p, n, &f, false);
  closest_features_record r{};
  m.closest_features(&leaf, vector3d(30, 20, 10), vector3d(1, 1, 1), r);
  return 0;
}
