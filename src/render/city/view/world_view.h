#pragma once
// The current view of the world: the camera copied once per frame, the view
// parameters and matrices, the world frustum and the five-point view
// pyramid, and the switches the world render and the game render set. Every
// world render pass reads it.

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector4.h"

struct nglScene;

// Planes with unit normals pointing inward: a point p lies inside a plane
// when n.p + d >= 0. An empty frustum contains everything.
struct view_frustum {
  vector4 planes[6];  // left, right, far, top, bottom, near
  uint32_t count;
};

struct world_view {
  matrix4x4 camera;          // right, up and forward rows, position row
  float field_of_view;       // horizontal, radians
  float aspect;
  float near_plane;
  float far_plane;
  float view_angle;          // the camera's view-angle value for its pitch
  matrix4x4 projection_to_screen;
  matrix4x4 view;
  matrix4x4 world_to_screen;
  bool view_override;
  matrix4x4 override_view;
  view_frustum frustum;
  vector4 pyramid[5];        // the eye, then the four far directions' points
  uint32_t pyramid_count;
  float ground_height;
  float entity_reach;        // 2500 during a cut scene without flag 0x8000, else 250
  bool far_cut_scene;        // such a cut scene plays (set with entity_reach): nothing fades
  bool distance_fade_enabled;  // the entity pass fades small entities with distance
  bool skip_region_meshes;
  bool tree_pass;
  bool shadows_enabled;
  nglScene* culling_scene;   // last frame's world scene, copied by the world render
};

extern world_view g_world_view;

// The frame's view matrix and the projection that ends on the 640 by 480
// virtual screen: a world point (w = 1) times both, divided by w, is its
// place on the screen, as the UI places things over the world.
inline const matrix4x4& render_view_matrix() { return g_world_view.view; }
inline const matrix4x4& render_projection_matrix() { return g_world_view.projection_to_screen; }

// The world's scene record (the copy of the world scene the world render
// keeps) with its matrices brought up to date; null before the render set-up.
nglScene* world_scene_get();
