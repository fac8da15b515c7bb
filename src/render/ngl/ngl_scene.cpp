/*
 * Keeps the scenes a frame is built from and the one current scene that the setters write to. The
 * first call that needs a scene makes the frame's root; beginning a scene adds a child with its
 * parent's camera and makes it current, and ending it returns to the parent. Setters store into
 * the current scene and record their call. The end of the frame runs callbacks and frees the
 * frame's scenes, so pointers to them expire there, while scenes from ngl_create_scene live until
 * they are destroyed or all are released.
 */
#include "render/ngl/ngl_scene.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/ngl/ngl.h"
#include "render/ngl/ngl_frame.h"
#include "render/ngl/ngl_record.h"

namespace {

uint32_t scene_param_counter = 0;

// Scenes of the frame being built, the root first; released at present.
std::vector<nglScene*>& frame_scenes() {
  // Built at the first call, so even a static initialiser elsewhere finds a working vector.
  static std::vector<nglScene*> scenes;
  return scenes;
}

// Scenes that live for the process (off-screen scenes their owners keep).
std::vector<nglScene*>& kept_scenes() {
  static std::vector<nglScene*> scenes;
  return scenes;
}

// May point at a frame scene or a kept one. It is null exactly while the frame has no scenes,
// which makes root_scene set it again.
nglScene* current = nullptr;

ngl_scene_params* new_params() {
  // The size is fixed here from the parameters registered so far: 50 of them need 208 bytes,
  // unless the struct itself is larger. One registered later has no room in this block, so
  // registration must come before the first scene.
  uint32_t size = ngl_scene_param_count() * 4 + 8;
  if (size < sizeof(ngl_scene_params)) size = sizeof(ngl_scene_params);
  auto* params = static_cast<ngl_scene_params*>(std::calloc(1, size));
  return params;
}

void init_scene(nglScene* scene, const char* name, nglScene* parent) {
  scene->name = name;
  scene->parent = parent;
  scene->view.set_identity();
  scene->fov = 1.0f;
  scene->aspect = 4.0f / 3.0f;
  scene->near_plane = 0.3f;
  scene->far_plane = 13000.0f;
  scene->params = new_params();
  // Only the view, field of view, aspect and plane distances are inherited. The parameter block,
  // lights, callbacks and clear values start fresh in each scene.
  if (parent != nullptr) {
    // A child starts from its parent's camera.
    scene->view = parent->view;
    scene->fov = parent->fov;
    scene->aspect = parent->aspect;
    scene->near_plane = parent->near_plane;
    scene->far_plane = parent->far_plane;
  }
}

void free_scene(nglScene* scene) {
  // The block came from calloc and the scene from new, so each needs its own kind of release.
  std::free(scene->params);
  delete scene;
}

// The root is pushed only into an empty list and later scenes go behind it, so front() stays the
// root for the whole frame.
nglScene* root_scene() {
  auto& scenes = frame_scenes();
  if (scenes.empty()) {
    auto* root = new nglScene{};
    init_scene(root, "root", nullptr);
      scenes.push_back(root);
    current = root;
  }
  return scenes.front();
}

nglScene* scene_now() {
  // Called for its effect: once a root exists, current is not null.
  root_scene();
  return current;
}

const char* on_off(bool b) { return b ? "on" : "off"; }

}  // namespace

void ngl_finish_frame_scenes() {
  auto& scenes = frame_scenes();
  // A frame in which nothing was drawn still gets a root, so there is at least one scene to walk.
  root_scene();
  // Callbacks may open no scenes of their own; the list is walked by index
  // in case one does.
  for (size_t i = 0; i < scenes.size(); ++i) {
    nglScene* scene = scenes[i];
    if (scene->callbacks[0].function != nullptr) scene->callbacks[0].function(scene->callbacks[0].data);
    if (scene->callbacks[4].function != nullptr) scene->callbacks[4].function(scene->callbacks[4].data);
  }
  // Freed in a second pass, so a callback can still read any scene of the frame.
  for (nglScene* scene : scenes) free_scene(scene);
  scenes.clear();
  current = nullptr;
}

void ngl_drop_frame_scenes() {
  auto& scenes = frame_scenes();
  for (nglScene* scene : scenes) free_scene(scene);
  scenes.clear();
  current = nullptr;
}

void ngl_release_all_scenes() {
  // This also sets current to null, so it cannot be left pointing at a kept scene freed below.
  ngl_drop_frame_scenes();
  for (nglScene* scene : kept_scenes()) free_scene(scene);
  kept_scenes().clear();
}

nglScene* nglGetRootScene() { return root_scene(); }
nglScene* nglGetCurrentScene() { return scene_now(); }

// Answers the scene that was current, for the caller to restore later. Null changes nothing but is
// still recorded, with an empty name.
nglScene* nglSetCurrentScene(nglScene* scene) {
  nglScene* previous = scene_now();
  if (scene != nullptr) current = scene;
  ngl_record_call("nglSetCurrentScene", scene != nullptr && scene->name != nullptr ? scene->name : "");
  return previous;
}

nglScene* nglListBeginScene(int flag) {
  // The parent is the current scene, not the root: B begun inside A returns to A when it ends.
  nglScene* parent = scene_now();
  auto* scene = new nglScene{};
  init_scene(scene, "", parent);
  scene->begin_flag = flag;
  frame_scenes().push_back(scene);
  current = scene;
  ngl_record_callf("nglListBeginScene", "%d", flag);
  return scene;
}

void nglListEndScene() {
  nglScene* scene = scene_now();
  ngl_record_call("nglListEndScene");
  // The root and kept scenes have no parent, so an extra end leaves them current.
  if (scene->parent != nullptr) current = scene->parent;
}

void nglSetSceneName(const char* name) {
  // Only the pointer is stored, so the string must outlive the scene.
  scene_now()->name = name;
  ngl_record_call("nglSetSceneName", name != nullptr ? name : "");
}

void nglSetClearFlags(uint32_t flags) {
  scene_now()->clear_flags = flags;
  ngl_record_callf("nglSetClearFlags", "%u", flags);
}

void nglSetClearColor(float r, float g, float b, float a) {
  float* c = scene_now()->clear_colour;
  c[0] = r, c[1] = g, c[2] = b, c[3] = a;
  ngl_record_callf("nglSetClearColor", "%g %g %g %g", r, g, b, a);
}

void nglSetClearDepth(float depth) {
  scene_now()->clear_depth = depth;
  ngl_record_callf("nglSetClearDepth", "%g", depth);
}

void nglSetSceneFlagsA(bool a, bool b, bool c) {
  nglScene* s = scene_now();
  // Replaces bits 0 to 2 and keeps the rest: 0x72 with on, off, on becomes 0x70 | 1 | 4 = 0x75.
  s->target_flags = (s->target_flags & ~7u) | (a ? 1u : 0u) | (b ? 2u : 0u) | (c ? 4u : 0u);
  ngl_record_callf("nglSetSceneFlagsA", "%s %s %s", on_off(a), on_off(b), on_off(c));
}

void nglSetSceneFlagsB(bool a, bool b, bool c) {
  nglScene* s = scene_now();
  // Same scheme for bits 4 to 6: 0x75 with off, on, off becomes 0x05 | 0x20 = 0x25.
  s->target_flags = (s->target_flags & ~0x70u) | (a ? 0x10u : 0u) | (b ? 0x20u : 0u) | (c ? 0x40u : 0u);
  ngl_record_callf("nglSetSceneFlagsB", "%s %s %s", on_off(a), on_off(b), on_off(c));
}

void nglSetSceneMode(uint32_t mode) {
  scene_now()->hook_value = mode;
  ngl_record_callf("nglSetSceneMode", "%u", mode);
}

void nglSetSceneStencilMode(int mode) {
  // Only the low byte is stored, while the record shows the whole number: 257 is kept as 1.
  scene_now()->depth_test_mode = static_cast<uint8_t>(mode);
  ngl_record_callf("nglSetSceneStencilMode", "%d", mode);
}

void nglSetSceneDepthMode(int mode) {
  scene_now()->depth_mode = static_cast<uint8_t>(mode);
  ngl_record_callf("nglSetSceneDepthMode", "%d", mode);
}

void nglSetSceneRenderTarget(int selection) {
  scene_now()->user_flag = static_cast<uint32_t>(selection);
  ngl_record_callf("nglSetSceneRenderTarget", "%d", selection);
}

void nglSetSceneTarget(void* surface) {
  // The cast checks nothing, so surface must really point at an nglTexture.
  scene_now()->colour_target = static_cast<nglTexture*>(surface);
  ngl_record_call("nglSetSceneTarget");
}

void nglSetSceneViewport(int x, int y, int right, int bottom) {
  nglScene* s = scene_now();
  s->viewport_pixels[0] = x, s->viewport_pixels[1] = y, s->viewport_pixels[2] = right, s->viewport_pixels[3] = bottom;
  ngl_record_callf("nglSetSceneViewport", "%d %d %d %d", x, y, right, bottom);
}

void nglSetSceneOrtho(float left, float right, float top, float bottom, float near_plane, float far_plane) {
  nglScene* s = scene_now();
  s->projection_kind = 0;
  // Only the extents are kept: -320 to 320 and 0 to 640 both give width 640. Height is top minus
  // bottom, so top 0 and bottom 480 give -480.
  s->ortho_width = right - left;
  s->ortho_height = top - bottom;
  s->near_plane = near_plane;
  s->far_plane = far_plane;
  ngl_record_callf("nglSetSceneOrtho", "%g %g %g %g %g %g", left, right, top, bottom, near_plane, far_plane);
}

void nglSetSceneMatrix(const matrix4x4& view) {
  nglScene* s = scene_now();
  s->view = view;
  // The view, projection and near plane setters raise this flag; either update call lowers it.
  s->dirty = true;
  ngl_record_call("nglSetSceneMatrix");
}

void nglSetSceneProjection(float fov, float aspect, float near_plane, float far_plane) {
  nglScene* s = scene_now();
  s->fov = fov, s->aspect = aspect, s->near_plane = near_plane, s->far_plane = far_plane;
  s->dirty = true;
  ngl_record_callf("nglSetSceneProjection", "%g %g %g %g", fov, aspect, near_plane, far_plane);
}

void nglSetSceneNearPlane(float near_plane) {
  nglScene* s = scene_now();
  s->near_plane = near_plane;
  s->dirty = true;
  ngl_record_callf("nglSetSceneNearPlane", "%g", near_plane);
}

void nglSceneUpdateMatrices() {
  nglScene* s = scene_now();
  s->dirty = false;
  ngl_record_call("nglSceneUpdateMatrices");
}

void nglSceneUpdateMatricesIfDirty() {
  nglScene* s = scene_now();
  // After one change, two calls in a row leave one entry in the record; the second stops here.
  if (!s->dirty) return;
  s->dirty = false;
  ngl_record_call("nglSceneUpdateMatricesIfDirty");
}

// The block belongs to the scene and is freed with it, so the pointer must not be kept past the
// frame for a frame scene.
ngl_scene_params* nglGetSceneData() { return scene_now()->params; }

void nglSetSceneCallback(int slot, ngl_scene_callback callback, void* data) {
  // A slot out of range is ignored and not recorded. A null callback is accepted and empties the
  // slot; the end of the frame runs slots 0 and 4 only.
  if (slot < 0 || slot >= ngl_scene_callback_slots) return;
  nglScene* s = scene_now();
  s->callbacks[slot].function = callback;
  s->callbacks[slot].data = data;
  ngl_record_callf("nglSetSceneCallback", "%d", slot);
}

ngl_scene_callback nglGetSceneCallback(int slot) {
  if (slot < 0 || slot >= ngl_scene_callback_slots) return nullptr;
  return scene_now()->callbacks[slot].function;
}

void nglAddSceneLight(uint32_t flags, const vector4& direction, const vector4& colour) {
  // The colour is kept here alone; the recorded call shows just the flags and direction.
  scene_now()->lights.push_back({flags, direction, colour});
  ngl_record_callf("nglAddSceneLight", "0x%x %g %g %g", flags, direction.x, direction.y, direction.z);
}

// The first caller gets 0 and the count becomes 1; numbers are never handed back.
uint32_t ngl_register_scene_param() { return scene_param_counter++; }
uint32_t ngl_scene_param_count() { return scene_param_counter; }

// The new scene has no parent and is not made current; nglSetCurrentScene does that. The frame's
// end neither runs its callbacks nor frees it.
nglScene* ngl_create_scene(const char* name) {
  auto* scene = new nglScene{};
  init_scene(scene, name, nullptr);
  kept_scenes().push_back(scene);
  return scene;
}

void ngl_destroy_scene(nglScene* scene) {
  auto& kept = kept_scenes();
  for (size_t i = 0; i < kept.size(); ++i) {
    // Pointers are only compared, so null or a scene of the frame matches nothing and is left
    // alone.
    if (kept[i] != scene) continue;
    // A scene being freed cannot stay current: the frame's root takes over.
    if (current == scene) current = frame_scenes().empty() ? nullptr : frame_scenes().front();
    free_scene(scene);
    kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(i));
    // Leaves at once, as the erase has shifted the later entries down.
    return;
  }
}

void* nglGetResource(uint32_t name_hash, uint32_t tag) {
  // Starts null, so the answer is null when no lookup is installed or it writes nothing. What it
  // puts in slot is dropped.
  void* handle = nullptr;
  void* slot = nullptr;
  ngl_resource_callback callback = ngl_current_settings().resource_callback;
  if (callback != nullptr) callback(&handle, name_hash, tag, &slot);
  // TODO(render): the renderer's own dictionaries after the game's lookup.
  return handle;
}

namespace {
constexpr uint32_t tag_word(const char* t) {
  uint32_t w = 0;
  // The first letter lands in the lowest byte and short tags leave the top bytes 0: "FX" gives
  // 0x5846 and "TEX" 0x584554. The uint8_t cast stops a negative char from filling the higher
  // bytes.
  for (int i = 0; i < 4 && t[i]; ++i) w |= static_cast<uint32_t>(static_cast<uint8_t>(t[i])) << (8 * i);
  return w;
}
}  // namespace

void* nglGetFX(uint32_t name_hash) { return nglGetResource(name_hash, tag_word("FX")); }
void* nglGetTexture(uint32_t name_hash) { return nglGetResource(name_hash, tag_word("TEX")); }
