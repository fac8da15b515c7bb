#pragma once
// The scene node that draws a batch of distant people as camera-independent
// textured quads: every instance spans its own side and up vectors, all of
// one atlas texture and one blend mode. The population code makes the nodes
// and their instance arrays in the frame render-list arena each frame and
// links them into the current scene's lists.

#include <cstdint>

#include "core/math/vector4.h"
#include "render/ngl/meshes/ngl_node.h"

struct nglTexture;

// One picture: 80 bytes, the last three words unused.
struct alignas(16) fake_ped_render_instance {
  vector4 centre;     // x, y, z read
  vector4 half_side;  // x, y, z read
  vector4 half_up;    // x, y, z read
  vector4 colour;     // r, g, b, a (0..1)
  int32_t frame;      // the atlas frame, left to right
  uint32_t unused[3];
};
static_assert(sizeof(fake_ped_render_instance) == 80);

class qn_fake_peds_render_node : public nglRenderNode {
 public:
  enum : uint32_t { blend_alpha = 0, blend_opaque = 1 };
  // TODO(render): the quads through the crowd shaders once the device draws
  // sections; until then the node is only listed.
  void render() override {}
  int describe(char* buffer, int size) override;

  fake_ped_render_instance* entries = nullptr;
  uint32_t count = 0;
  nglTexture* texture = nullptr;
  uint32_t frames;  // left to the maker
  uint32_t blend_mode = blend_alpha;
};
static_assert(sizeof(qn_fake_peds_render_node) == 32);
