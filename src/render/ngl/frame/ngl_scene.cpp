/*
 * Builds the frame's tree of scenes and holds their settings. Opening a scene takes it from the
 * frame arena, links it under the current scene and makes it current; ending it goes back to its
 * parent. Setters write to the current scene unless handed another, and usually log themselves in
 * the frame record. Calls that look up the current scene first compare the arena's reset count
 * with the one the frame was opened at, and open a fresh root when it has moved. Scenes meant to
 * outlive a frame come from the heap and sit in a separate list.
 */
#include "render/ngl/frame/ngl_scene.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/debug/debug.h"
#include "render/ngl/ngl.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/frame/ngl_frame.h"
#include "render/ngl/meshes/ngl_lights.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/textures/ngl_texture.h"
#include "render/ngl/frame/ngl_view.h"

namespace {

uint32_t scene_param_counter = 0;

// For scenes of the frame both point into the arena, so they dangle after a reset; ensure_frame
// has to run before either is handed out.
nglScene* current = nullptr;
nglScene* root = nullptr;
// The arena reset the frame's scenes were made after; a later reset (or
// none yet) means no frame is open and the next scene call opens one.
bool frame_open = false;
uint32_t frame_generation = 0;
// One report per frame of calls made with no current scene.
bool no_scene_reported = false;

// Scenes that live across frames (off-screen scenes their owners keep).
std::vector<nglScene*>& kept_scenes() {
  // Made at first use, so a scene created during static start-up already finds the list.
  static std::vector<nglScene*> scenes;
  return scenes;
}

constexpr const char* default_scene_name = "NGL Scene";
constexpr const char* root_scene_name = "NGL Root";
constexpr float widescreen_aspect = 1.7777778f;
constexpr float standard_aspect = 1.3333334f;

// The view tables of nglSetSceneViewportFromTable: one full-screen entry.
const float view_table_left[1] = {-1.0f};
const float view_table_top[1] = {-1.0f};
const float view_table_right[1] = {1.0f};
const float view_table_bottom[1] = {1.0f};
const int active_view_index = 0;

// 8 bytes ahead of the slots and 4 for each slot, but no less than the struct itself: 5 slots need
// 8 + 20 = 28 bytes, raised to the struct's size if that is larger.
uint32_t params_bytes(uint32_t slots) {
  uint32_t bytes = 8 + slots * 4;
  return bytes < sizeof(ngl_scene_params) ? static_cast<uint32_t>(sizeof(ngl_scene_params)) : bytes;
}

// Null until the device's frame buffers exist.
nglTexture* back_buffer() { return nglGetBackBuffer(); }
nglTexture* main_depth_buffer() { return nglGetMainDepthBuffer(); }

// Mode 0: every setting at its default; the parameter block's pointer and
// size are the caller's.
void set_defaults(nglScene* s) {
  // Saved across the memset, which would otherwise lose the block and its size.
  ngl_scene_params* params = s->params;
  uint32_t slots = s->param_slots;
  // What is not set below starts at zero, among it the tree links, the parent, the callbacks and
  // the node lists.
  std::memset(static_cast<void*>(s), 0, sizeof *s);
  s->params = params;
  s->param_slots = slots;
  s->view.set_identity();
  s->name = default_scene_name;
  // Read once, here: a scene set up before the frame buffers exist keeps null targets until a
  // setter changes them.
  s->colour_target = back_buffer();
  s->depth_target = main_depth_buffer();
  s->result_texture = back_buffer();
  s->projection_kind = 1;
  s->shader_ints[0] = s->shader_ints[1] = 1;
  s->light_context = ngl_default_light_context();
  const float full[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
  std::memcpy(s->viewport, full, sizeof full);
  std::memcpy(s->scissor, full, sizeof full);
  s->clear_flags = ngl_clear_depth | ngl_clear_stencil;
  s->clear_depth = 1.0f;
  s->colour_write_mask = 15;
  s->depth_mode = 1;
  s->depth_test_mode = 1;
  s->dirty = 1;
  s->aspect = nglIsWidescreen() ? widescreen_aspect : standard_aspect;
  s->fov = 50.0f;
  s->near_plane = 1.0f;
  s->far_plane = 10000.0f;
  s->world_float = 0.75f;
  // A zeroed block also has an empty header, so no parameter value is left over from whatever used
  // this memory before.
  if (params != nullptr) std::memset(params, 0, params_bytes(slots));
}

void open_frame() {
  // The lights come first because set_defaults copies the default light context into the root
  // scene.
  if (ngl_default_light_context() == nullptr) ngl_lights_frame_begin();
  ngl_scene_frame_begin();
}

// A scene call before any frame start opens the frame itself.
void ensure_frame() {
  // Opened at reset count 7, a frame is over once the arena counts 8, even if nobody announced it.
  // The flag covers the cases without a reset: no frame yet, or scenes dropped.
  if (!frame_open || frame_generation != ngl_frame_arena.generation) open_frame();
}

void report_no_scene(const char* op) {
  // One flag serves all operations: the first call without a scene is named, and later ones stay
  // silent until ngl_scene_frame_begin clears the flag.
  if (no_scene_reported) return;
  no_scene_reported = true;
  debug_printf("%s: no current scene (too many nglListEndScene calls, or between the send and the next frame); "
               "calls without a scene do nothing and are not reported again this frame.\n",
               op);
}

// The scene a setter acts on, or null (reported once per frame).
nglScene* scene_for(const char* op) {
  ensure_frame();
  if (current == nullptr) report_no_scene(op);
  return current;
}

// On null nothing was linked and the current scene is unchanged, so a caller must not end a scene
// it failed to open: that would close the outer one.
nglScene* open_scene(int mode) {
  // If the parameter block does not fit, the bytes already taken for the scene go back to the
  // arena.
  uint32_t mark = ngl_frame_arena_cursor();
  auto* scene = static_cast<nglScene*>(render_list_alloc(sizeof(nglScene), 16));
  if (scene == nullptr) return nullptr;
  uint32_t slots = scene_param_counter;
  auto* params = static_cast<ngl_scene_params*>(render_list_alloc(params_bytes(slots), 16));
  if (params == nullptr) {
    ngl_frame_arena_restore(mark);
    return nullptr;
  }
  // The arena hands out raw memory and nglSceneInit reads these two fields, so they are set before
  // it runs.
  scene->params = params;
  scene->param_slots = slots;
  // Appended at the end, so children stay in the order they were opened. This must precede
  // nglSceneInit, which makes the new scene current and would leave it linked under itself.
  if (current != nullptr) {
    scene->next_sibling = nullptr;
    if (current->last_child != nullptr) current->last_child->next_sibling = scene;
    else current->first_child = scene;
    current->last_child = scene;
  } else {
    root = scene;
  }
  nglSceneInit(scene, mode);
  return scene;
}

const char* on_off(bool b) { return b ? "on" : "off"; }

}  // namespace

nglScene* ngl_scene_for_add(const char* op) { return scene_for(op); }

void ngl_scene_frame_begin() {
  // Kept scenes outlive the frame; what the frame linked into them (child
  // scenes, nodes, attachments) lived in the arena and goes with it.
  for (nglScene* kept : kept_scenes()) {
    kept->first_child = kept->last_child = nullptr;
    for (ngl_node_list* list : {&kept->opaque, &kept->transparent, &kept->late_opaque, &kept->late_transparent,
                                &kept->refract, &kept->highlight, &kept->shader})
      *list = ngl_node_list{nullptr, 0};
    kept->attachments = nullptr;
  }
  frame_open = true;
  frame_generation = ngl_frame_arena_generation();
  no_scene_reported = false;
  // With nothing current, open_scene makes the new scene the root and nglSceneInit gives it a null
  // parent.
  current = nullptr;
  root = nullptr;
  nglScene* scene = open_scene(0);
  // If the arena cannot hold the root, the frame still counts as open: later calls find no current
  // scene and report it once instead of trying again each time.
  if (scene == nullptr) return;
  // Set after open_scene, because nglSceneInit writes the default name.
  scene->name = root_scene_name;
  scene->target_flags = 0;
}

// Forgets the pointers and frees nothing, since the scenes' memory is the arena's. The cleared
// flag makes the next scene lookup open a new frame even when the arena was not reset.
void ngl_drop_frame_scenes() {
  current = nullptr;
  root = nullptr;
  frame_open = false;
}

void ngl_release_all_scenes() {
  ngl_drop_frame_scenes();
  for (nglScene* scene : kept_scenes()) {
    std::free(scene->params);
    delete scene;
  }
  kept_scenes().clear();
}

nglScene* nglGetRootScene() {
  ensure_frame();
  return root;
}

// May open a frame as a side effect, also when reached through ngl_record_call. A null answer is
// not reported here.
nglScene* nglGetCurrentScene() {
  ensure_frame();
  return current;
}

// The previous scene is returned so that the caller can put it back. Null is accepted and leaves
// no current scene. The call is logged after the switch and so appears under the new scene's name.
nglScene* nglSetCurrentScene(nglScene* scene) {
  ensure_frame();
  nglScene* previous = current;
  current = scene;
  ngl_record_call("nglSetCurrentScene", scene != nullptr && scene->name != nullptr ? scene->name : "");
  return previous;
}

nglScene* nglListBeginScene(int mode) {
  ensure_frame();
  // Logged before the scene opens, so the record shows it under the outer scene.
  ngl_record_callf("nglListBeginScene", "%d", mode);
  return open_scene(mode);
}

void nglSceneInit(nglScene* scene, int mode) {
  if (scene == nullptr) return;
  // Mode 1 starts from the current scene's settings, mode 2 from the root's, and other modes from
  // the defaults.
  nglScene* source = mode == 1 ? current : mode == 2 ? root : nullptr;
  // Happens with mode 2 when nothing was current: open_scene has just made this very scene the
  // root, and there is nothing to copy from.
  if (source == scene) source = nullptr;
  ngl_scene_params* params = scene->params;
  uint32_t slots = scene->param_slots;
  if (source == nullptr) {
    set_defaults(scene);
  } else {
    std::memcpy(static_cast<void*>(scene), source, sizeof *scene);
    // The copy brought the source's block pointer along; without this both scenes would write to
    // one block.
    scene->params = params;
    scene->param_slots = slots;
    if (params != nullptr) {
      std::memset(params, 0, params_bytes(slots));
      if (source->params != nullptr) {
        // Parameters registered since the source was made have no slot in it. With 3 slots there
        // and 5 here, 8 + 12 = 20 bytes are copied and the last two slots stay zero.
        uint32_t copied = slots < source->param_slots ? slots : source->param_slots;
        std::memcpy(params, source->params, 8 + copied * 4);
      }
    }
  }
  // Targets, camera and viewport carry over from the source, but not its place in the tree or its
  // work. In mode 1 the source already has this scene as its last child, so copied links would
  // make the scene its own child.
  scene->next_sibling = scene->first_child = scene->last_child = nullptr;
  std::memset(scene->callbacks, 0, sizeof scene->callbacks);
  for (ngl_node_list* list : {&scene->opaque, &scene->transparent, &scene->late_opaque, &scene->late_transparent,
                              &scene->refract, &scene->highlight, &scene->shader})
    *list = ngl_node_list{nullptr, 0};
  scene->attachments = nullptr;
  scene->target_flags = 0;
  scene->name = default_scene_name;
  // The parent is the scene that was current, whatever the settings came from: a mode 2 scene
  // copies the root but ends back into the scene it was opened in.
  scene->parent = current;
  current = scene;
}

void nglListEndScene() {
  nglScene* scene = scene_for("nglListEndScene");
  if (scene == nullptr) return;
  ngl_record_call("nglListEndScene");
  // The root has no parent, nor has a scene fresh from ngl_create_scene. Ending one prints this
  // and leaves no current scene, so setters do nothing until a scene is set or opened.
  if (scene->parent == nullptr) debug_printf("Scene stack underflow (too many nglListEndScene calls!).\n");
  current = scene->parent;
}

void nglSetSceneName(const char* name) {
  nglScene* s = scene_for("nglSetSceneName");
  if (s == nullptr) return;
  // The pointer is kept, not the text, so the string must last as long as the scene; later
  // recorded calls read it.
  s->name = name;
  ngl_record_call("nglSetSceneName", name != nullptr ? name : "");
}

void nglSetSceneCallback(int type, ngl_scene_callback function, void* data) {
  // Checked before the scene is looked up, so a bad type neither opens a frame nor uses up the
  // frame's one report.
  if (type < 0 || type >= ngl_scene_callback_slots) {
    debug_printf("Unknown type for scene callback.");
    return;
  }
  nglScene* s = scene_for("nglSetSceneCallback");
  if (s == nullptr) return;
  s->callbacks[type].function = function;
  s->callbacks[type].data = data;
  ngl_record_callf("nglSetSceneCallback", "%d", type);
}

// Null can mean a bad type, no current scene or an empty slot; none of them is reported.
ngl_scene_callback nglGetSceneCallback(int type) {
  ensure_frame();
  if (type < 0 || type >= ngl_scene_callback_slots || current == nullptr) return nullptr;
  return current->callbacks[type].function;
}

// ---- targets ----

void nglSetSceneColorTarget(nglTexture* texture) {
  nglScene* s = scene_for("nglSetSceneColorTarget");
  if (s == nullptr) return;
  s->colour_target = texture;
  // A new target starts at face 0 again, and taking the target away also drops the flags set by
  // the two target flag calls.
  s->cube_face = 0;
  if (texture == nullptr) s->target_flags = 0;
  ngl_record_call("nglSetSceneColorTarget");
}

void nglSetSceneColorTargetDirty(nglTexture* texture) {
  nglScene* s = scene_for("nglSetSceneColorTargetDirty");
  if (s == nullptr) return;
  s->colour_target = texture;
  s->cube_face = 0;
  if (texture == nullptr) s->target_flags = 0;
  // The one difference from nglSetSceneColorTarget, which leaves the dirty mark as it was.
  s->dirty = 1;
  ngl_record_call("nglSetSceneColorTargetDirty");
}

void nglSetSceneResultTexture(nglTexture* texture) {
  nglScene* s = scene_for("nglSetSceneResultTexture");
  if (s == nullptr) return;
  s->result_texture = texture;
  if (texture == nullptr) s->target_flags = 0;
  ngl_record_call("nglSetSceneResultTexture");
}

void nglSetSceneDepthTarget(nglTexture* texture) {
  nglScene* s = scene_for("nglSetSceneDepthTarget");
  if (s == nullptr) return;
  s->depth_target = texture;
  if (texture == nullptr) s->target_flags = 0;
  ngl_record_call("nglSetSceneDepthTarget");
}

void nglSetSceneDepthTargetDefault() {
  nglScene* s = scene_for("nglSetSceneDepthTargetDefault");
  if (s == nullptr) return;
  // Besides the depth buffer this puts the stencil clear value back to 0, undoing an earlier
  // nglSetClearStencil.
  s->clear_stencil = 0;
  s->depth_target = main_depth_buffer();
  ngl_record_call("nglSetSceneDepthTargetDefault");
}

void nglSetSceneTargetFlagsA(bool a, bool b, bool c) {
  nglScene* s = scene_for("nglSetSceneTargetFlagsA");
  if (s == nullptr) return;
  // Replaces the low three bits and keeps the rest: from 0x70, a and c on with b off give 0x75.
  s->target_flags = (s->target_flags & ~7u) | (a ? 1u : 0u) | (b ? 2u : 0u) | (c ? 4u : 0u);
  ngl_record_callf("nglSetSceneTargetFlagsA", "%s %s %s", on_off(a), on_off(b), on_off(c));
}

void nglSetSceneTargetFlagsB(bool a, bool b, bool c) {
  nglScene* s = scene_for("nglSetSceneTargetFlagsB");
  if (s == nullptr) return;
  // Works on a separate group of bits, so what nglSetSceneTargetFlagsA set survives: from 0x05, a
  // and b on with c off give 0x35.
  s->target_flags = (s->target_flags & ~0x70u) | (a ? 0x10u : 0u) | (b ? 0x20u : 0u) |
                    (c ? ngl_target_copy_after_opaque : 0u);
  ngl_record_callf("nglSetSceneTargetFlagsB", "%s %s %s", on_off(a), on_off(b), on_off(c));
}

// The newest attachment comes first in the list. The record lives in the arena, so the returned
// pointer is good until the next reset; null means no scene or a full arena.
nglSceneAttachment* nglSceneAttach(uint32_t value) {
  nglScene* s = scene_for("nglSceneAttach");
  if (s == nullptr) return nullptr;
  auto* record = static_cast<nglSceneAttachment*>(render_list_alloc(sizeof(nglSceneAttachment), 4));
  if (record == nullptr) return nullptr;
  record->value = value;
  record->spare = 0;
  record->next = s->attachments;
  s->attachments = record;
  return record;
}

// ---- clear and depth ----

void nglSetClearFlags(uint32_t flags) {
  nglScene* s = scene_for("nglSetClearFlags");
  if (s == nullptr) return;
  s->clear_flags = flags;
  ngl_record_callf("nglSetClearFlags", "%u", flags);
}

void nglSetClearColor(float r, float g, float b, float a) {
  nglScene* s = scene_for("nglSetClearColor");
  if (s == nullptr) return;
  float* c = s->clear_colour;
  c[0] = r, c[1] = g, c[2] = b, c[3] = a;
  ngl_record_callf("nglSetClearColor", "%g %g %g %g", r, g, b, a);
}

void nglSetClearDepth(float z) {
  nglScene* s = scene_for("nglSetClearDepth");
  if (s == nullptr) return;
  s->clear_depth = z;
  ngl_record_callf("nglSetClearDepth", "%g", z);
}

void nglSetClearStencil(uint32_t value) {
  nglScene* s = scene_for("nglSetClearStencil");
  if (s == nullptr) return;
  s->clear_stencil = value;
  ngl_record_callf("nglSetClearStencil", "%u", value);
}

void nglSetSceneDepthMode(uint8_t mode) {
  nglScene* s = scene_for("nglSetSceneDepthMode");
  if (s == nullptr) return;
  s->depth_mode = mode;
  ngl_record_callf("nglSetSceneDepthMode", "%d", mode);
}

void nglSetSceneStencilMode(uint8_t mode) {
  nglScene* s = scene_for("nglSetSceneStencilMode");
  if (s == nullptr) return;
  // The value goes to depth_test_mode; the stencil clear value is a separate field.
  s->depth_test_mode = mode;
  ngl_record_callf("nglSetSceneStencilMode", "%d", mode);
}

void nglSetSceneTime(float seconds) {
  nglScene* s = scene_for("nglSetSceneTime");
  if (s == nullptr) return;
  s->time_override = seconds;
  ngl_record_callf("nglSetSceneTime", "%g", seconds);
}

void nglSetSceneHookValue(uint32_t value) {
  nglScene* s = scene_for("nglSetSceneHookValue");
  if (s == nullptr) return;
  s->hook_value = value;
  ngl_record_callf("nglSetSceneHookValue", "%u", value);
}

void nglSetSceneUserFlag(uint32_t flag) {
  nglScene* s = scene_for("nglSetSceneUserFlag");
  if (s == nullptr) return;
  s->user_flag = flag;
  ngl_record_callf("nglSetSceneUserFlag", "%u", flag);
}

void nglSetSceneLightContext(nglLightContext* context, nglScene* scene) {
  // A scene passed in is used directly, without opening a frame or needing a current scene. This
  // setter leaves no entry in the frame record.
  nglScene* s = scene != nullptr ? scene : scene_for("nglSetSceneLightContext");
  if (s == nullptr) return;
  s->light_context = context;
}

// ---- camera and projection ----

void nglSetSceneMatrix(const matrix4x4& view) {
  nglScene* s = scene_for("nglSetSceneMatrix");
  if (s == nullptr) return;
  // Stored as given, so this must already be the world-to-view matrix; the camera calls below take
  // the camera's own placement and invert it.
  s->view = view;
  s->dirty = 1;
  ngl_record_call("nglSetSceneMatrix");
}

namespace {

void set_scene_camera(const matrix4x4& camera_world, const char* op) {
  nglScene* s = scene_for(op);
  if (s == nullptr) return;
  // This inverse holds for rotation and translation alone; a scaled camera matrix would give a
  // wrong view. An unrotated camera at (0, 0, 5) yields a translation of (0, 0, -5).
  matrix4x4_orthonormal_inverse(s->view, camera_world);
  s->dirty = 1;
  ngl_record_call(op);
}

}  // namespace

void nglSetSceneCamera(const matrix4x4& camera_world) { set_scene_camera(camera_world, "nglSetSceneCamera"); }

void nglSetSceneCameraMatrix(const matrix4x4& camera_world) {
  set_scene_camera(camera_world, "nglSetSceneCameraMatrix");
}

void nglSetScenePerspective(float fov_degrees, float near_plane, float far_plane) {
  nglScene* s = scene_for("nglSetScenePerspective");
  if (s == nullptr) return;
  s->projection_kind = 1;
  s->fov = fov_degrees;
  s->near_plane = near_plane;
  s->far_plane = far_plane;
  // Each projection call zeroes the other kind's size fields. The aspect is left alone here, so an
  // earlier nglSetSceneAspect stays in force.
  s->ortho_width = s->ortho_height = 0.0f;
  s->dirty = 1;
  ngl_record_callf("nglSetScenePerspective", "%g %g %g", fov_degrees, near_plane, far_plane);
}

void nglSetSceneOrtho(float width, float height, float near_plane, float far_plane) {
  nglScene* s = scene_for("nglSetSceneOrtho");
  if (s == nullptr) return;
  s->projection_kind = 0;
  s->fov = 0.0f;
  s->ortho_width = width;
  s->ortho_height = height;
  s->near_plane = near_plane;
  s->far_plane = far_plane;
  s->dirty = 1;
  ngl_record_callf("nglSetSceneOrtho", "%g %g %g %g", width, height, near_plane, far_plane);
}

void nglSetSceneAspect(float aspect) {
  nglScene* s = scene_for("nglSetSceneAspect");
  if (s == nullptr) return;
  s->aspect = aspect;
  s->dirty = 1;
  ngl_record_callf("nglSetSceneAspect", "%g", aspect);
}

void nglSetSceneViewport(float x0, float y0, float x1, float y1) {
  nglScene* s = scene_for("nglSetSceneViewport");
  if (s == nullptr) return;
  s->viewport[0] = x0, s->viewport[1] = y0, s->viewport[2] = x1, s->viewport[3] = y1;
  s->dirty = 1;
  ngl_record_callf("nglSetSceneViewport", "%g %g %g %g", x0, y0, x1, y1);
}

void nglSetSceneScissor(float x0, float y0, float x1, float y1) {
  nglScene* s = scene_for("nglSetSceneScissor");
  if (s == nullptr) return;
  const float in[4] = {x0, y0, x1, y1};
  // Clamped to the full range, so (-1.5, 0.5, 2, 1) becomes (-1, 0.5, 1, 1). The record below
  // shows the values as they were passed; nglSetSceneViewport does not clamp.
  for (int i = 0; i < 4; ++i) s->scissor[i] = in[i] < -1.0f ? -1.0f : in[i] > 1.0f ? 1.0f : in[i];
  s->dirty = 1;
  ngl_record_callf("nglSetSceneScissor", "%g %g %g %g", x0, y0, x1, y1);
}

void nglSetSceneViewportPixels(int left, int top, int right, int bottom) {
  nglScene* s = scene_for("nglSetSceneViewportPixels");
  if (s == nullptr) return;
  // Has to come before the target's width and height are read, as they may be out of date until
  // then.
  ngl_scene_refresh(s);
  const float w = static_cast<float>(s->target_width);
  const float h = static_cast<float>(s->target_height);
  // Right and bottom name the last pixel inside, hence the + 1. On a target 1280 wide, left 0 and
  // right 1279 give 0 / 1280 × 2 - 1 = -1 and 1280 / 1280 × 2 - 1 = 1.
  const float r[4] = {static_cast<float>(left) / w * 2.0f - 1.0f, static_cast<float>(top) / h * 2.0f - 1.0f,
                      static_cast<float>(right + 1) / w * 2.0f - 1.0f,
                      static_cast<float>(bottom + 1) / h * 2.0f - 1.0f};
  std::memcpy(s->viewport, r, sizeof r);
  // The scissor takes the same rectangle, replacing one set earlier; nglSetSceneViewport leaves
  // the scissor alone.
  std::memcpy(s->scissor, r, sizeof r);
  s->dirty = 1;
  ngl_record_callf("nglSetSceneViewportPixels", "%d %d %d %d", left, top, right, bottom);
}

void nglSetSceneViewportFromTable() {
  nglScene* s = scene_for("nglSetSceneViewportFromTable");
  if (s == nullptr) return;
  const int i = active_view_index;
  s->viewport[0] = view_table_left[i];
  s->viewport[1] = view_table_top[i];
  s->viewport[2] = view_table_right[i];
  s->viewport[3] = view_table_bottom[i];
  s->dirty = 1;
  ngl_record_call("nglSetSceneViewportFromTable");
}

bool nglUseViewTable() { return false; }

ngl_scene_params* nglGetSceneData(nglScene* scene) { return scene != nullptr ? scene->params : nullptr; }

// ---- nodes ----

void nglListAddCallback(ngl_scene_callback function, void* data, const nglSortInfo& key) {
  nglScene* s = scene_for("nglListAddCallback");
  if (s == nullptr) return;
  ngl_scene_refresh(s);
  void* memory = render_list_alloc(sizeof(nglRenderCallbackNode), 16);
  // With the arena full the callback is dropped without an entry in the record.
  if (memory == nullptr) return;
  // Built in place in the arena: the node goes with the next reset, and nothing here runs its
  // destructor.
  nglListAddNode(new (memory) nglRenderCallbackNode(function, data, key));
  ngl_record_callf("nglListAddCallback", "%u 0x%x", key.list, key.key);
}

// ---- parameters and kept scenes ----

uint32_t ngl_register_scene_param() { return scene_param_counter++; }
uint32_t ngl_scene_param_count() { return scene_param_counter; }

// The scene is neither linked into the frame's tree nor made current; nglSetCurrentScene does that
// when wanted. It lasts until ngl_destroy_scene or the shut-down, and the name's string must last
// as long.
nglScene* ngl_create_scene(const char* name) {
  auto* scene = new nglScene;
  // The slot count and block come before set_defaults, which preserves these two fields and clears
  // the rest.
  scene->param_slots = scene_param_counter;
  scene->params = static_cast<ngl_scene_params*>(std::calloc(1, params_bytes(scene->param_slots)));
  set_defaults(scene);
  // Kept past the frame: nothing of the frame's arena.
  scene->light_context = nullptr;
  scene->name = name;
  ngl_scene_refresh(scene);
  kept_scenes().push_back(scene);
  return scene;
}

// Looks the pointer up among the kept scenes by address alone, so null, a scene of the frame or
// one already destroyed matches nothing and is left alone.
void ngl_destroy_scene(nglScene* scene) {
  auto& kept = kept_scenes();
  for (size_t i = 0; i < kept.size(); ++i) {
    if (kept[i] != scene) continue;
    // A scene being freed cannot stay current: the frame's root takes over.
    if (current == scene) current = root;
    // Pairs with calloc for the block and new for the scene in ngl_create_scene.
    std::free(scene->params);
    delete scene;
    kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
}

// ---- node lists of game code ----

recursive_lock ngl_scene_lock{};

void scene_add_translucent_node(nglRenderNode* node) {
  if (node == nullptr) return;
  nglScene* scene = ngl_scene_for_add("scene_add_translucent_node");
  if (scene == nullptr) return;
  // Keeps two threads from changing the list's links at once; the opaque add takes the same lock.
  recursive_lock_guard guard(&ngl_scene_lock);
  ngl_node_list_push(scene->transparent, node);
}

void scene_add_translucent_node_sorted(nglRenderNode* node, float sort_value) {
  if (node == nullptr) return;
  // Written before the node is linked, so the list does not hold it under an old key. It replaces
  // any key the node already had.
  node->key = ngl_float_key(sort_value);
  scene_add_translucent_node(node);
}

// The node goes in with the key it already carries, so the caller sets that beforehand.
void scene_add_opaque_node(nglRenderNode* node) {
  if (node == nullptr) return;
  nglScene* scene = ngl_scene_for_add("scene_add_opaque_node");
  if (scene == nullptr) return;
  recursive_lock_guard guard(&ngl_scene_lock);
  ngl_node_list_push(scene->opaque, node);
}
