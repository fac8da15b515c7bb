#include "world/objects/renderer_resource_lookup.h"

#include <gtest/gtest.h>

#include "resources/packs/resource_context.h"

namespace {

constexpr uint32_t tag_tex = 0x00584554;   // "TEX"
constexpr uint32_t tag_mesh = 0x4853454D;  // "MESH"

// Without a pack in context the renderer still gets its default texture for
// a missing texture, and nothing for anything else.
TEST(RendererResourceLookup, AnswersWhatThePackSystemAnswers) {
  int default_texture = 0;
  scoped_install renderer(resource_renderer, {.default_texture = &default_texture});
  int stale = 0;
  void* handle = &stale;
  void* slot = &stale;
  renderer_resource_lookup(&handle, 0x1234u, tag_tex, &slot);
  EXPECT_EQ(handle, &default_texture);
  EXPECT_EQ(slot, nullptr);

  handle = &stale;
  slot = &stale;
  renderer_resource_lookup(&handle, 0x1234u, tag_mesh, &slot);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(slot, nullptr);

  renderer_resource_lookup(nullptr, 0x1234u, tag_tex, nullptr);  // no outputs: nothing to write
}

}  // namespace
