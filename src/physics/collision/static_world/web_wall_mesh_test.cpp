/*
 * Builds a flat square of four vertices from a mix of good, degenerate and out-of-range triangles
 * and checks the block, the bounds, the normals and the release. A second case checks that an
 * empty vertex list is refused.
 */
#include "physics/collision/static_world/web_wall_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

TEST(web_wall_mesh, BuildsBoundsNormalsAndDropsBadTriangles) {
  const vector3d v[4] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}};
  const uint32_t tris[] = {
      0, 1, 2,        // normal +z
      0x10001, 3, 2,  // its low 16 bits would name vertex 1, but the index lies outside
      1, 3, 2,        // normal +z
      0, 1, 1,        // degenerate: the default normal
      0, 7, 2,        // outside the vertex count
  };
  // The slot starts as a bogus address to show that the build overwrites it unread. Left alone it
  // would fail the alignment check below, as 1 % 128 is 1.
  web_wall_mesh* mesh = reinterpret_cast<web_wall_mesh*>(uintptr_t{1});
  ASSERT_TRUE(web_wall_mesh_build(&mesh, v, 4, tris, 5));
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(mesh) % 128, 0u);
  EXPECT_EQ(mesh->vertex_count, 4u);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(mesh->vertices), reinterpret_cast<uint8_t*>(mesh) + 56);
  EXPECT_EQ(mesh->vertices[3].x, 2.0f);
  EXPECT_FLOAT_EQ(mesh->centre.x, 1.0f);
  EXPECT_FLOAT_EQ(mesh->centre.y, 1.0f);
  // Each corner lies 1 away from the centre on x and on y.
  EXPECT_FLOAT_EQ(mesh->radius, std::sqrt(2.0f));
  EXPECT_EQ(mesh->max.y, 2.0f);
  EXPECT_EQ(mesh->min.z, 0.0f);
  // This count proves that 0x10001 was dropped: narrowed, it would have given the same indices 1,
  // 3, 2 as the triangle after it.
  ASSERT_EQ(mesh->triangle_count, 3u);
  EXPECT_EQ(mesh->triangles[0].index[2], 2);
  EXPECT_FLOAT_EQ(mesh->triangles[0].normal.z, 1.0f);
  EXPECT_EQ(mesh->triangles[1].index[0], 1);
  EXPECT_FLOAT_EQ(mesh->triangles[1].normal.z, 1.0f);
  const vector3d& n = mesh->triangles[2].normal;  // the degenerate one
  EXPECT_TRUE(n.x == 0.0f && n.y == 0.0f && n.z == 0.0f);
  EXPECT_EQ(mesh->triangles[2].zero, 0.0f);
  web_wall_mesh_release(&mesh);
  EXPECT_EQ(mesh, nullptr);
  web_wall_mesh_release(&mesh);  // twice is harmless
}

TEST(web_wall_mesh, NoVerticesMakesNoMesh) {
  web_wall_mesh* mesh = nullptr;
  const uint32_t tris[] = {0, 0, 0};
  EXPECT_FALSE(web_wall_mesh_build(&mesh, nullptr, 0, tris, 1));
  EXPECT_EQ(mesh, nullptr);
}

}  // namespace
