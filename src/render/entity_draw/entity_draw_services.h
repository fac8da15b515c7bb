#pragma once
// What entity drawing reads of the areas above the renderer (the hero's
// player interface, the front end, the world's clock, regions and traffic,
// the entity interfaces, the morph animation) and of renderer parts not built yet (lighting
// environments, detail meshes). Each owner installs its members at start-up;
// until then the defaults answer as a process without that area would: no
// hero, no zoom map, midnight, no environment, no interfaces.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"

class actor;
class entity_base;
class conglomerate;
struct nglMesh;
struct nglScene;
struct region;
struct morph_draw_source;
struct card_draw_fields;

struct entity_draw_services {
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
extern service_table<entity_draw_services> entity_draw;
