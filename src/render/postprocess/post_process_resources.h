#pragma once
// What the post-processing draws with, built when play starts and released
// when the session ends, and released and built again around a device
// reset: the screen quad's vertex format and buffer, the two half-size blur
// targets of the pause-menu blur and the zoom-map effect, the 13-tap blur
// offsets, and the post-process chain itself (post_process_chain.h).

#include <cstdint>

#include "d3d9/d3d9.h"
#include "render/ngl/device/ngl_state_cache.h"

struct nglTexture;

// The screen quad's vertex: position (x, y, z) and texture coordinate.
struct post_process_quad_vertex {
  float x, y, z;
  float u, v;
};
static_assert(sizeof(post_process_quad_vertex) == 20);

struct post_process_resources {
  bool built;
  D3DVERTEXELEMENT9 elements[3];
  nglVertexFormat screen_format;  // stride 20; the declaration outlives a release
  nglTexture* blur[2];            // A and B: A8R8G8B8, half the back buffer (rounded down)
  nglVertexBuffer quad;           // six vertices, two triangles, managed pool
  // The 13 taps, -6 to +6 texels: x of the horizontal, y of the vertical
  // registers, in texture coordinates of a blur target once converted.
  float horizontal_offsets[13][4];
  float vertical_offsets[13][4];
  bool offsets_converted;
};
extern post_process_resources g_post_process_resources;

// Nothing when built. Otherwise: the declaration, the two blur targets, the
// quad, the offsets converted (once per process), and, when there is no
// chain, the chain with its targets and starting values. A chain whose
// targets cannot all be made is not kept: the frame's colour is then copied
// as without one.
void post_process_build();
// Nothing unless built: the quad, the two blur targets and the chain go.
void post_process_release();
// The device reset's hooks: the first releases, the second builds again
// what the first took down.
void post_process_lost_device_release();
void post_process_lost_device_restore();
// The app's end: released, and the declaration too.
void post_process_shutdown();
