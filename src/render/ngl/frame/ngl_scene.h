#pragma once
// The renderer's scenes: each is one render pass (targets, camera,
// projection, viewport, scissor, clear, depth set-up, five callbacks, seven
// node lists and a parameter block). Game code opens scenes under the
// frame's root "NGL Root", sets them up and adds nodes; nglPresent sorts
// and sends the tree (ngl_send.h). Scenes live in the frame arena and are
// gone when the next frame opens; setters act on the current scene and
// mark derived data dirty, which is recomputed lazily (ngl_view.h).
//
// Every scene call is also written to the frame's call record while
// recording is on (ngl_record.h), so tests can read a frame's passes.

#include <cstdint>

#include "core/locks/recursive_lock.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector4.h"
#include "render/ngl/meshes/ngl_node.h"
#include "render/ngl/dictionaries/ngl_resources.h"  // the lookups scenes are built with
#include "render/ngl/frame/ngl_view.h"  // a scene's derived data, updated on demand

struct nglTexture;
struct nglLightContext;

constexpr int ngl_scene_callback_slots = 5;
// Slot 0 runs before the scene's children are sent, 1 after its targets,
// viewport and clear are set up, 2 after the opaque list, 3 after the
// transparent and highlight lists, 4 last.
typedef ngl_render_callback ngl_scene_callback;

// The scene parameter block: two leading words (a 64-bit presence mask)
// and one 32-bit slot per registered scene parameter.
struct ngl_scene_params {
  uint64_t present;
  uint32_t values[1];  // ngl_scene_param_count() words in a real block
};

enum : uint32_t {
  ngl_clear_target = 1,
  ngl_clear_depth = 2,
  ngl_clear_stencil = 4,
};

enum : uint32_t {
  // Copy the colour target into the scene-copy (readable depth) texture
  // after the opaque list.
  ngl_target_copy_after_opaque = 0x40,
};

struct ngl_scene_callback_entry {
  ngl_scene_callback function;
  void* data;
};

struct nglSceneAttachment {
  uint32_t value;
  uint32_t spare;
  nglSceneAttachment* next;
};

struct alignas(16) nglScene {
  uint32_t cube_face;
  // Derived data (ngl_view.h).
  matrix4x4 projection;
  matrix4x4 viewport_matrix;
  matrix4x4 target_flip;
  matrix4x4 camera_to_world;
  matrix4x4 projection_to_target;
  matrix4x4 view;  // world to camera; identity by default
  matrix4x4 world_to_target;
  matrix4x4 target_to_world;
  matrix4x4 target_to_camera;
  matrix4x4 target_to_world2;
  matrix4x4 world_to_target_inverse2;
  matrix4x4 pixel_matrix;
  vector4 camera_position;
  vector4 camera_forward;
  // World planes (normal, d), inside when normal · p >= d: left, right,
  // top, bottom, near, far.
  vector4 frustum[6];
  nglScene* parent;
  nglScene* next_sibling;
  nglScene* first_child;
  nglScene* last_child;
  const char* name;
  ngl_scene_callback_entry callbacks[ngl_scene_callback_slots];
  nglTexture* colour_target;
  nglTexture* depth_target;
  nglTexture* result_texture;
  uint32_t target_width;   // derived
  uint32_t target_height;  // derived
  uint32_t projection_kind;  // 1 perspective, 0 orthographic
  ngl_node_list opaque;            // "Opaque List", u32 ascending
  ngl_node_list transparent;       // "Transparent List", f32 descending
  ngl_node_list late_opaque;       // u32 ascending
  ngl_node_list late_transparent;  // f32 descending
  ngl_node_list refract;           // "Refract List", f32 descending
  ngl_node_list highlight;         // "Highlight List", u32 ascending
  ngl_node_list shader;            // "Shader List", never sorted
  nglSceneAttachment* attachments;
  uint32_t target_flags;
  uint32_t shader_ints[2];  // 1 and 1; read by material shaders
  nglLightContext* light_context;
  float viewport[4];  // x0, y0, x1, y1 in normalised target coordinates, y down
  float scissor[4];
  float scissor_in_viewport[4];  // derived
  float widened[2];              // derived, perspective only
  uint32_t clear_flags;
  float clear_depth;
  uint32_t clear_stencil;
  float clear_colour[4];
  uint32_t colour_write_mask;
  uint8_t depth_mode;
  uint8_t depth_test_mode;
  uint8_t depth_bias_enabled;
  uint8_t dirty;
  float aspect;
  float fov;  // degrees
  float ortho_width;
  float ortho_height;
  float near_plane;
  float far_plane;
  float depth_bias;
  float slope_depth_bias;
  float time_override;  // 0: the renderer clock
  float scene_time;     // set at send
  int32_t scene_frame;  // scene time × 30, set at send
  float world_float;    // 0.75
  ngl_scene_params* params;
  // Words the game's render path keeps in a scene; no drawing step reads them.
  uint32_t hook_value;
  uint32_t user_flag;
  uint8_t prepass;  // the Z pre-pass scene's byte
  uint32_t param_slots;  // slots of this scene's parameter block
};

// The frame's root and the current scene (null between the send and the
// next frame's start, and after an underflow).
nglScene* nglGetRootScene();
nglScene* nglGetCurrentScene();
// Makes any scene current (null too); returns the previous one.
nglScene* nglSetCurrentScene(nglScene* scene);

// The frame start's part: no current scene, then the root "NGL Root"
// (mode 0) opened with its target flags cleared; the no-scene report is
// allowed again. Runs after the arena reset and ngl_lights_frame_begin. A
// scene call made before any frame start (or after an arena reset that no
// frame start followed) opens a frame itself.
void ngl_scene_frame_begin();

// The current scene for a setter or node adder; with none, null and one
// report per frame (the caller then does nothing).
nglScene* ngl_scene_for_add(const char* op);

// Scene stack. Mode 0: defaults; 1: a copy of the current scene's settings
// and parameter block; 2: a copy of the root's (either acts as mode 0 when
// there is no scene to copy). The new scene is the last child of the
// current one, or the root when none is current. Null when the arena is
// full (nothing changes then).
nglScene* nglListBeginScene(int mode);
// The parent becomes current; ending the root reports the underflow and
// leaves no current scene.
void nglListEndScene();
// Fills a scene for its mode and makes it current, its parent the scene
// that was current.
void nglSceneInit(nglScene* scene, int mode);

void nglSetSceneName(const char* name);
// Type 0-4 (above); any other type is reported and changes nothing.
void nglSetSceneCallback(int type, ngl_scene_callback function, void* data);
ngl_scene_callback nglGetSceneCallback(int type);

// Targets. A null target clears the target flags.
void nglSetSceneColorTarget(nglTexture* texture);
void nglSetSceneColorTargetDirty(nglTexture* texture);
void nglSetSceneResultTexture(nglTexture* texture);
void nglSetSceneDepthTarget(nglTexture* texture);
void nglSetSceneDepthTargetDefault();
// The lowest three bits of the target flags; no drawing step reads them.
void nglSetSceneTargetFlagsA(bool a, bool b, bool c);
// c is the copy-after-opaque bit (0x40), a and b the two bits below it.
void nglSetSceneTargetFlagsB(bool a, bool b, bool c);
nglSceneAttachment* nglSceneAttach(uint32_t value);

// Clear and depth.
void nglSetClearFlags(uint32_t flags);
void nglSetClearColor(float r, float g, float b, float a);
void nglSetClearDepth(float z);
void nglSetClearStencil(uint32_t value);
// Both 0: no depth buffer; depth test mode set: test less-or-equal; depth
// mode alone: always passes, with the send's stencil set-up.
void nglSetSceneDepthMode(uint8_t mode);
void nglSetSceneStencilMode(uint8_t mode);
void nglSetSceneTime(float seconds);
void nglSetSceneHookValue(uint32_t value);
void nglSetSceneUserFlag(uint32_t flag);
// A null scene means the current one.
void nglSetSceneLightContext(nglLightContext* context, nglScene* scene);

// Camera and projection (each marks the scene dirty).
void nglSetSceneMatrix(const matrix4x4& view);
// The view from a camera's world transform.
void nglSetSceneCamera(const matrix4x4& camera_world);
// The same view, asked for under the name the UI's camera uses; recorded as
// its own call so that a draw order read back shows which one set it.
void nglSetSceneCameraMatrix(const matrix4x4& camera_world);
void nglSetScenePerspective(float fov_degrees, float near_plane, float far_plane);
void nglSetSceneOrtho(float width, float height, float near_plane, float far_plane);
void nglSetSceneAspect(float aspect);
// Normalised target coordinates (-1..1, y down), unclamped.
void nglSetSceneViewport(float x0, float y0, float x1, float y1);
// Each value clamped to [-1, 1].
void nglSetSceneScissor(float x0, float y0, float x1, float y1);
// Inclusive pixel edges of the target: sets the viewport and the scissor.
void nglSetSceneViewportPixels(int left, int top, int right, int bottom);
void nglSetSceneViewportFromTable();
bool nglUseViewTable();

ngl_scene_params* nglGetSceneData(nglScene* scene);

// Held while game code adds nodes to a scene's lists.
extern recursive_lock ngl_scene_lock;
// Pushes the node onto the current scene's translucent (transparent) list
// and counts it; with no current scene nothing is added.
void scene_add_translucent_node(nglRenderNode* node);
// Stores the sort value in the node's key, then as above.
void scene_add_translucent_node_sorted(nglRenderNode* node, float sort_value);
// Pushes the node onto the current scene's opaque list and counts it.
void scene_add_opaque_node(nglRenderNode* node);

// A callback node in the current scene, placed by its sort pair.
void nglListAddCallback(ngl_scene_callback function, void* data, const nglSortInfo& key);

// Scene parameter numbers, handed out at start-up from a counter.
uint32_t ngl_register_scene_param();
uint32_t ngl_scene_param_count();

// A scene outside the frame's tree, kept by its owner across frames (the
// render data and shadow scenes): heap memory, mode-0 settings with its
// derived data computed, no light context; the renderer never sends it.
nglScene* ngl_create_scene(const char* name);
void ngl_destroy_scene(nglScene* scene);

