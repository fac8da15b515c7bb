#include "render/city/render_callbacks.h"

#include <gtest/gtest.h>

#include "render/lights/frame_lights.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"

namespace {
void other_callback(void*) {}
}  // namespace

TEST(render_scene_callbacks_set, SetsTheLightCallbacksUnlessKeptAndUnbindsTwice) {
  for (bool keep : {false, true}) {
    ngl_reset_frame();
    nglListBeginScene(0);
    nglSetSceneCallback(0, other_callback, nullptr);
    nglSetSceneCallback(4, other_callback, nullptr);
    const uint32_t before = ngl_present_counter();
    render_scene_callbacks_set(keep);
    // Each unbinding ages the frame's texture stamps by two.
    EXPECT_EQ(ngl_present_counter() - before, 4u) << keep;
    EXPECT_EQ(nglGetSceneCallback(0), keep ? &other_callback : &frame_light_rebuild);
    EXPECT_EQ(nglGetSceneCallback(4), keep ? &other_callback : &light_grids_release);
  }
  ngl_reset_frame();
}

// Each binding the unbinding clears counts as bound on its own; the wait's
// forms unbind only then, and the scene callbacks are set either way.
TEST(render_wait_scene_callbacks_set, UnbindsOnlyWhatIsBound) {
  nglUnbindDeviceState();
  EXPECT_FALSE(render_device_state_bound());
  const struct {
    const char* binding;
    void (*bind)();
  } rows[] = {
      {"stream", [] { nglStateCache.streams[0].buffer = &nglStateCache; }},
      {"indices", [] { nglStateCache.index_buffer = 1; }},
      {"vertex shader", [] { nglStateCache.vertex_shader = 1; }},
      {"pixel shader", [] { nglStateCache.pixel_shader = 1; }},
      {"declaration", [] { nglStateCache.declaration = 1; }},
      {"last texture stage", [] { nglStateCache.textures[15] = 1; }},
  };
  for (const auto& r : rows) {
    ngl_reset_frame();
    nglListBeginScene(0);
    nglSetSceneCallback(0, other_callback, nullptr);
    uint32_t before = ngl_present_counter();
    render_wait_scene_callbacks_set();
    EXPECT_EQ(ngl_present_counter(), before) << "nothing bound";
    EXPECT_EQ(nglGetSceneCallback(0), &frame_light_rebuild);
    r.bind();
    EXPECT_TRUE(render_device_state_bound()) << r.binding;
    render_unbind_twice_if_bound();
    EXPECT_EQ(ngl_present_counter() - before, 4u) << r.binding;
    EXPECT_FALSE(render_device_state_bound()) << r.binding;
  }
  ngl_reset_frame();
}

TEST(render_slot_find_free, FirstRecordWhoseStateIsFree) {
  struct row {
    int free_at[3];  // -1 ends the list
    uint32_t expected;
  };
  const row rows[] = {
      {{-1, -1, -1}, 8},  // none free
      {{0, -1, -1}, 0},
      {{7, -1, -1}, 7},
      {{5, 2, -1}, 2},  // the lowest index wins
  };
  for (const row& r : rows) {
    render_slot_record records[render_slot_count] = {};
    // A first word of 0x8001 or a state near it does not make a slot free.
    for (render_slot_record& rec : records) {
      rec.first = render_slot_free;
      rec.state = 0x8000;
    }
    for (int i : r.free_at)
      if (i >= 0) records[i].state = render_slot_free;
    EXPECT_EQ(render_slot_find_free(records), r.expected) << r.free_at[0] << "," << r.free_at[1];
  }
}
