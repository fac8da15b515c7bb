#pragma once
// Tube extrusion on the processor, ring by ring: each call appends one
// segment of a tube along a polyline (a ring of vertices at the previous
// point, a ring at the new one, and the strip indices that join them) into
// vertex and index memory the caller has opened. The cross-section is any
// 2-D profile; u runs around it and v along the tube by length. The output
// vertex is the PCUV layout that PCUVShader draws.

#include <cstdint>

// One tube vertex, 16 bytes.
struct polytube_ring_vertex {
  int16_t x, y, z;  // centimetres, truncated toward zero (low 16 bits of the int32)
  uint16_t reserved;  // not written
  uint32_t colour;
  uint16_t u, v;  // x 1024, truncated (low 16 bits)
};
static_assert(sizeof(polytube_ring_vertex) == 16);

struct polytube_output {
  uint32_t unused;
  uint32_t vertex_count;  // its low 16 bits index the next vertex
  uint16_t* indices;      // the next index slot
  polytube_ring_vertex* vertices;  // the next vertex slot
};

struct polytube_profile {
  const float (*pairs)[2];  // (a, b): a along the binormal, b along the normal
  uint32_t count;
};

struct polytube_ring_builder {
  int32_t point_count = 0;  // the caller adds 1 after every polytube_add_ring
  const polytube_profile* profile = nullptr;
  polytube_output* output = nullptr;
  float last_point[3] = {};
  float last_normal[3] = {};
  float last_binormal[3] = {};
  float last_v = 0.0f;
  uint32_t colour = 0;
  float v_per_metre = 0.0f;
  float start_v = 0.0f;
  // Whether the frame at the last point has been built from a segment: the
  // first segment of any length builds it, whatever the point count.
  bool frame_built = false;
};

// Appends the segment from the builder's last point to q (nothing for the
// first point of a line) and makes q the last point. A segment of no
// length changes nothing, in the builder or the output.
void polytube_add_ring(polytube_ring_builder& builder, const float q[3], const float up[3]);
