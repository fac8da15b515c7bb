#pragma once
// The point lights that reach a mesh instance: those of the light context
// the current scene is lit by (the current context when the scene names
// none), at most eight, in the context's list order. The count is kept in the
// instance node's point-light byte, which the effect nodes read to pick their
// light variant; the positions of the lights taken in the context's list go
// to the caller's record. Each light taken is written into the renderer's
// point-light table at its list position, and the instance's indices name
// those slots.

#include <cstdint>

#include "core/math/vector4.h"

struct nglMeshInstance;
struct nglMeshSection;

constexpr uint32_t instance_light_limit = 8;

// The renderer's point-light table, which an instance's point-light indices
// address: each light's position with, in w, the fourth value r of its
// record (the effect shaders take 1 / r), and its colour. A light past the
// table's end is left out of the selection (reported once).
struct ngl_point_light {
  vector4 position;
  vector4 colour;
};
constexpr uint32_t ngl_point_light_capacity = 256;
extern ngl_point_light ngl_point_lights[ngl_point_light_capacity];

// The lights one gather took: how many, and where each stands in the
// context's light list (counting every record, point or not).
struct instance_light_set {
  uint32_t count;
  uint32_t index[instance_light_limit];
};

// The lights whose sphere, its radius times `light_scale`, meets the sphere
// of `reach` around the world point. Writes the count into the instance's
// byte and `out` (when given), and answers it; 0 without an instance or a
// light context. `local` is the point before the instance's matrix.
uint32_t gather_instance_world_lights(instance_light_set* out, nglMeshInstance* instance, const vector4& local,
                                      const vector4& world, float light_scale, float reach = 0.0f);

// The lights that reach a section: its bounding sphere (the instance's
// uniform scale on its radius) against each light's. A null section stands
// for the whole mesh.
uint32_t instance_light_selection(nglMeshInstance* instance, const nglMeshSection* section,
                                  instance_light_set* out = nullptr);
