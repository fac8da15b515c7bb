#pragma once
// The radar's view of the city: the heads-up display's radar widget opens a
// scene of its own and calls radar_city_view_render, which makes that scene
// a square viewport in the lower left of the screen, looking down on the
// focus point from high above, and fills it with the building LOD sections
// of the frame's shadow LOD list drawn through the radar's effect. Two scene
// callbacks paint the radar's background before the buildings and its frame
// (the mask) after them.
//
// Runs on the main thread while the user interface draws, after the world
// render has waited for the render-data job (list 6 is final by then).

#include <cstdint>

#include "core/math/vector3d.h"

struct nglTexture;

// A rectangle in back-buffer pixels; right and bottom are exclusive.
struct radar_rectangle {
  int32_t left, top, right, bottom;
};

// The radar's square on a back buffer of width x height: its size and
// place come from the display aspect, worked out in double precision from
// single-precision constants and truncated.
radar_rectangle radar_rectangle_for(uint32_t width, uint32_t height, bool widescreen);

// Sets the current scene up as the radar view and, unless setup_only is
// set, adds the buildings of list 6. Zoom scales the eye's height over the
// focus (200 at zoom 1); north_up keeps the view straight down even when
// the hero and the camera are both on a wall.
void radar_city_view_render(float zoom, bool north_up, bool setup_only);

// Scene callbacks 1 and 3 of the radar scene: the background under the
// buildings, the mask over them.
void radar_scene_pre_render(void* data);
void radar_scene_post_render(void* data);

// Draws a texture over the rectangle with alpha blending and an alpha test
// against the cutoff, depth test on and always passing, at the given depth,
// through the post-process chain's blitter (nothing without a chain).
void radar_blit(float cutoff, float depth, const radar_rectangle& rectangle, const float colour[4],
                nglTexture* texture);

// What the radar's owner sets and what persists between draws.
struct radar_city_view_state {
  // The widget's own focus point, used while has_focus is set; otherwise
  // the radar centres on the game's current camera.
  bool has_focus;
  vector3d focus;
  // The two textures the scene callbacks blit (null: nothing is blitted).
  nglTexture* background;
  nglTexture* mask;
  // Straight down unless the wall rule tilts it.
  vector3d view_direction;
  // The rectangle of the last set-up, which the callbacks paint.
  radar_rectangle rectangle;
  // The radar's effect ("buildinglod_radar"), which the game render looks
  // up with its other frame handles; null: the sections keep their own.
  void* effect;
};
extern radar_city_view_state g_radar_city_view;
