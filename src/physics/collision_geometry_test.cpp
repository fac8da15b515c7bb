#include "physics/collision_geometry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/memory/heap.h"

namespace {

entity_base* fake_owner(uintptr_t n) { return reinterpret_cast<entity_base*>(n); }

TEST(collision_capsule, construction_sets_the_fields_and_the_clone_flag) {
  collision_capsule c(fake_owner(0x1000));
  EXPECT_EQ(c.owner, fake_owner(0x1000));
  EXPECT_EQ(c.byte_8, 0);
  EXPECT_EQ(c.dirty, 1);
  EXPECT_EQ(c.geometry_flags, 18u | collision_capsule_clone_flag);
  c.post_unmash();
  EXPECT_EQ(c.dirty, 0);
}

TEST(collision_capsule, a_clone_has_the_new_owner_and_copies_only_the_clone_flag) {
  collision_capsule with(fake_owner(0x1000));
  with.geometry_flags |= 0x40;
  collision_capsule* a = with.clone(fake_owner(0x2000));
  EXPECT_EQ(a->owner, fake_owner(0x2000));
  EXPECT_EQ(a->dirty, 1);
  EXPECT_EQ(a->geometry_flags, 18u | collision_capsule_clone_flag);
  delete a;

  collision_capsule without(fake_owner(0x1000));
  without.geometry_flags &= ~collision_capsule_clone_flag;
  collision_capsule* b = without.clone(fake_owner(0x3000));
  EXPECT_EQ(b->geometry_flags, 18u);
  delete b;
}

// A mesh of four leaves with its triangle ranges; the tree walk hands out
// the leaves whose x range [leaf, leaf + 1] meets the box, the triangle test
// passes the triangles listed in `touching`.
struct mesh_world {
  std::vector<uint16_t> ranges = {0, 6, 6, 3, 9, 0, 9, 9};
  std::vector<uint32_t> touching;  // first indices that touch
  std::vector<vector3d> boxes;     // min of each walk
  std::vector<float> box_sizes;
};
mesh_world* world = nullptr;

cg_mesh_query_services mesh_services() {
  cg_mesh_query_services s{};
  s.visit_leaves_in_box = [](const cg_mesh*, const vector3d& min, const vector3d& max,
                             void (*visit)(void*, uint32_t), void* context) {
    world->boxes.push_back(min);
    world->box_sizes.push_back(max.x - min.x);
    for (uint32_t leaf = 0; leaf < 5; ++leaf)  // leaf 4 is past the table
      if (min.x <= leaf + 1.0f && max.x >= static_cast<float>(leaf)) visit(context, leaf);
  };
  s.sphere_triangle = [](const matrix4x4&, const vector3d&, float, const cg_mesh*, uint32_t, uint32_t first) {
    for (uint32_t t : world->touching)
      if (t == first) return true;
    return false;
  };
  return s;
}

struct arena {
  query_scratch scratch{};
  std::vector<std::vector<uint8_t>> blocks;
  arena() {
    scratch.context = this;
    scratch.take = [](query_scratch* self, uint32_t bytes) -> void* {
      auto* a = static_cast<arena*>(self->context);
      a->blocks.emplace_back(bytes, 0xCD);
      return a->blocks.back().data();
    };
  }
};

class cg_mesh_test : public ::testing::Test {
 protected:
  void SetUp() override {
    world = &w;
    data.tag[0] = 'M';
    data.tag[1] = 'E';
    data.tag[2] = 'S';
    data.tag[3] = 'H';
    data.leaf_count = 4;
    data.leaf_ranges = w.ranges.data();
    mesh.owner = nullptr;
    mesh.mesh = &data;
    transform.set_identity();
  }
  void TearDown() override { world = nullptr; }
  mesh_world w;
  cg_mesh_data data;
  cg_mesh mesh{mash_in_place};
  matrix4x4 transform;
  scoped_install<cg_mesh_query_services> installed{cg_mesh_queries, mesh_services()};
};

TEST_F(cg_mesh_test, a_sphere_that_touches_no_leaf_gives_null) {
  arena a;
  w.touching = {0, 3, 6};
  EXPECT_EQ(mesh.query_triangles(vector3d(50, 0, 0), 1.0f, transform, 7, a.scratch), nullptr);
  EXPECT_TRUE(a.blocks.empty());
}

TEST_F(cg_mesh_test, hits_come_newest_first_with_their_leaf_and_index) {
  arena a;
  w.touching = {0, 3, 6, 9, 12};
  // Centre x 1.0 moved by the transform's position (+0.5): box [0.5, 2.5]
  // meets leaves 0, 1 and 2; leaf 2 is empty.
  transform.m[3][0] = 0.5f;
  query_hit_node* head = mesh.query_triangles(vector3d(1.0f, 0, 0), 1.0f, transform, 0xBEEF, a.scratch);
  ASSERT_EQ(w.boxes.size(), 1u);
  EXPECT_FLOAT_EQ(w.boxes[0].x, 0.5f);
  EXPECT_FLOAT_EQ(w.box_sizes[0], 2.0f);
  struct want {
    uint32_t leaf, first;
  };
  const want order[] = {{1, 6}, {0, 3}, {0, 0}};
  int i = 0;
  for (query_hit_node* n = head; n != nullptr; n = n->next, ++i) {
    ASSERT_LT(i, 3);
    auto* hit = static_cast<mesh_query_hit*>(n->hit);
    EXPECT_EQ(n->zero, 0u);
    EXPECT_EQ(hit->kind, mesh_query_hit_kind);
    EXPECT_EQ(hit->filter, 0xBEEF);
    EXPECT_EQ(hit->mesh, &mesh);
    EXPECT_EQ(hit->leaf, order[i].leaf);
    EXPECT_EQ(hit->first_index, order[i].first);
    EXPECT_FLOAT_EQ(hit->transform.m[3][0], 0.5f);
  }
  EXPECT_EQ(i, 3);
}

TEST_F(cg_mesh_test, leaves_past_the_table_and_partial_triangles_give_nothing) {
  arena a;
  w.ranges[7] = 8;  // leaf 3: indices 9..16, two whole triangles and two stray indices
  w.touching = {9, 12, 15};
  query_hit_node* head = mesh.query_triangles(vector3d(4.2f, 0, 0), 0.5f, transform, 0, a.scratch);
  int n = 0;
  for (; head != nullptr; head = head->next) {
    auto* hit = static_cast<mesh_query_hit*>(head->hit);
    EXPECT_EQ(hit->leaf, 3u);
    EXPECT_NE(hit->first_index, 15u);
    ++n;
  }
  EXPECT_EQ(n, 2);
}

TEST_F(cg_mesh_test, release_frees_only_heap_data) {
  mesh.release_members();
  EXPECT_EQ(mesh.mesh, nullptr);  // pack data: forgotten, not freed

  auto* owned = static_cast<cg_mesh_data*>(heap_alloc(sizeof(cg_mesh_data)));
  std::memcpy(owned->tag, "MESA", 4);
  mesh.mesh = owned;
  mesh.release_members();  // freed (the sanitizer build reports a leak otherwise)
  EXPECT_EQ(mesh.mesh, nullptr);
  mesh.release_members();  // nothing left to free
}

TEST_F(cg_mesh_test, the_bounding_sphere_is_the_box_centre_and_half_its_diagonal) {
  data.box_min = vector3d(-1.0f, 2.0f, 10.0f);
  data.box_max = vector3d(3.0f, 6.0f, 12.0f);  // extent 4, 4, 2: diagonal 6
  const vector3d c = mesh.get_centre();
  EXPECT_FLOAT_EQ(c.x, 1.0f);
  EXPECT_FLOAT_EQ(c.y, 4.0f);
  EXPECT_FLOAT_EQ(c.z, 11.0f);
  EXPECT_FLOAT_EQ(mesh.get_radius(), 3.0f);

  // The box bytes lie after the leaf table, which stays as it was.
  EXPECT_EQ(data.leaf_count, 4u);
  EXPECT_EQ(data.leaf_ranges, w.ranges.data());

  // Unbound, the mesh answers like any geometry without bounds.
  mesh.mesh = nullptr;
  const vector3d none = mesh.get_centre();
  EXPECT_EQ(none.x, 0.0f);
  EXPECT_EQ(none.y, 0.0f);
  EXPECT_EQ(none.z, 0.0f);
  EXPECT_EQ(mesh.get_radius(), 0.0f);
}

TEST(collision_geometry, resource_keys_by_class) {
  collision_capsule capsule(fake_owner(0x1000));
  EXPECT_EQ(capsule.get_resource_key(), resource_key());

  cg_mesh mesh{mash_in_place};
  mesh.data_key = resource_key(0x12345678u, 9);
  const collision_geometry& as_mesh = mesh;
  EXPECT_EQ(as_mesh.get_resource_key(), resource_key(0x12345678u, 9));

  cg_convex_hull hull;
  EXPECT_EQ(hull.get_resource_key(), resource_key());
  hull.data_key = resource_key(0xCAFEu, 3);
  const collision_geometry& as_hull = hull;
  EXPECT_EQ(as_hull.get_resource_key(), resource_key(0xCAFEu, 3));
}

TEST(collision_geometry, a_loaded_hull_answers_the_sphere_of_its_block_and_is_not_runtime_made) {
  cg_convex_hull hull;
  EXPECT_TRUE(hull.is_runtime_created());
  EXPECT_EQ(hull.get_radius(), 0.0f);  // no block yet

  cg_convex_hull_data block{};
  block.centre = vector3d(5.0f, -2.0f, 0.5f);
  block.radius = 7.25f;
  hull.hull = &block;
  hull.post_unmash();
  const collision_geometry& g = hull;
  EXPECT_FALSE(g.is_runtime_created());
  const vector3d c = g.get_centre();
  EXPECT_EQ(c.x, 5.0f);
  EXPECT_EQ(c.y, -2.0f);
  EXPECT_EQ(c.z, 0.5f);
  EXPECT_EQ(g.get_radius(), 7.25f);
}

TEST(collision_capsule, the_bounding_sphere_holds_both_end_caps) {
  collision_capsule c(fake_owner(0x1000));
  c.end_a = vector3d(0, 0, 0);
  c.end_b = vector3d(0, 4, 0);
  c.radius = 0.5f;
  EXPECT_FLOAT_EQ(c.get_centre().y, 2.0f);
  EXPECT_FLOAT_EQ(c.get_radius(), 2.5f);
  // Equal end points: the sphere is the capsule's own.
  c.end_b = c.end_a;
  EXPECT_FLOAT_EQ(c.get_radius(), 0.5f);
}

}  // namespace
