/*
 * Checks the drawing of static instances through the mesh adds it leaves in the frame: levels,
 * sort keys, params, transforms and the region job. The fixture places instances straight ahead by
 * z alone. A case draws and then reads meshes(), so one that checks several draws separately
 * resets the frame in between.
 */
#include "render/entity_draw/props/static_instance.h"

#include <gtest/gtest.h>

#include "render/entity_draw/entity_draw_test_support.h"

namespace {

using namespace entity_draw_test;

// Level 0 cross-fades between 37.5 and 50, the last quarter of its range; level 1 has no coarser
// neighbour to fade into.
const nglMeshLod two_levels[2] = {{nullptr, 50.0f}, {nullptr, 100.0f}};

class StaticInstance : public draw_fixture {
 protected:
  void SetUp() override {
    draw_fixture::SetUp();
    render_game_services s = services();
    // The region pointer itself is answered as the data block, so a case can pass a byte buffer as
    // its region.
    s.region_data_block = [](const region* r) { return reinterpret_cast<const uint8_t*>(r); };
    render_game.install(s);
  }
  static nglMesh with_levels(nglMesh m) {
    m.lod_count = 2;
    m.lods = two_levels;
    return m;
  }
  // An instance d in front of the camera.
  static_instance at_distance(float d, nglMesh* mesh) {
    static_instance i{};
    i.position[2] = d;
    i.mesh = mesh;
    return i;
  }
  nglMesh lod_mesh_ = with_levels(make_mesh("LOD set"));
  nglMesh plain_mesh_ = make_mesh("plain");
};

TEST_F(StaticInstance, CrossFadesBetweenNeighbouringLevels) {
  struct row {
    float d;
    float fade;
    size_t adds;
    int32_t level_a;
    uint32_t key_a;
    uint32_t key_b;
  };
  // At 45, t = (45 - 37.5) / 12.5 = 0.6: level 0 drops to 0.8, or 204 of 256, and level 1 is
  // whole, which is key 0. At 40 with fade 0.5, the alphas 1 and 0.4 halve to 128 and 51.
  const row rows[] = {
      {40.0f, 1.0f, 2, 0, (256u << 8) | 0xA6, (102u << 8) | 0x05},
      {45.0f, 1.0f, 2, 0, (204u << 8) | 0xA5, 0},
      {30.0f, 1.0f, 1, 0, 0, 0},    // t = 0: level 0 alone
      {150.0f, 1.0f, 1, 1, 0, 0},   // beyond every switch: the last level alone
      {40.0f, 0.5f, 2, 0, (128u << 8) | 0xA5, (51u << 8) | 0x05},
  };
  for (const row& r : rows) {
    ngl_reset_frame();
    static_instance i = at_distance(r.d, &lod_mesh_);
    i.draw(r.fade, nullptr);
    ASSERT_EQ(meshes().size(), r.adds) << r.d;
    const ngl_mesh_add& a = meshes()[0];
    EXPECT_TRUE(a.record.flags & mesh_instance_static);
    EXPECT_TRUE(a.record.flags & mesh_instance_fixed_lod);
    EXPECT_EQ(a.record.lod_index, r.level_a) << r.d;
    EXPECT_EQ(a.key, r.key_a) << r.d;
    if (r.adds == 2) {
      EXPECT_EQ(meshes()[1].record.lod_index, r.level_a + 1);
      EXPECT_EQ(meshes()[1].key, r.key_b) << r.d;
    }
    EXPECT_EQ(has_param(a, mesh_param.alpha), r.fade < 1.0f);
    if (r.fade < 1.0f) {
      float alpha;
      uint32_t bits = param(a, mesh_param.alpha);
      std::memcpy(&alpha, &bits, 4);
      EXPECT_FLOAT_EQ(alpha, r.fade);
    }
  }
}

TEST_F(StaticInstance, SeedVariantAndPlainMesh) {
  // Without a level chain the draw adds the mesh once, with key 0 and no fixed level.
  static_instance i = at_distance(10.0f, &plain_mesh_);
  i.seed = 0;
  i.variant = 3;
  i.draw(1.0f, nullptr);
  ASSERT_EQ(meshes().size(), 1u);
  EXPECT_EQ(param(meshes()[0], mesh_param.seed), 12345u);
  EXPECT_EQ(param(meshes()[0], mesh_param.variant), 3u);
  EXPECT_EQ(meshes()[0].key, 0u);
  EXPECT_FALSE(meshes()[0].record.flags & mesh_instance_fixed_lod);

  ngl_reset_frame();
  i.draw(0.5f / 255.0f, nullptr);  // too faint
  EXPECT_TRUE(meshes().empty());
}

TEST_F(StaticInstance, YawTurnsAboutTheVerticalAxis) {
  static_instance i = at_distance(10.0f, &plain_mesh_);
  i.yaw = 1.5707964f;
  i.draw(1.0f, nullptr);
  ASSERT_EQ(meshes().size(), 1u);
  const matrix4x4& m = meshes()[0].transform;
  // A quarter turn sends the x axis to +z and the z axis to -x.
  EXPECT_NEAR(m.m[0][2], 1.0f, 1e-6f);
  EXPECT_NEAR(m.m[2][0], -1.0f, 1e-6f);
  EXPECT_FLOAT_EQ(m.m[3][2], 10.0f);
}

TEST_F(StaticInstance, RegionJobDrawsEachEntryFromItsRegionsBlock) {
  alignas(16) uint8_t block[64] = {};
  static_instance one = at_distance(10.0f, &plain_mesh_);
  static_instance two = at_distance(20.0f, &plain_mesh_);
  std::memcpy(block, &one, sizeof one);
  std::memcpy(block + 32, &two, sizeof two);
  region* r = reinterpret_cast<region*>(block);  // the test's data block stands for the region
  // The entry with offset 32 comes first, so the record at z = 20 is drawn before the one at 10.
  const static_instance_entry entries[2] = {{32, r, 1.0f}, {0, r, 0.5f}};
  region_static_instance_job(entries, 2);
  ASSERT_EQ(meshes().size(), 2u);
  EXPECT_FLOAT_EQ(meshes()[0].transform.m[3][2], 20.0f);
  EXPECT_FLOAT_EQ(meshes()[1].transform.m[3][2], 10.0f);
  EXPECT_TRUE(has_param(meshes()[1], mesh_param.alpha));
}

}  // namespace
