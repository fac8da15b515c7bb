#pragma once
// The renderer's scenes as the frame passes use them: opening and closing
// scenes, their clear, flags, matrices, callbacks and lights, and the
// current scene that the list adds go to.
//
// TODO(render): scenes are only kept and recorded, nothing is drawn; the
// renderer's sort, send and present of the scene tree come with the device.
// Every call is recorded in the frame's call list (render/ngl/ngl_record.h)
// so the order of the passes can be read back.

#include <cstdint>
#include <vector>

#include "core/math/matrix4x4.h"
#include "core/math/vector4.h"

struct nglMesh;

// Scene callback slots: 0 runs once per frame before the scene is drawn,
// 4 after it; 1-3 belong to the render data's passes.
constexpr int ngl_scene_callback_slots = 5;
typedef void (*ngl_scene_callback)(void* data);

// The scene parameter block: a 64-bit presence mask followed by one 32-bit
// word per registered scene parameter.
struct ngl_scene_params {
  uint64_t present;
  uint32_t values[1];  // ngl_scene_param_count() words in a real block
};

enum : uint32_t {
  ngl_clear_target = 1,
  ngl_clear_depth = 2,
  ngl_clear_stencil = 4,
};

struct nglScene {
  const char* name;
  nglScene* parent;
  bool open;
  bool prepass;  // the Z pre-pass scene's byte
  bool dirty;    // matrices to be recomputed
  int begin_flag;
  uint32_t clear_flags;
  vector4 clear_colour;
  float clear_depth;
  bool flags_a[3];
  bool flags_b[3];
  uint32_t mode;
  int stencil_mode;
  int depth_mode;
  int render_target;
  void* target_surface;
  int viewport[4];
  bool ortho;
  float ortho_box[6];
  matrix4x4 view;
  float fov;
  float aspect;
  float near_plane;
  float far_plane;
  uint32_t matrix_updates;
  ngl_scene_callback callbacks[ngl_scene_callback_slots];
  void* callback_data[ngl_scene_callback_slots];
  ngl_scene_params* params;
  // Directional lights added to the scene: flags, direction, colour.
  struct light {
    uint32_t flags;
    vector4 direction;
    vector4 colour;
  };
  std::vector<light> lights;
};

// The frame's root scene, recreated after every present; a fresh scene is
// current at the start of each frame.
nglScene* nglGetRootScene();
nglScene* nglGetCurrentScene();
// Makes a scene current; returns the previous one.
nglScene* nglSetCurrentScene(nglScene* scene);

// Opens a child scene of the current scene and makes it current.
nglScene* nglListBeginScene(int flag);
// Closes the current scene; its parent becomes current.
void nglListEndScene();

// Settings of the current scene.
void nglSetSceneName(const char* name);
void nglSetClearFlags(uint32_t flags);
void nglSetClearColor(float r, float g, float b, float a);
void nglSetClearDepth(float depth);
void nglSetSceneFlagsA(bool a, bool b, bool c);
void nglSetSceneFlagsB(bool a, bool b, bool c);
void nglSetSceneMode(uint32_t mode);
void nglSetSceneStencilMode(int mode);
void nglSetSceneDepthMode(int mode);
void nglSetSceneRenderTarget(int selection);
void nglSetSceneTarget(void* surface);
void nglSetSceneViewport(int x, int y, int right, int bottom);
void nglSetSceneOrtho(float left, float right, float top, float bottom, float near_plane, float far_plane);
// The view (camera) matrix and the perspective projection.
void nglSetSceneMatrix(const matrix4x4& view);
void nglSetSceneProjection(float fov, float aspect, float near_plane, float far_plane);
void nglSetSceneNearPlane(float near_plane);
void nglSceneUpdateMatrices();
// Recomputes only when the scene is marked dirty.
void nglSceneUpdateMatricesIfDirty();
ngl_scene_params* nglGetSceneData();
void nglSetSceneCallback(int slot, ngl_scene_callback callback, void* data);
ngl_scene_callback nglGetSceneCallback(int slot);
void nglAddSceneLight(uint32_t flags, const vector4& direction, const vector4& colour);

// Scene parameter numbers, handed out once at start-up from a counter; a
// scene parameter block holds count × 4 + 8 bytes.
uint32_t ngl_register_scene_param();
uint32_t ngl_scene_param_count();

// Creates a scene outside the frame's tree (an off-screen scene kept by its
// owner for the life of the process), with its parameter block.
nglScene* ngl_create_scene(const char* name);
// Frees a scene ngl_create_scene made; nothing for one the renderer no longer keeps.
void ngl_destroy_scene(nglScene* scene);


// Renderer resources by name hash and tag ("TEX", "FX", "MAT", "MESH", …);
// the game's resource callback is asked first. Null when none.
void* nglGetResource(uint32_t name_hash, uint32_t tag);
void* nglGetFX(uint32_t name_hash);
void* nglGetTexture(uint32_t name_hash);
