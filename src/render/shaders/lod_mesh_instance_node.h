#pragma once
// The scene node that draws a batch of instances of one level-of-detail
// mesh through the mesh's shared instancing record: each instance is 80
// bytes, the transposed world transform and a tint-and-fade vector. Opaque
// nodes (kind 0) go in a scene's opaque list, fading ones (kind 1) in its
// translucent list. Made in the frame render-list arena.

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector4.h"
#include "render/ngl/meshes/ngl_node.h"

struct lod_mesh_instancing_record;

struct alignas(16) lod_mesh_instance {
  matrix4x4 transform;  // transposed
  vector4 tint_fade;    // red, green, blue (0..1), fade
};
static_assert(sizeof(lod_mesh_instance) == 80);

class qn_lod_mesh_instance_node : public nglRenderNode {
 public:
  enum : uint32_t { kind_opaque = 0, kind_fading = 1 };
  // Draws nothing: far traffic batched here stays unseen.
  // TODO(render): whether far traffic is drawn through the instancing
  // record's buffers, and their layout, are not known, so nothing is drawn.
  void render() override {}
  int describe(char* buffer, int size) override;

  lod_mesh_instance* instances = nullptr;
  uint32_t count = 0;
  uint32_t kind = kind_opaque;
  lod_mesh_instancing_record* record = nullptr;
  uint32_t environment = 0;
};
static_assert(sizeof(qn_lod_mesh_instance_node) == 32);
