/*
 * Runs the headlight batch on a test device and inspects the render lists and the device's call
 * log. The fixture initialises the batch once per test with a hook that counts texture lookups,
 * and its frame helper plays a whole frame from begin to submit. Tests then check the node, its
 * sort key and the number of quads drawn.
 */
#include "ai/slim/headlight_batch.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>

#include "core/strings/string_hash.h"
#include "d3d9/d3d9_control.h"
#include "d3d9/d3d9_test_device.h"
#include "render/ngl/ngl.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/meshes/ngl_node.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/textures/ngl_texture.h"

namespace {

int g_lookups = 0;
uint32_t g_looked_up = 0;
// The texture the lookup hands out: a zeroed record (no device texture), as
// the draw binds it.
alignas(nglTexture) unsigned char g_texture_word[sizeof(nglTexture)] = {};

void counting_hook(void** handle, uint32_t name_hash, uint32_t, void**) {
  ++g_lookups;
  g_looked_up = name_hash;
  *handle = g_texture_word;
}

class Headlights : public d3d9_test::device_test {
 protected:
  // The device must be in place before init, which makes the declaration and shaders only when one
  // exists. The hook is installed just around init, so the count covers that lookup alone.
  void SetUp() override {
    d3d9_test::device_test::SetUp();
    nglDevice = device_;
    nglStateCache = {};
    ngl_reset_frame();
    g_lookups = 0;
    nglSetResourceHook(counting_hook);
    headlight_batch_init(headlight_batch_default_capacity);
    nglSetResourceHook(nullptr);
  }
  void TearDown() override {
    // Released while the test device still exists, since the shaders and the declaration belong to
    // it.
    headlight_batch_release();
    ngl_reset_frame();
    nglDevice = nullptr;
    nglStateCache = {};
    d3d9_test::device_test::TearDown();
  }

  // One frame with n lit headlights; the transparent node count after it.
  uint32_t frame(uint32_t lights) {
    ngl_reset_frame();
    nglScene* scene = nglListBeginScene(0);
    headlight_batch_begin();
    for (uint32_t i = 0; i < lights; ++i) {
      matrix4x4 m{};
      // Stores the light's number in the matrix, so a test can tell which entries were kept.
      m.m[3][0] = static_cast<float>(i);
      headlight_batch_add(m);
    }
    // Read before the submit, which clears the current batch. The memory stays readable until the
    // next frame reset.
    batch = headlight_batch_current();
    headlight_batch_submit();
    // Both lists are counted, so a node in the wrong one would show up too.
    return scene->transparent.count + scene->opaque.count;
  }

  const headlight_batch* batch = nullptr;
};

TEST_F(Headlights, InitLooksTheTextureUpOnceAndMakesTheDeviceObjects) {
  EXPECT_EQ(g_lookups, 1);
  EXPECT_EQ(g_looked_up, compute_string_hash("vehicle_headlight_diffuse"));
  const headlight_batch_resources& r = headlight_batch_state();
  EXPECT_EQ(r.capacity, 212u);
  EXPECT_EQ(static_cast<void*>(r.texture), static_cast<void*>(g_texture_word));
  EXPECT_NE(r.declaration, nullptr);
  EXPECT_NE(r.vertex_shader, nullptr);
  EXPECT_NE(r.pixel_shader, nullptr);
  nglSetResourceHook(counting_hook);
  // A second init with 5 must neither look the texture up again nor change the capacity of 212.
  headlight_batch_init(5);
  nglSetResourceHook(nullptr);
  EXPECT_EQ(g_lookups, 1);
  EXPECT_EQ(headlight_batch_state().capacity, 212u);
}

TEST_F(Headlights, OneSortedNodePerFrameHoldingAtMostTheCapacity) {
  struct row {
    uint32_t lights, nodes, kept;
  };
  // No lights give a batch but no node. The 213th light exceeds the capacity and is dropped, so
  // 212 remain.
  const row rows[] = {{0, 0, 0}, {1, 1, 1}, {212, 1, 212}, {213, 1, 212}};
  for (const row& r : rows) {
    EXPECT_EQ(frame(r.lights), r.nodes) << r.lights << " lights";
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->count, r.kept);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(batch->entries) % 16, 0u);
    if (r.kept > 0) {
      // The last kept entry carries its own number, 211 for a full batch, which shows that the
      // surplus light did not overwrite it.
      EXPECT_EQ(batch->entries[r.kept - 1].m[3][0], static_cast<float>(r.kept - 1));
    }
    EXPECT_EQ(headlight_batch_current(), nullptr) << "the submit forgets the batch";
    if (r.nodes == 0) continue;
    nglScene* scene = nglGetCurrentScene();
    ASSERT_EQ(scene->transparent.count, 1u);
    nglRenderNode* node = scene->transparent.head;
    nglSortInfo info{};
    node->get_sort_key(&info);
    EXPECT_EQ(info.list, 1u);
    EXPECT_EQ(ngl_key_float(info.key), FLT_MAX);
    // The node draws one quad per kept entry.
    d3d9_control_clear_log();
    node->render();
    EXPECT_EQ(d3d9_control_count("DrawPrimitiveUP"), r.kept);
  }
}

TEST_F(Headlights, ASubmitWithoutABeginOrAnAddWithoutABatchDoesNothing) {
  ngl_reset_frame();
  nglScene* scene = nglListBeginScene(0);
  matrix4x4 m{};
  // The fixture runs init but not begin, so there is no current batch here.
  headlight_batch_add(m);
  headlight_batch_submit();
  EXPECT_EQ(scene->transparent.count, 0u);
}

}  // namespace
