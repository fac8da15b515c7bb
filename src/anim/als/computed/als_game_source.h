#pragma once
// What the game answers the animation above the animation area: its frame
// time and cameras, the scene player's world, and the logic system's reads
// the meta animations take.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"

namespace als {
class animation_logic_system;
class state_machine;
}  // namespace als
class entity_base;
struct nalAnim;
struct nalSceneAnimPlayback;
struct nalTransportDirectory;
struct scene_light_desc;

// What the game answers the animation, installed whole by the app: the
// spawn table manager's stars mode, the game's frame time and whether its
// animated camera is current (the camera that renders is the game state's,
// game_camera_transform()), the scene player's world, and what meta
// animations read of the logic system that plays them. (The entity interfaces' values
// are als_owner's, anim/als/frame/als_frame_services.h; the physics world's
// record and segment test anim_collision's, anim/jobs/animation_runtime_services.h.)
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
};
extern service_table<als_game_source_services> als_game_source;
