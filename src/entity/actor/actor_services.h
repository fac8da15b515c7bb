#pragma once
// What actors ask of the areas above the entity model: animation, collision
// and physics, the AI, the renderer, the script machine and the entity
// interfaces. Each area installs its table at
// start-up; until then (and in tests) the defaults answer as a process
// without that area would: no controller, no geometry, no AI, no script,
// nothing drawn.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "entity/model/services/entity_interface_services.h"
#include "resources/resource_key.h"

class actor;
class collision_geometry;
class entity;
class entity_base;
class event;
class keld_base;
class polytube;
class script_event_callback;
class script_instance;
class vehicle;
struct mash_info;
struct ai_core;
struct animation_controller_handle;
struct capsule_updater;
struct find_entities_dynamic_collision_filter;
struct nglMesh;
struct nglScene;
struct script_function;
struct tentacle_state;
namespace als {
class animation_logic_system;
}

// The animation area installs the controller's creation, release, floor
// offset, blend words, pair and sync queries (anim/controller) and the logic
// systems (anim/als).
struct actor_anim_services {
  // A handle and its controller for the actor (its skeleton and skin map).
  animation_controller_handle* (*create_controller)(actor* owner, void* skeleton, void* skin_map);
  void (*destroy_controller)(animation_controller_handle* handle);
  // The f32 of the controller's variable block at the offset the skeleton's
  // description names. Default 1.0.
  float (*floor_offset)(animation_controller_handle* handle, void* skeleton);
  // The controller's two blend words: the scene playback record that drives
  // it and the scene member index (0 and -1 when none drives it).
  void (*set_blend_words)(animation_controller_handle* handle, uint32_t first, uint32_t second);
  // The controller's pair of floats (first, second): its hit pause's time and
  // the point it holds at.
  void (*set_anim_pair)(animation_controller_handle* handle, float first, float second);
  // Sync groups: the master's handle (null without one), a handle's owner
  // object, and the master's slaves (their count in *count).
  animation_controller_handle* (*sync_master)(animation_controller_handle* handle);
  keld_base* (*owner)(animation_controller_handle* handle);
  animation_controller_handle* const* (*sync_slaves)(animation_controller_handle* handle, uint32_t* count);
  // The actor's animation logic system built from its shared resource, its
  // layers, its deletion (layers first), and its controller handle.
  als::animation_logic_system* (*create_als)(actor* owner, void* shared_resource);
  void (*destroy_als)(als::animation_logic_system* system);
  animation_controller_handle* (*als_controller)(als::animation_logic_system* system);
  // Whether the controller plays at least one animation on any layer (false
  // without a controller).
  bool (*holds_animation)(const animation_controller_handle* handle);
};
extern service_table<actor_anim_services> actor_anim;

// A conglomerate's capsule updater as the actor configures it: option bits,
// size factor, mode and two bone sets of (bone index, weight), 0xFFFE empty.
struct capsule_updater_config {
  uint32_t options;
  float size_factor;
  uint32_t mode;
  uint16_t first_bones[4];
  float first_weights[4];
  uint16_t second_bones[2];
  float second_weights[2];
};

// Collision geometry kinds.
inline constexpr uint32_t colgeom_capsule = 1;
inline constexpr uint32_t colgeom_mesh = 2;
inline constexpr uint32_t colgeom_convex_hull = 3;

// The collision and physics area installs these, all at once
// (physics/actor_collision_services): the actor's geometry and physics
// records, and what the entity searches ask of the spatial structures.
struct actor_physics_services {
  // Collision geometry (kind 0 when unknown).
  uint32_t (*kind)(const collision_geometry* g);
  uint32_t (*flag_word)(const collision_geometry* g);
  void (*set_flag_word)(collision_geometry* g, uint32_t word);
  bool (*is_runtime_owned)(const collision_geometry* g);
  void (*set_owner)(collision_geometry* g, actor* owner);
  void (*post_unmash)(collision_geometry* g);
  void (*release)(collision_geometry* g);   // loaded geometry: release in place
  void (*destroy)(collision_geometry* g);   // run-time geometry: delete
  void (*set_transform)(collision_geometry* g, const matrix4x4& po);  // sets its dirty byte
  void (*clear_dirty)(collision_geometry* g);
  float (*radius)(const collision_geometry* g);
  void (*local_centre)(const collision_geometry* g, vector3d& out);
  // A capsule's two ends and radius, in its own frame.
  void (*capsule)(const collision_geometry* g, vector3d& end_a, vector3d& end_b, float& radius);
  // The actor's segment test with its world po: against the geometry, or,
  // without one (g null), against a sphere of the radius at the actor's
  // position. Default: that sphere.
  bool (*segment_test)(const vector3d& p1, const vector3d& p2, actor* a, collision_geometry* g, vector3d* hit,
                       vector3d* normal, float radius);
  // The capsule updater: made for a conglomerate, bound to an actor, its
  // per-frame update, its load steps, its release and freeing.
  capsule_updater* (*create_updater)(actor* owner, const capsule_updater_config* config);
  void (*bind_updater)(capsule_updater* u, actor* owner);
  void (*update_updater)(capsule_updater* u, uint32_t argument);
  void (*updater_unmash)(capsule_updater* u, mash_info* info, uint32_t section);
  void (*updater_post_unmash)(capsule_updater* u);  // mode to previous mode, loaded mark
  bool (*updater_is_loaded)(const capsule_updater* u);
  void (*release_updater)(capsule_updater* u);
  void (*free_updater)(capsule_updater* u);
  // Physics records: the entity's record destroyed, an attachment record
  // released, the actor taken off the physics world's entity lists.
  void (*destroy_entity_record)(actor* a);
  void (*release_attachment)(uint32_t record);
  void (*remove_from_world)(actor* a);
  // A collision event's two handles and the first body's velocity relative
  // to the second's (for the physics' contact events); false, and no data,
  // for any other event.
  bool (*ragdoll_collision)(event* e, uint32_t* first, uint32_t* other, vector3d* velocity);

  // ---- the entity searches (entity/searches), over the collision area's
  // spatial structures and line checks: calls visit for every entity filed
  // in the subdivision boxes the sphere touches until it answers non-zero.
  void (*visit_sphere)(const vector3d& centre, float radius, uint32_t (*visit)(entity* e, void* context),
                       void* context);
  // A line from start to end under the entity filter and one of the two
  // static filters; true on a hit, with the hit entity's handle (0 for the
  // world).
  bool (*line_check)(const vector3d& start, const vector3d& end, const find_entities_dynamic_collision_filter* f,
                     uint32_t static_filter, uint32_t* hit_handle);
  bool (*entity_test_2)(entity_base* e);
  // The actor's collision bounding sphere and the distance from a point to
  // the closest point of its geometry.
  bool (*colgeom_bounds)(entity_base* e, vector3d* centre, float* radius);
  float (*colgeom_distance)(entity_base* e, const vector3d& point);
};
extern service_table<actor_physics_services> actor_physics;

// The AI area installs these (ai/framework/actor_core/ai_core_setup.cpp).
// TODO(ai): three answers stay at their do-nothing defaults, for want of
// what they work on: the core's animation-parameter refresh (what it
// refreshes is not given), the path-obstacle table (nothing defines the
// table, what enters it or when it is active) and the vulnerability answer
// (the names of the two basic-node values it zeroes and the two timed-action
// kinds it queues are not given).
struct actor_ai_services {
  // The core from its resource, the holder's parameters and the actor; its
  // set-up step and slim controllers; its destruction.
  ai_core* (*create_core)(void* resource, void* params, actor* owner);
  void (*setup_core)(ai_core* core, uint32_t arg);
  void (*create_slim_controllers)(ai_core* core);
  void (*destroy_core)(ai_core* core);
  bool (*is_alive)(const ai_core* core);
  uint32_t (*team)(const ai_core* core);  // 20 (no team) by default
  bool (*team_hates)(uint32_t team, uint32_t other);
  bool (*team_likes)(uint32_t team, uint32_t other);
  bool (*is_civilian)(const ai_core* core);
  void (*push_disable)(ai_core* core);
  void (*pop_disable)(ai_core* core);
  bool (*is_inside_car)(const actor* a);
  uint32_t (*flag_word)(const ai_core* core);
  void (*refresh_anim_param)(ai_core* core);
  // Path obstacles: whether the table is active, and removing an actor.
  bool (*path_obstacles_active)();
  void (*remove_path_obstacle)(actor* a);
  // Event answers: the sound for the next transition, and vulnerability.
  void (*play_sound_on_transition)(ai_core* core, uint32_t sound);
  void (*set_vulnerable)(ai_core* core, uint32_t kind, float duration);
  // The looping effects the core keeps on the actor (lifetime, infected):
  // stopped with the rest of the actor's effects.
  void (*stop_effects)(ai_core* core);
  // The core's voice box module (behaviour-module kind 31); null without one.
  void* (*voice_box)(ai_core* core);

  // ---- a polytube's tentacle, the AI's tentacle state: one bound to the
  // polytube (null when none can be made), and its destruction; its
  // pending update finished and its tip given, in world space (false when
  // it has none); the draw's segment frames of a tentacle's tube: turns
  // `frame` (at a control point) toward `target` (the next one) from the
  // previous segment's frame, so the tube's frames follow it without
  // twisting.
  tentacle_state* (*tentacle_create)(polytube* p);
  void (*tentacle_destroy)(tentacle_state* t);
  bool (*tentacle_tip)(tentacle_state* t, vector3d* out);
  void (*tentacle_face_point)(matrix4x4& frame, const matrix4x4& reference, const vector3d& target);
};
extern service_table<actor_ai_services> actor_ai;

// What the actor's second render pass hands the renderer.
struct actor_pass_draw {
  nglMesh* mesh;
  const matrix4x4* po;
  uint32_t option_flags;  // bit 1: scaled
  vector3d scale;
  uint32_t variant;
  uint32_t seed;
  uint32_t variant_extra;
  uint32_t has_variant_extra;
};

// The facts of a mesh the actor reads.
struct actor_mesh_facts {
  float radius;
  vector3d centre;
  uint32_t piece_count;
  const char* name;
};

// The renderer installs these (render/entity_draw), all from one place.
// A pack-building run draws nothing: there only the polytubes' answers are
// the renderer's, the rest keep their defaults.
struct actor_render_services {
  bool (*mesh_facts)(const nglMesh* mesh, actor_mesh_facts* out);
  // The mesh that the pass-mesh table holds for the entity, or null.
  nglMesh* (*pass_mesh)(const entity_base* e);
  // Whether the entity's time-of-day window is open now (an entity without
  // one is always open).
  bool (*window_open)(const entity_base* e);
  // Under the render-list lock: a parameter block with the draw's values and
  // the global lighting, the mesh's instance-data flag, the mesh added to
  // both scenes' lists, the previous scene made current again.
  void (*draw_in_pass_scenes)(nglScene* scene_a, nglScene* scene_b, const actor_pass_draw* draw);
  // The draw with a fade (an empty parameter block).
  void (*draw_mesh)(actor* a, float fade);
  // A conglomerate's draw (its own mesh or card, then its members) and its
  // draw into the two pass scenes.
  void (*draw_conglomerate)(entity_base* conglomerate, float fade);
  void (*draw_conglomerate_scenes)(entity_base* conglomerate, nglScene* scene_a, nglScene* scene_b);
  // A conglomerate clone's draw of its source's members at its transform:
  // the record's drawables (nothing while the zoom map shows) or, for the
  // dynamic clone, its own drawn list with its colours.
  void (*draw_clone)(entity_base* clone, float fade);
  // Readies a mesh to be drawn with per-instance data: its instance-data
  // flag set and its instance byte cleared (a clone draws its source's
  // member meshes under its own transform).
  void (*mark_instance_mesh)(nglMesh* mesh);
  // The renderer's morph resource by name in the current resource context.
  void* (*find_morph)(uint32_t name_hash, const char* lower_name);
  // The render-list lock, around changes the drawing threads read.
  void (*lock_render_lists)();
  void (*unlock_render_lists)();

  // ---- a polytube's mesh and draws (entity/polytube), answered in every
  // run, a pack-building one too: the shared grid buffers, made once per
  // process; a mesh over them with 2^side sides and 2^segment segments (its
  // material the default tube material, then that of the previous mesh when
  // one is given and has one); a mesh handed to the deferred-release list,
  // and the released meshes the renderer no longer uses freed; the material
  // of a name (type "MAT", or null) and its use for the mesh's section. The
  // draws: with a fade (into_scene false), or into a scene made current for
  // it; and the polytube's own draw of its strands.
  void (*polytube_create_shared_resources)();
  nglMesh* (*polytube_create_mesh)(uint32_t side_index, uint32_t segment_index, nglMesh* previous);
  void (*polytube_release_mesh)(nglMesh* mesh);
  void (*polytube_free_released_meshes)();
  void* (*polytube_find_material)(uint32_t name_hash);
  void (*polytube_set_mesh_material)(nglMesh* mesh, void* material);
  void (*polytube_submit)(polytube* p, float fade, bool into_scene);
  void (*polytube_render_into_scene)(polytube* p, nglScene* scene);
  void (*polytube_draw)(polytube* p, float distance, float fade, bool into_scene, float alpha);
};
extern service_table<actor_render_services> actor_render;

// The script area installs these, all at once (install_actor_script_services):
// the actors' entity scripts and the script side of the event registry's
// script callbacks. Without them no script runs, and a script callback
// carries no arguments and starts nothing.
struct actor_script_services {
  // The executable by key (found in the pack or globally, loaded and linked),
  // and an instance "__enx" of its object for the actor with its constructor
  // thread run. Null when any step fails.
  script_instance* (*spawn_entity_script)(actor* a, resource_key key, uint32_t object_hash,
                                          uint32_t second_hash);
  void (*destroy_instance)(script_instance* instance);
  void (*unload_executable)(uint32_t name_hash, uint32_t second_hash);
  void (*pause)(script_instance* instance);
  void (*unpause)(script_instance* instance);

  // ---- script callbacks: the argument byte count of a script function
  // (receiver included); references taken and released on the
  // reference-counted values of an argument block.
  uint32_t (*argument_size)(const script_function* fn);
  void (*add_argument_refs)(const script_function* fn, void* block);
  void (*release_argument_refs)(const script_function* fn, void* block);
  // The death notice of an instance, handled by
  // script_event_callback::on_instance_died.
  void (*register_death)(script_instance* instance, script_event_callback* cb);
  void (*unregister_death)(script_instance* instance, script_event_callback* cb);
  // Makes a thread of the instance for the function, pushes the argument
  // block and the event's parameters.
  void (*start_thread)(script_instance* instance, const script_function* fn, const void* block,
                       uint32_t block_size, event* e);
  // The executable of an instance (instance, then its object, then the
  // object's executable).
  const void* (*executable_of)(const script_instance* instance);
  // The signature hash of a script function.
  uint32_t (*signature_of)(const script_function* fn);
  bool (*game_world_exists)();
};
extern service_table<actor_script_services> actor_script;

// What the actor asks of its entity interfaces (the interfaces' own answers
// and the app's over several of them) is asked of entity_interfaces
// (entity/model/services/entity_interface_services.h).

// What the actor reads of the conglomerate kinds built beside it is asked of
// scene_entity_world (entity/scene_entity_container.h).
