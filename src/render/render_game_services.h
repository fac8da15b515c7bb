#pragma once
// What the renderer needs of the game above it: the clocks its lights,
// materials and texture transforms run by, the world's bounds for the light
// grids, the act, the app's screen blur, the current camera's view for its
// render data (the cameras are the hero area's, the region table the world's,
// the zoom map the user interface's), the shader programs, the interface
// managers the world frame's interface step updates, and what entity drawing
// reads of the game and its entities. The app answers every member and
// installs them at start-up, in one install.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"

class actor;
class camera;
class entity_base;
struct card_draw_fields;
struct matrix4x4;
struct morph_draw_source;
struct nglMesh;
struct nglScene;
struct nglTexture;
struct region;

struct camera_render_view {
  entity_base* entity;  // the camera as an entity
  const matrix4x4* world;
  float fov;   // the camera's field-of-view query
  float lens;  // its second lens value
};

struct render_game_services {
  // The mission manager's game time in seconds. Default: 0.
  float (*game_time)();
  // The bounds of the world's regions into min and max; false when the game
  // has no region table (the outputs are then untouched). Default: false.
  bool (*world_bounds_get)(vector3d& min_out, vector3d& max_out);
  // The mission manager's current act (0 to 2). Default: 0.
  int32_t (*current_act)();
  // The texture the current act's mission data names once its pack is
  // loaded; null while an act change loads. Default: null. TODO(world): the
  // act change and the act pack name no texture, so the mission manager has
  // none to lend yet.
  nglTexture* (*act_texture)();
  // The game object's running time in seconds: the clock of the material
  // kinds' scrolling and flip-book texture transforms. Default: 0.
  float (*game_running_time)();
  // The full-screen blur amount scripts set on the app, 0 (none) without an
  // app. Default: 0.
  float (*blur_amount)();

  // The camera's render data. Without these a camera has no view and
  // nothing is updated.
  // False when the camera has no view to give.
  bool (*view)(camera* c, camera_render_view* out);
  // Refreshes the camera's region membership against the world's region
  // table.
  void (*refresh_regions)(camera* c);
  // The district of the world's region table that holds the point, or null.
  region* (*find_district)(const vector3d& point);
  // The user interface's zoom map exists and is active or open: the camera
  // looks for its district from above, and entity drawing leaves out what
  // the map hides.
  bool (*zoom_map_open)();

  // The code of a shader program by name (null when unknown). Default: the
  // embedded program set's.
  const uint32_t* (*program_code)(const char* program);

  // The interface managers the world frame's interface step updates (see
  // render/city/world_render_update.h); a manager not installed is not
  // updated.
  // Runs up to `most` queued requests of the collision request ring.
  void (*run_collision_requests)(uint32_t most);
  // The weapon interfaces follow their holders before the guns aim.
  void (*weapons)(float dt);
  // Ages the guns' tracers before the guns fire again.
  void (*beam_pools)(float dt);
  void (*guns)(float dt);
  void (*grenades)(float dt);
  // TODO(world): the entity effect manager's and the vehicle interface
  // manager's frame work is not given (only where they run); neither is
  // installed.
  void (*entity_effects)(float dt);
  // Declared at their defaults: thrown weapons fly as grenades, and the
  // world frame advances the beam list in its render-data step.
  void (*thrown_weapons)(float dt);
  void (*vehicle_interfaces)(float dt);
  void (*beams)(float dt);
  // Ages the shown entries of the weapons' effect caches.
  void (*fx_caches)(float dt);

  // ---- what entity drawing reads ----
  // Of the hero's player interface, the front end, the world's clock,
  // regions and traffic, the entity interfaces, the morph animation, and of
  // renderer parts not built yet (lighting environments, detail meshes).
  // Until the game installs them they answer as a process without those
  // areas would: no hero, midnight, no environment, no interfaces.
  // The front end's highlight colour (r, g, b, a) for a handle.
  bool (*highlight_color)(uint32_t handle, float* rgba);
  // The game clock's time of day in whole seconds.
  int32_t (*time_of_day)();

  // What the hero's player interface answers.
  // The handle of the hero's current target (0 for none).
  uint32_t (*hero_target)();
  // The excluded entity's handle.
  uint32_t (*hero_excluded)();
  bool (*hero_highlight_all)();
  float (*hero_highlight_radius)();
  // The state word that blocks actor highlighting while the mode is off (1, 2).
  uint32_t (*hero_state_word)();
  // The black-suit byte, the suit-change countdown and its length; false
  // when the entity has no player interface.
  bool (*hero_suit)(const entity_base* e, bool* black, float* remaining, float* total);
  // Whether the current camera is the game's camera (or its second camera
  // field); the actors' highlight is drawn only then.
  bool (*camera_is_game_camera)();

  // Lighting environments' records of this frame (environment_boxes.h):
  // the one at a point with its indoor flag, a region's at a point, and
  // the global one ("global").
  void* (*environment_at_point)(const vector3d& point, bool* indoor);
  void* (*environment_in_region)(region* r, const vector3d& point);
  void* (*environment_global)();
  // A region's light set (null when none: a district's record keeps its
  // lights as a light list, so the game answers none) and whether the region
  // contains a point.
  void* (*region_light_set)(const region* r);
  bool (*region_contains_point)(const region* r, const vector3d& point);
  // A traffic vehicle's colour (color32) when the handle is in the traffic
  // vehicle table.
  bool (*traffic_color)(uint32_t handle, uint32_t* color);
  // A vehicle conglomerate's paint (red, green, blue bytes).
  bool (*vehicle_paint)(const entity_base* vehicle, uint8_t* rgb);

  // The variant interface's value while it is active (false without one).
  bool (*variant_value)(const entity_base* e, uint32_t* value);
  // The morph interface's drawing fields (null without one).
  morph_draw_source* (*morph_source)(entity_base* e);
  // The card interface's drawing fields (null without one).
  card_draw_fields* (*card_fields)(entity_base* e);
  // The entity's render override: the mesh drawn in place of its own (a
  // variant's merged mesh); null draws its own.
  nglMesh* (*render_override)(const entity_base* e);

  // A mesh's detail meshes (count in *count), and the world renderer's
  // detail scene (null while there is none). A mesh record carries levels of
  // detail but no detail meshes, so the game answers none for both.
  nglMesh* const* (*detail_meshes)(const nglMesh* mesh, uint32_t* count);
  nglScene* (*detail_scene)();
  // A region's data block (static instance records lie at offsets from
  // it); a district's record keeps none, so the game answers null.
  const uint8_t* (*region_data_block)(const region* r);
  // The card interface's texture pass: releases and makes again the three
  // plane materials of a card (a render-target material of the plane's size
  // for a plane rendered from the model, else one for its image name).
  void (*card_create_materials)(entity_base* owner, card_draw_fields* card);

  // What the morph weights read of the animation: the morph channel of the
  // owner's animation controller, evaluating a morph animation object into
  // weights (valid until the next evaluation on the same thread), and the
  // 64-byte animation objects made for an "ANIM" resource of the owner's
  // pack partition.
  const float* (*morph_channel_weights)(actor* owner, uint32_t* count);
  const float* (*morph_evaluate)(void* animation, uint32_t* count);
  void* (*create_morph_animation)(actor* owner, uint32_t name_hash);
  void (*destroy_morph_animation)(void* animation);
};
extern service_table<render_game_services> render_game;
