#pragma once
// What the game and its world answer the animation above the animation area:
// its frame time and cameras, the scene player's world, the logic system's
// reads the meta animations take, and the physics world's collision queries,
// records and ragdolls.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"

namespace als {
class animation_logic_system;
class state_machine;
}  // namespace als
class biped_physics;
class entity_base;
struct collision_object;
struct collision_object_list;
struct nalAnim;
struct nalSceneAnimPlayback;
struct nalTransportDirectory;
struct scene_light_desc;
struct surface_hit;
struct surface_query;

// What the game answers the animation, installed whole by the app: the
// spawn table manager's stars mode, the game's frame time and whether its
// animated camera is current (the camera that renders is the game state's,
// game_camera_transform()), the scene player's world, and what meta
// animations read of the logic system that plays them, and the physics
// world's collision queries, records and ragdoll operations. (The entity
// interfaces' values are als_owner's, anim/als/frame/als_frame_services.h.)
struct als_game_source_services {
  // True when the spawn table manager exists and its selection object's
  // stars byte is set.
  bool (*stars_mode)();
  // The game's last frame time, which als_sync_align_to_entity takes for a
  // negative dt; 0 without a game, so such a call reports no displacement.
  float (*frame_time)();
  // The game's current camera is its animated camera (the app answers).
  bool (*animated_camera_current)();

  // ---- the scene-animation player ----
  // Makes a light entity in the world from the desc, named by the hash (the
  // text is the name it hashes): a run-time light source (the app installs
  // it); the default makes none.
  entity_base* (*create_light)(const scene_light_desc& desc, const char* name, uint32_t name_hash);
  // Enables the game's scene camera at once (enable, attach, blend time
  // -1000) and answers it: the world's free camera (the app installs it);
  // the default answers none.
  entity_base* (*enable_scene_camera)();
  // The transport directory of the entity's skeletons: an actor's skeleton
  // map, the one its animation controller's instances use (the app installs
  // it); the default answers none.
  const nalTransportDirectory* (*transport_directory)(entity_base* entity);
  // Bit 1 of the scene display option's flag word: set, a bound actor's
  // flags2 bit 0x40000 and the application's scene byte are cleared, else
  // both are set. TODO(world): the cut-scene code's display option object
  // (and what sets bit 1 of its flag word) is not given anywhere the cut-scene
  // player is described; the default answers false.
  bool (*scene_display_flag_1)();
  // The application's scene byte, which is_scene_anim_active reads (the app
  // installs it); the default does nothing.
  void (*set_app_scene_byte)(bool on);
  // Hands the entity the scene's playback and its instance index; the
  // default gives an actor's animation controller the playback as its
  // external driver.
  void (*set_scene_playback)(entity_base* entity, nalSceneAnimPlayback* playback, int32_t index);
  // The end of a scene gives back what the start took.
  // Deletes a light entity the scene made (the app installs it); the default
  // (which made none) does nothing.
  void (*destroy_light)(entity_base* light);
  // Takes the scene's playback back from the entity; the default clears an
  // actor's controller's external driver.
  void (*clear_scene_playback)(entity_base* entity);
  // Refiles the entity in the sector of its position (after its collisions
  // are back on): the app asks the entity model to bring its regions up to
  // date; the default does nothing.
  void (*compute_sector)(entity_base* entity);
  // Files the entity in the world's entity list again (the app installs
  // it); the default only marks it moved (unless flag bit 28 asks not to be).
  void (*file_in_world_list)(entity_base* entity);
  // When the entity is the game's scene camera: disables the scene camera
  // (off, attach, blend time -1000, 0.0) and answers true (the app); the
  // default answers false.
  bool (*end_scene_camera)(entity_base* entity);
  // When the world has a game camera: moves it to the position and raises
  // its dirty state (2) (the app); the default does nothing.
  void (*place_game_camera)(const vector3d& position);

  // ---- the meta animations ----
  // A state machine's parameters, the logic system's variables, and the
  // library's look-up of animations by key (by default the library's own).
  // The app hands down the machine's reads (the logic system's own); without
  // them every parameter is its default and no variable is set.
  // A state machine's named parameters (the state's, then its category's).
  int32_t (*int_param)(als::state_machine* machine, uint32_t name_hash, int32_t fallback);
  float (*float_param)(als::state_machine* machine, uint32_t name_hash, float fallback);
  // A stored number variable of the machine: false when it is not set.
  bool (*number_variable)(als::animation_logic_system* system, als::state_machine* machine, uint32_t id,
                          float* out);
  // A computed variable (read through the logic system's cache), by name
  // hash: a number, or a vector of three.
  bool (*computed_number)(als::animation_logic_system* system, als::state_machine* machine, uint32_t name_hash,
                          float* out);
  bool (*computed_vector)(als::animation_logic_system* system, als::state_machine* machine, uint32_t name_hash,
                          float out[3]);
  // The loaded animation of this key, searched from the current resource
  // context; none when absent.
  nalAnim* (*find_animation)(uint32_t key);

  // ---- the physics world ----
  // What the physics area answers the animation: the collision objects'
  // query by the kind of object, the crawl's gather of the geometry around a
  // point, a gathered object's own tests, the combat compensators' line
  // check, and the biped physics compensator's ragdoll operations and physics
  // lock. The app fills in the physics area's answers with the rest of the
  // table (app/combat_links/crawl_collision_link.h); until then no object
  // gives a hit, the gather finds nothing and there is no ragdoll to drive.
  bool (*closest_point)(collision_object* object, const surface_query* query, surface_hit* hit);
  // The static geometry within radius of the centre (no capsules, the owner
  // left out, valid collision pairs only).
  collision_object_list* (*gather)(const vector3d* centre, float radius, entity_base* exclude,
                                   uint32_t query_flags);
  // Frees the list and sets the pointer to null; a null list is allowed.
  void (*list_free)(collision_object_list** list);
  // The entity the object belongs to, or null for the static world.
  entity_base* (*owner)(collision_object* object);
  // Geometry a crawler cannot crawl on: it only pushes the crawler out.
  bool (*is_non_crawlable)(collision_object* object);
  // Whether a sphere touches the object: the object's surface point nearest
  // the centre, and the direction that pushes the centre out.
  bool (*sphere_test)(collision_object* object, const vector3d* centre, float radius, vector3d* contact,
                      vector3d* push);
  // Whether the point lies inside the object's solid.
  bool (*point_inside)(collision_object* object, const vector3d* point);
  // The first hit of the segment from start to end with the default filters
  // (entities' geometry without capsules, the static geometry's segment
  // test), no entity left out: the hit point and the surface normal there.
  // False without a hit. The obstacle stop of a momentum attack, the wall
  // slide of a swing attack and the computed variables' floor probes ask it;
  // without it nothing is ever hit.
  bool (*check_line)(const vector3d* start, const vector3d* end, vector3d* hit, vector3d* normal);

  // ---- the computed variables' physics world ----
  // The physics world's record of the entity: false without one; the
  // linear velocity of its body (zero when the record has no body).
  bool (*record_velocity)(entity_base* e, vector3d* out);

  // ---- the biped physics compensator's ragdoll ----
  // The process-wide recursive lock the physical interfaces hold while they
  // start or stop prop or biped physics.
  void (*lock_enter)();
  void (*lock_leave)();
  // A velocity change of force / the body's mass to the body (0 to 9, by
  // ragdoll_body_names), at its centre: no spin.
  void (*apply_impulse)(biped_physics* biped, uint32_t body, const vector3d& force);
  // The same at a world point, the resulting spin scaled by the multiplier.
  void (*apply_impulse_at_point)(biped_physics* biped, uint32_t body, const vector3d& point,
                                 const vector3d& force, float torque_multiplier);
  // As apply_impulse_at_point, with the body's linear velocity put back
  // after: only the spin remains.
  void (*apply_spin_at_point)(biped_physics* biped, uint32_t body, const vector3d& point, const vector3d& force,
                              float torque_multiplier);
  // Every body's pose target from the owner's bone matrices as they are now,
  // with the strength, reached over the span in seconds (0 after a frame
  // of dt 0).
  void (*capture_pose)(biped_physics* biped, float blend_weight, float span);
  // Ends an active pose target (the bodies lose their pose drive); nothing
  // when none is active.
  void (*release_capture)(biped_physics* biped);
};
extern service_table<als_game_source_services> als_game_source;
