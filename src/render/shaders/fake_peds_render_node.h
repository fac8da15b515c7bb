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
  // One quad per record through the crowd programs, the records in chunks
  // that 16-bit indices reach; the cull mode the device held is put back.
  // Nothing, and no state change, without a texture or records, or while a
  // shadow scene is sent.
  void render() override;
  int describe(char* buffer, int size) override;

  fake_ped_render_instance* entries = nullptr;
  uint32_t count = 0;
  nglTexture* texture = nullptr;
  uint32_t frames;  // left to the maker; 0 (or negative as a signed word) counts as 1
  uint32_t blend_mode = blend_alpha;
};
static_assert(sizeof(qn_fake_peds_render_node) == 32);

// Records one section holds: their indices 4i to 4i + 3 stay 16-bit.
inline constexpr uint32_t fake_peds_per_section = 16384;

// The rows of a crowd record's transform (x, y, z axis rows) that span the
// picture of each view (side, front, top): across, then up.
inline constexpr int fake_peds_side_row[3] = {2, 0, 0};
inline constexpr int fake_peds_up_row[3] = {1, 1, 2};

// A node and room for `count` records, both from the frame arena under its
// lock. Null when either does not fit: the arena has reported its overflow
// and the caller drops the batch for this frame.
qn_fake_peds_render_node* qn_fake_peds_node_make(uint32_t count, nglTexture* texture, uint32_t frames, bool opaque);
// Appends one record: the centre, the two given rows of its transform times
// their half sizes, its colour and atlas frame. The node must have room.
void qn_fake_peds_node_add(qn_fake_peds_render_node* node, const vector4& centre, const float* side_row,
                           float half_side, const float* up_row, float half_up, const vector4& colour, int32_t frame);
// Into the current scene: an opaque node under the crowd's sort key, a
// blended one sorted at the crowd's depth.
void qn_fake_peds_node_link(qn_fake_peds_render_node* node);
