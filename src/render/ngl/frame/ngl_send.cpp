#include "render/ngl/frame/ngl_send.h"

#include "core/debug/debug.h"
#include "core/debug/perf.h"
#include "core/time/hires_timer.h"
#include "d3d9/d3d9.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/frame/ngl_frame.h"
#include "render/ngl/shaders/ngl_fx_shader.h"
#include "render/ngl/shaders/ngl_geometryshader.h"
#include "render/ngl/meshes/ngl_lights.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/meshes/ngl_node.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/textures/ngl_screenshot.h"
#include "render/ngl/frame/ngl_send_sort.h"
#include "render/ngl/frame/ngl_stats.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/textures/ngl_texture.h"
#include "render/ngl/frame/ngl_timer.h"
#include "render/ngl/frame/ngl_view.h"
#include "render/ngl/device/ngl_window.h"

namespace {

constexpr uint32_t marker_colour = 0xFFFFFFFFu;
constexpr int32_t default_last_node = 100000;

// The display settings a frame runs with: requested at any time, taken
// over by the next frame's start.
struct display_settings {
  bool screenshot;
  int32_t first_node;
  int32_t last_node;
  int32_t fps_text_mode;  // 0 off, 1 detailed, other values the short form
  bool frame_graph;
};

struct frame_state {
  int64_t frame_start;
  int64_t send_start;
  int64_t previous_frame_end;
  uint32_t timer_ticks;
  int32_t node_number;
  int32_t scene_depth;
  int present_mode_requested = -1;
  int present_mode_applied = 1;
  display_settings requested = {false, 0, default_last_node};
  display_settings active = {false, 0, default_last_node};
  ngl_frame_statistics statistics;
  ngl_frame_statistics previous;
};
frame_state frame;

// The list cursor, shared by the list loop and the nodes that batch.
struct list_cursor {
  nglRenderNode* node;
  nglRenderNode* previous;
};
list_cursor cursor;

float ms_since(int64_t start) {
  return static_cast<float>(static_cast<double>(perf_counter_now() - start) / ticks_per_millisecond);
}

// What each frame's statistics start from; the running totals, the peak and
// the frame-time fields carry on.
void reset_frame_counters() {
  frame.statistics.polygons = 0;
  frame.statistics.nodes = 0;
}

// Opens a performance marker for its lifetime.
class marker {
 public:
  explicit marker(const char* name) { perf_begin_event(marker_colour, name != nullptr ? name : ""); }
  ~marker() { perf_end_event(); }
  marker(const marker&) = delete;
  marker& operator=(const marker&) = delete;
};

enum class key_kind { u32_ascending, f32_descending };

void sort_list(ngl_node_list& list, key_kind kind) {
  if (list.count < 2 || list.head == nullptr) return;
  ngl_frame_arena_scope mark;  // the array goes back to the arena, however the sort ends
  auto* pairs = static_cast<ngl_sort_pair*>(render_list_alloc(list.count * sizeof(ngl_sort_pair), 16));
  if (pairs == nullptr) return;  // the list keeps its order
  uint32_t n = 0;
  nglRenderNode* node = list.head;
  for (; node != nullptr && n < list.count; node = node->next) {
    pairs[n].node = node;
    pairs[n].rank = kind == key_kind::f32_descending ? ngl_sort_rank_descending_f32(node->key) : node->key;
    ++n;
  }
  // Nodes beyond the count (linked by hand, never counted) stay behind the
  // sorted ones rather than being cut off.
  nglRenderNode* rest = node;
  ngl_sort_pairs(pairs, n);
  list.head = pairs[0].node;
  for (uint32_t i = 0; i + 1 < n; ++i) pairs[i].node->next = pairs[i + 1].node;
  pairs[n - 1].node->next = rest;
}

bool has_targets(const nglScene* scene) { return scene->colour_target != nullptr || scene->depth_target != nullptr; }

void run_callback(nglScene* scene, int slot) {
  const ngl_scene_callback_entry& entry = scene->callbacks[slot];
  if (entry.function != nullptr) entry.function(entry.data);
}

// A texture's surface for binding: a counted reference the caller releases
// (owned = true), or the texture's own surface word (level 0 of a 2-D
// target, a surface-only texture).
IDirect3DSurface9* texture_surface(nglTexture* texture, uint32_t level, uint32_t face, bool& owned) {
  owned = false;
  if (texture == nullptr) return nullptr;
  IDirect3DSurface9* surface = nullptr;
  if (texture->d3d_texture != nullptr && texture->kind == D3DRTYPE_CUBETEXTURE) {
    auto* cube = static_cast<IDirect3DCubeTexture9*>(texture->d3d_texture);
    owned = cube->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(face), level, &surface) == D3D_OK;
    return owned ? surface : nullptr;
  }
  if (texture->d3d_texture != nullptr && texture->kind == D3DRTYPE_TEXTURE &&
      (texture->surface == nullptr || level != 0)) {
    auto* flat = static_cast<IDirect3DTexture9*>(texture->d3d_texture);
    owned = flat->GetSurfaceLevel(level, &surface) == D3D_OK;
    return owned ? surface : nullptr;
  }
  return texture->surface;
}

// Viewport, scissor, clear, depth and colour-write set-up of a scene.
void scene_set_up(nglScene* scene) {
  float time = scene->time_override;
  if (time == 0.0f) time = ngl_renderer_clock_seconds(frame.timer_ticks, nglVideoMode.fifty_hertz != 0);
  scene->scene_time = time;

  ngliSetRenderTarget(scene->colour_target, scene->depth_target, 0, scene->cube_face);

  uint32_t w = scene->target_width != 0 ? scene->target_width : 1;
  uint32_t h = scene->target_height != 0 ? scene->target_height : 1;
  D3DVIEWPORT9 viewport = {0, 0, w, h, 0.0f, 1.0f};
  nglDevice->SetViewport(&viewport);

  const float* s = scene->scissor;
  if (s[0] == -1.0f && s[1] == -1.0f && s[2] == 1.0f && s[3] == 1.0f) {
    nglSetRenderStateCached(D3DRS_SCISSORTESTENABLE, 0);
  } else {
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    auto edge = [](float size, float at) { return static_cast<int>(size * (at * 0.5f + 0.5f) + 0.5f); };
    nglSetScissorRect(edge(fw, s[0]), edge(fh, s[1]), edge(fw, s[2]), edge(fh, s[3]));
  }

  if (scene->clear_flags != 0) {
    const float* c = scene->clear_colour;
    nglDevice->Clear(0, nullptr, scene->clear_flags, nglColorToPacked(c[0], c[1], c[2], c[3]), scene->clear_depth,
                     scene->clear_stencil);
  }

  if (scene->depth_mode == 0 && scene->depth_test_mode == 0) {
    nglSetRenderStateCached(D3DRS_ZENABLE, D3DZB_FALSE);
  } else if (scene->depth_test_mode != 0) {
    nglSetZTestFunc(D3DCMP_LESSEQUAL);
  } else {
    // Depth on with a test that always passes, and the stencil flipped:
    // what the device holds decides, not the cache.
    DWORD stencil = 0;
    nglDevice->GetRenderState(D3DRS_STENCILENABLE, &stencil);
    if (stencil == 0) {
      nglSetRenderStateCached(D3DRS_STENCILENABLE, 1);
      nglSetRenderStateCached(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
      nglSetRenderStateCached(D3DRS_STENCILMASK, 0xFF);
      nglSetRenderStateCached(D3DRS_STENCILPASS, D3DSTENCILOP_ZERO);
    } else {
      nglSetRenderStateCached(D3DRS_STENCILENABLE, 0);
    }
    nglSetZTestFunc(D3DCMP_ALWAYS);
  }

  nglSetRenderStateCached(D3DRS_COLORWRITEENABLE, scene->colour_write_mask);
  scene->scene_frame = static_cast<int32_t>(scene->scene_time * 30.0f);
}

// The depth of the scene, for the readable-depth copy.
nglTexture* scene_depth(const nglScene* scene) {
  if (scene->depth_target != nullptr) return scene->depth_target;
  if (scene->colour_target != nullptr && scene->colour_target->depth_texture != nullptr)
    return scene->colour_target->depth_texture;
  return nglGetMainDepthBuffer();
}

void send_scene(nglScene* scene) {
  ++frame.scene_depth;
  nglSetCurrentScene(scene);
  marker scene_marker(scene->name);
  run_callback(scene, 0);
  for (nglScene* child = scene->first_child; child != nullptr; child = child->next_sibling) send_scene(child);
  nglSetCurrentScene(scene);

  // A scene without targets only groups its children; nor can one draw
  // while there is no device.
  if (!has_targets(scene) || nglDevice == nullptr) {
    --frame.scene_depth;
    return;
  }

  nglSceneUpdateMatricesIfDirty(scene);
  scene_set_up(scene);
  run_callback(scene, 1);

  const bool bias = scene->depth_bias_enabled != 0 && !(scene->depth_bias == 0.0f && scene->slope_depth_bias == 0.0f);
  if (bias) nglSetDepthBias(scene->slope_depth_bias, scene->depth_bias);

  // Effect nodes batched by effect and technique.
  if (scene->shader.head != nullptr) {
    marker list_marker("Shader List");
    nglFXRenderShaderList(scene->shader.head);
  }
  if (scene->opaque.count != 0) ngliRenderList(scene->opaque.head, "Opaque List");

  if ((scene->target_flags & ngl_target_copy_after_opaque) != 0) {
    nglTexture* copy = nglGetDepthCopyTexture();
    if (copy != nullptr) {
      bool owned = false;
      IDirect3DSurface9* surface = texture_surface(copy, 0, 0, owned);
      nglCopyDepthToTexture(surface, scene_depth(scene));
      if (owned && surface != nullptr) surface->Release();
    }
  }
  run_callback(scene, 2);

  if (scene->transparent.count != 0) ngliRenderList(scene->transparent.head, "Transparent List");
  if (bias) nglSetDepthBias(0.0f, 0.0f);
  // With refraction the post-process chain draws the highlights after it.
  if (scene->highlight.count != 0 && scene->refract.count == 0) ngliRenderList(scene->highlight.head, "Highlight List");
  run_callback(scene, 3);
  run_callback(scene, 4);

  // The rebuild draws behind the cache and invalidates it after.
  if (scene->colour_target != nullptr && scene->colour_target->levels > 1) ngl_rebuild_mip_chain(scene->colour_target);

  --frame.scene_depth;
  frame.statistics.nodes += scene->opaque.count + scene->transparent.count;
}

// The frame's image onto the device: the off-screen back buffer to the
// device's back buffer and into the front buffer, then the present itself.
void present() {
  nglTexture* back = nglGetBackBuffer();
  nglTexture* front = nglGetFrontBuffer();
  nglDevice->BeginScene();
  if (back != nullptr) {
    IDirect3DSurface9* device_back = nullptr;
    if (nglDevice->GetBackBuffer(0, 0, 0, &device_back) == D3D_OK && device_back != nullptr) {
      nglCopyTextureToSurface(device_back, back);
      device_back->Release();
    }
    if (front != nullptr) {
      bool owned = false;
      IDirect3DSurface9* surface = texture_surface(front, 0, 0, owned);
      if (surface != nullptr) nglCopyTextureToSurface(surface, back);
      if (owned && surface != nullptr) surface->Release();
    }
  }
  nglDevice->EndScene();
  // A full-screen window that lost the display presents nothing until the
  // application is active again.
  if (!ngl_window_inactive()) ngl_device_present();
  ngl_window_pump();
}

void present_last_frame() {
  if (nglDevice != nullptr) ngl_device_present();
}

// Recording follows what game code asks for; the send's own switching of
// the current scene is not such a call.
class recording_paused {
 public:
  recording_paused() : was_(ngl_recording()) { ngl_set_recording(false); }
  ~recording_paused() { ngl_set_recording(was_); }
  recording_paused(const recording_paused&) = delete;
  recording_paused& operator=(const recording_paused&) = delete;

 private:
  bool was_;
};

}  // namespace

void nglRenderSort(nglScene* scene) {
  if (scene == nullptr) return;
  for (nglScene* child = scene->first_child; child != nullptr; child = child->next_sibling) nglRenderSort(child);
  sort_list(scene->opaque, key_kind::u32_ascending);
  sort_list(scene->late_opaque, key_kind::u32_ascending);
  sort_list(scene->highlight, key_kind::u32_ascending);
  sort_list(scene->refract, key_kind::f32_descending);
  sort_list(scene->transparent, key_kind::f32_descending);
  sort_list(scene->late_transparent, key_kind::f32_descending);
}

void nglListSend() {
  frame.statistics.build_ms = ms_since(frame.frame_start);
  reset_frame_counters();
  frame.node_number = 0;
  nglScene* root = nglGetRootScene();
  if (nglGetCurrentScene() != root)
    debug_printf("nglListSend called while one or more scenes were still active (need to call nglListEndScene).\n");

  recording_paused paused;
  frame.send_start = perf_counter_now();
  if (nglDevice != nullptr) {
    ngl_toggle_dynamic_buffers();
    nglInvalidateStateCache();
    ngliUnbindAll();
    nglDevice->BeginScene();
  }
  frame.scene_depth = 0;
  if (root != nullptr) send_scene(root);
  if (nglDevice != nullptr) {
    nglDevice->EndScene();
    ngliUnbindAll();
  }

  frame.statistics.arena_bytes = render_list_used();
  frame.statistics.submit_ms = ms_since(frame.send_start);
  float frame_ms = ms_since(frame.previous_frame_end);
  if (nglDevice != nullptr) present();
  // The counter tells textures stamped this frame from older ones; it
  // moves on with every frame, drawn or not.
  ngl_count_present();
  frame.previous_frame_end = perf_counter_now();

  frame.statistics.fps = frame_ms > 0.0f ? 1000.0f / frame_ms : 0.0f;
  for (float& f : frame.statistics.frame_ms) f = frame_ms;
  frame.statistics.dynamic_bytes = ngl_geometry_buffer_frame_bytes();
  if (frame.statistics.dynamic_bytes > frame.statistics.dynamic_bytes_peak)
    frame.statistics.dynamic_bytes_peak = frame.statistics.dynamic_bytes;
  frame.statistics.accumulated_ms += frame_ms;
  frame.statistics.accumulated_seconds += frame_ms / 1000.0f;

  if (frame.active.screenshot) {
    frame.active.screenshot = false;
    if (nglDevice != nullptr) nglScreenshot(nullptr);
  }

  frame.previous = frame.statistics;
  frame.statistics.polygons = 0;
  frame.statistics.nodes = 0;
  nglSetCurrentScene(nullptr);
  // TODO(render): what fills the frame's second per-frame list (heap nodes,
  // freed one by one here) is not known; nothing adds to it, so there is
  // nothing to empty.
}

uint32_t ngl_frame_timer_ticks() { return frame.timer_ticks; }

void ngliListInit() {
  // A paint of the inactive window shows the last frame again.
  ngl_window_set_paint_hook(present_last_frame);
  frame.timer_ticks = ngl_timer_ticks();
  frame.frame_start = perf_counter_now();
  ngl_frame_arena_reset();
  // The morph geometry's buffer of the last frame may still be read by the
  // device: the other one takes this frame's ranges.
  ngl_geometry_buffer_frame_begin();
  // The light contexts' frame start empties last frame's list and makes the
  // frame's default context in the fresh arena, where new scenes find it.
  ngl_lights_frame_begin();
  frame.active = frame.requested;
  frame.requested.screenshot = false;
  ngl_scene_frame_begin();
}

void nglPresent() {
  if (nglGetCurrentScene() != nglGetRootScene())
    debug_printf("nglPresent called while one or more scenes were still active (need to call nglListEndScene).");
  reset_frame_counters();
  nglStatsOverlay();
  {
    marker m("nglRenderSort");
    nglRenderSort(nglGetRootScene());
  }
  {
    marker m("ngliListSend");
    nglListSend();
  }
  ngl_end_frame_record();
  {
    marker m("ngliListInit");
    ngliListInit();
  }
}

int nglSetPresentInterval(int mode) {
  int previous = frame.present_mode_applied;
  if (mode == frame.present_mode_requested) return previous;
  frame.present_mode_requested = mode;
  frame.present_mode_applied = mode;
  // Kept with the presentation parameters, which the device reads only when
  // it is made (from "VideoVSync") and reset (the default interval).
  ngl_present_parameters()->PresentationInterval = ngl_present_interval();
  return previous;
}

int ngl_present_mode_requested() { return frame.present_mode_requested; }

uint32_t ngl_present_interval() {
  switch (frame.present_mode_applied) {
    case 0:
      return D3DPRESENT_INTERVAL_IMMEDIATE;
    case 2:
    case 4:
      return D3DPRESENT_INTERVAL_TWO;
    case 5:
    case 6:
      return D3DPRESENT_INTERVAL_THREE;
    default:
      return D3DPRESENT_INTERVAL_ONE;
  }
}

void ngliSetRenderTarget(nglTexture* colour, nglTexture* depth, uint32_t level, uint32_t face) {
  bool colour_owned = false;
  IDirect3DSurface9* colour_surface = texture_surface(colour, level, face, colour_owned);
  nglTexture* depth_texture = depth != nullptr ? depth : (colour != nullptr ? colour->depth_texture : nullptr);
  bool depth_owned = false;
  IDirect3DSurface9* depth_surface = texture_surface(depth_texture, 0, 0, depth_owned);
  // Colour writes follow whether there is a colour surface (the cached
  // flag of nglSetRenderTarget); the scene's own mask comes after.
  nglSetRenderTarget(0, colour_surface, colour_owned);
  nglDevice->SetDepthStencilSurface(depth_surface);
  if (depth_owned && depth_surface != nullptr) depth_surface->Release();
}

void nglListCursorBegin(nglRenderNode* head) {
  cursor.previous = nullptr;
  cursor.node = head;
  while (cursor.node != nullptr && frame.node_number < frame.active.first_node) {
    cursor.node = cursor.node->next;
    ++frame.node_number;
  }
  if (frame.node_number > frame.active.last_node) cursor.node = nullptr;
}

void nglListCursorNext() {
  cursor.previous = cursor.node;
  if (cursor.node == nullptr) return;
  do {
    cursor.node = cursor.node->next;
    ++frame.node_number;
  } while (cursor.node != nullptr && frame.node_number < frame.active.first_node);
  if (frame.node_number > frame.active.last_node) cursor.node = nullptr;
}

nglRenderNode* nglListCursor() { return cursor.node; }
nglRenderNode* nglListCursorPrevious() { return cursor.previous; }

void ngliRenderList(nglRenderNode* head, const char* name) {
  marker list_marker(name);
  nglListCursorBegin(head);
  while (cursor.node != nullptr) {
    cursor.node->render();
    nglListCursorNext();
  }
  // The walk's nodes go with the frame's lists: a body drawn outside a walk
  // must not find the last one as its predecessor.
  cursor.previous = nullptr;
}

void nglSetDrawWindow(int32_t first, int32_t last) {
  frame.requested.first_node = first;
  frame.requested.last_node = last;
}

int32_t ngl_node_number() { return frame.node_number; }

const ngl_frame_statistics& ngl_statistics() { return frame.statistics; }
const ngl_frame_statistics& ngl_previous_statistics() { return frame.previous; }
void ngl_add_polygons(uint32_t count) { frame.statistics.polygons += count; }
void ngl_request_screenshot() { frame.requested.screenshot = true; }

void nglSetStatsTextMode(int32_t mode) { frame.requested.fps_text_mode = mode; }
void nglSetStatsGraph(bool on) { frame.requested.frame_graph = on; }
int32_t ngl_stats_text_mode() { return frame.active.fps_text_mode; }
bool ngl_stats_graph() { return frame.active.frame_graph; }

void ngl_reset_statistics() {
  frame.requested = display_settings{false, 0, default_last_node, 0, false};
  frame.active = frame.requested;
  frame.statistics = ngl_frame_statistics{};
  frame.previous = frame.statistics;
}
