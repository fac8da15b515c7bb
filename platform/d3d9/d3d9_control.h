// Test control of the Direct3D 9 stand-in. Inert unless used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "d3d9/d3d9.h"
#include "d3d9/d3d9_shader_blob.h"

// Direct3D objects and devices alive now (every kind, every pool). An
// object lives while the program or a binding of the device holds it. The
// surfaces of a texture are part of it and the implicit back buffer and
// depth surface part of their device: none counts on its own.
size_t d3d9_control_live_objects();
// Resources of one pool alive now (textures, surfaces they own, buffers).
size_t d3d9_control_live_in_pool(D3DPOOL pool);
// Makes the next Direct3DCreate9 return null (true) or work again (false).
void d3d9_control_fail_create(bool fail);
// Makes CreateDevice refuse (invalid call) while set.
void d3d9_control_fail_create_device(bool fail);
// Names of the performance events the calling thread has open now,
// outermost first (UTF-8).
std::vector<std::string> d3d9_control_open_events();
// Closes every open performance event of every thread (between tests).
void d3d9_control_reset_events();

// The readable depth formats CheckDeviceFormat accepts as depth-stencil
// textures (any of D3DFMT_INTZ, _RAWZ, _DF24, _DF16). Every other format of
// a known kind is accepted. Default: none.
void d3d9_control_set_depth_formats(const std::vector<D3DFORMAT>& formats);

// Device loss: the next Present answers device-lost; TestCooperativeLevel
// then answers device-lost `lost_answers` times and device-not-reset after,
// until a Reset succeeds.
void d3d9_control_lose_device(int lost_answers);

// One device call as the log keeps it: "SetRenderState(7, 1)" and the like.
struct d3d9_call {
  std::string name;  // "SetRenderState"
  std::string args;  // "7, 1"
};

// Inside the stand-in: a logged call as the device took it, its format and
// raw arguments. The log is written out as text (d3d9_call) only when a
// frame's calls are read.
struct d3d9_call_words {
  static constexpr size_t most_words = 8;
  union word {
    uint32_t u;     // %u, %x, %0Nx, %d (the int's bits)
    double g;       // %g
    const void* p;  // %p (an object: "0x%08x" or "null"), %s (a literal)
  };
  const char* name;
  const char* format;
  word words[most_words];
  // The one %s argument that is no literal (a marker's name), at `text_at`
  // among the words; no_text when there is none.
  static constexpr uint8_t no_text = 0xFF;
  uint8_t text_at;
  std::string text;
};

// What a shader was made from: its version, native family and parameters,
// and its constant table.
struct d3d9_shader_info {
  uint32_t version;
  uint32_t program_id;
  std::vector<uint32_t> native_parameters;
  std::vector<d3d9_blob::constant> constants;
  // The constant of that name, or null.
  const d3d9_blob::constant* find(const std::string& name) const;
};

// The float constant registers of one stage, four floats a register
// (vertex 256 registers, pixel 224).
using d3d9_constant_image = std::vector<float>;

// What a draw saw.
struct d3d9_draw_snapshot {
  D3DPRIMITIVETYPE primitive;
  bool indexed;
  bool user_pointer;          // DrawPrimitiveUP
  UINT primitives;
  UINT start;                 // start vertex, or start index when indexed
  UINT vertices;              // vertices read (indexed: the count given)
  uint32_t vertex_shader_id;  // the native program id of the bound shader, 0 none
  uint32_t pixel_shader_id;
  IDirect3DVertexDeclaration9* declaration;
  IDirect3DVertexBuffer9* streams[16];
  UINT stream_offsets[16];
  UINT stream_strides[16];
  IDirect3DIndexBuffer9* indices;
  IDirect3DBaseTexture9* textures[16];
  IDirect3DSurface9* targets[4];
  IDirect3DSurface9* depth;
  D3DVIEWPORT9 viewport;
  RECT scissor;
  // Render states that changed since the previous draw (or the frame's
  // start): {state, value}.
  std::vector<std::pair<uint32_t, uint32_t>> state_changes;
  // DrawPrimitiveUP: the vertex bytes the draw read (empty for other draws).
  std::vector<uint8_t> user_vertices;
  // The bound shaders' tables and programs (null: none bound), and every
  // float constant register. Draws between which nothing changed share them.
  std::shared_ptr<const d3d9_shader_info> vertex_shader;
  std::shared_ptr<const d3d9_shader_info> pixel_shader;
  std::shared_ptr<const d3d9_constant_image> vs_constants;
  std::shared_ptr<const d3d9_constant_image> ps_constants;
};

// The registers of the bound shader's float constant of that name as the
// draw saw them (4 floats each), or empty when the shader has none.
std::vector<float> d3d9_snapshot_constant(const d3d9_draw_snapshot& draw, bool pixel, const std::string& name);

// What a frame did, from one Present to the next. Calls name the objects
// they take as "0x%08x" (or "null"). A frame keeps at most 1,048,576 calls
// and as many draws (the counts go on past them).
struct d3d9_frame_log {
  std::vector<d3d9_call> calls;
  // Inside the stand-in: every call as taken; `calls` is written from them
  // when the frame is read (d3d9_control_current_frame, _last_frame).
  std::vector<d3d9_call_words> words;
  std::vector<d3d9_draw_snapshot> draws;
  // Calls made from a thread other than the one that created the device.
  std::vector<std::string> violations;
  // The performance events that were still open at the Present.
  int open_events_at_present;
};

// The device of the process (the last created and not yet released), or null.
IDirect3DDevice9* d3d9_control_device();
// The calls and draws since the last Present (or creation).
const d3d9_frame_log& d3d9_control_current_frame();
// The log of the last presented frame.
const d3d9_frame_log& d3d9_control_last_frame();
// Only the draws of the last presented frame: its calls stay unwritten.
const std::vector<d3d9_draw_snapshot>& d3d9_control_last_draws();
// Calls of the current frame's log whose name is `name`.
size_t d3d9_control_count(const std::string& name);
// Empties the current frame's log (between test steps).
void d3d9_control_clear_log();
// Turns the per-call log off (long runs keep only counts, violations and
// the presented frames; no call names, no draw snapshots) or on (default).
void d3d9_control_set_logging(bool on);
// Device calls since creation, and the number of presents.
uint64_t d3d9_control_total_calls();
uint32_t d3d9_control_presents();

// The back buffer as it was at a Present: its frame number (1 = first),
// size, pixels (A8R8G8B8, row by row) and their hash.
struct d3d9_presented_frame {
  uint32_t number;
  UINT width;
  UINT height;
  std::vector<uint32_t> pixels;
  uint64_t hash;
  // Inside the stand-in: a frame that was one cleared colour keeps only the
  // colour until it is read (d3d9_control_presented fills in the pixels).
  bool uniform = false;
  uint32_t uniform_pixel = 0;
};
// The last presented frames, oldest first (at most 4 kept).
const std::vector<d3d9_presented_frame>& d3d9_control_presented();

// The A8R8G8B8 pixels of level 0 of a surface (a render target, the back
// buffer) or of a 2-D texture, row by row; empty for other formats.
std::vector<uint32_t> d3d9_control_read_pixels(IDirect3DSurface9* surface);
std::vector<uint32_t> d3d9_control_read_texture(IDirect3DTexture9* texture, UINT level);

// The native program id of a shader made from a blob with a "NATV" comment
// (see d3d9_shader_blob.h), 0 when it has none.
uint32_t d3d9_control_shader_program(IUnknown* shader);
// What a shader of the stand-in was made from, or null for anything else.
std::shared_ptr<const d3d9_shader_info> d3d9_control_shader_info(IUnknown* shader);
// The shader the process's device has bound now for the stage, or null.
std::shared_ptr<const d3d9_shader_info> d3d9_control_bound_shader(bool pixel);
// Vertex or pixel shaders alive now.
size_t d3d9_control_live_shaders(bool pixel);
