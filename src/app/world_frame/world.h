#pragma once
// The live world: the hero, the world's camera, the world clock, the world's
// entities with their delayed destruction, the scene animations and the
// region table. One exists at a time, held by the game; ending a session
// destroys it and makes an empty one.

#include <cstdint>
#include <map>
#include <vector>

#include "ai/pathfinding/search/path_graph_ref.h"
#include "app/world_frame/debug_camera_set.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "core/strings/mstring.h"
#include "entity/handles/entity_id.h"
#include "entity/model/services/game_state.h"
#include "render/city/view/camera_director.h"
#include "render/city/world_clock.h"

class camera;
class entity;
class entity_base;
class scene_anim;
struct path_graph;
struct region_table;

// Scene animations are kept in the byte order of their names.
struct scene_anim_name_less {
  bool operator()(const mString& a, const mString& b) const;
};

class world {
 public:
  world();
  ~world();
  world(const world&) = delete;
  world& operator=(const world&) = delete;

  // ---- scene animations ----
  // Creates the scene animation of that name, loads it and registers it
  // under the name (a name already registered keeps its animation).
  scene_anim* add_scene_anim(const mString& name);
  // Starts the registered animation of that name; -1 for an unknown name.
  int32_t play_scene_anim(const mString& name, int32_t mode, float blend);
  // Unless it is already playing: saves the global time dilation and sets it
  // to 1, gives the animation the next id, starts it and files it by id. The
  // result is the counter (the new id, or the last one when it was playing).
  uint32_t start_scene_anim(scene_anim* animation, int32_t mode, float blend);
  // Marks the playing animation of that id finished; with stop_first it is
  // stopped and removed at once, the saved dilation restored.
  void stop_scene_anim(uint32_t id, bool stop_first);
  // Advances every registered animation in name order; a finished one that
  // plays under an id is removed from both maps and destroyed, and the saved
  // dilation comes back.
  void advance_scene_anims(float dt);

  // ---- delayed destruction ----
  // Destroys the entity once `seconds` of its own time have passed and it is
  // no longer visible; sets its flag bit 16 meanwhile. The queue is the
  // entity list's, so every destroy path takes the entity out of it.
  void destroy_later(entity* e, float seconds);
  // Each frame: counts the entries down by dt times the entity's time factor
  // and destroys those whose time is up and that are no longer visible.
  void advance_delayed_destroys(float dt);

  // The hero, or the default camera when there is no hero.
  entity* get_hero_or_default_camera() const;
  // The flag byte entities take into their region placement when they
  // re-enter the world.
  uint8_t get_region_flag() const { return region_flag; }

  // True when a scene replaces the world's own (the override-scene word).
  bool override_scene_present() const { return override_scene != 0; }

  // ---- the region table ----
  // Makes the region table of the level of that name (its district graph is
  // the level's ".dsg"); a table the world already has is kept.
  void create_region_tree(const char* level_name);

  // ---- fields, in the world's order ----
  uint32_t scene_anim_counter;  // the id of the last animation started
  std::map<mString, scene_anim*, scene_anim_name_less> scene_anims_by_name;
  std::map<uint32_t, scene_anim*> scene_anims_by_id;  // owning: the playing ones
  path_graph_ref path_graphs;  // the loaded path graphs, by name
  camera_director director;
  world_entity_list entity_list;
  world_clock clock;
  region_table* regions;  // null until the world loads
  entity*& hero;          // a name over the game state record's hero; null at construction
  camera* camera_object;  // the world's camera; null at construction
  entity* fallback_entity;  // placed at the start of play when there is no hero
  // The script variable "busy_teaching", looked up at the session start.
  void* busy_teaching;

  // ---- the hero across its restarts ----
  mString hero_name;       // the hero's character; kept when a start names none
  camera* default_camera;  // the camera the world falls back on without a hero; TODO(hero): nothing makes it yet
  camera* hero_camera;     // owned: the chase camera made with the hero; null without one
  // What the hero's removal keeps for the next hero: its AI-disable count,
  // whether it was suspended, bit 14 of its second flag word and the byte
  // its player interface reports.
  struct saved_hero_state {
    int32_t ai_disable_count = 0;
    uint8_t suspended = 0;
    uint8_t controls_frozen = 0;
    uint8_t player_byte = 0;
  } saved_hero;
  // Handed to entities when they re-enter the world (game::get_region_flag).
  uint8_t region_flag;
  // Non-zero when a scene replaces the world's own; nothing sets it.
  uint32_t override_scene;
  // Set whenever a district is bound or unbound.
  uint8_t regions_changed = 0;
  debug_camera_set debug_cameras;
};

// The process-wide world, kept equal to the game's.
extern world* g_world;

// The hero's start transform into `out`: the hero's world transform, or the
// "HERO_START" marker's when there is no hero, stood upright when its up row
// is not exactly (0, 1, 0). With neither, the identity at the origin, with a
// report. Returns `out`.
matrix4x4& hero_start_transform(matrix4x4& out);

// The smallest and largest corner of the union of every region's world box;
// without regions the outputs stay at +FLT_MAX and -FLT_MAX.
void world_bounds(vector3d& min_out, vector3d& max_out);

// Start-up utilities elsewhere: the entity fade table's fixed rows
// (lod_fade_table_init), the world's scene record (world_scene_get), the
// moved entities' sphere refresh (moved_entities_render_update) and the
// locked subdivision walks (physics/locked_subdivision.h).

// The script context of the world: the script manager's current executable
// (null when none) and that executable's fourth word, captured into the
// record, which becomes the process-wide script context.
struct script_executable;
struct script_context_record {
  script_executable* executable;
  uint32_t word;
};
void script_context_capture(script_context_record& record);

// The time factor of an entity: its own time when it has a time interface,
// else the global time scale of the world clock (at least 0.01).
float entity_time_factor(const entity_base* e, const world_clock& clock);
