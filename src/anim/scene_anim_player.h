#pragma once
// The scene-animation player: starts a recorded scene ("SANM") by name and
// binds each of its playback instances to what it moves: an omni or spot
// light made for the scene, the game's scene camera, or an actor of the
// world found by the instance's name.
//
// Lights, the camera, the AI, the physical and standing interfaces and the
// mission's display option live in areas above the animation library; the
// player reaches them through scene_anim_player_host, whose defaults answer
// as a game without those areas would (no light made, no camera, nothing to
// stop).
//
// TODO(anim): the per-frame update and the end of a scene (light and actor
// release) come with the frame pass; the start's single advance by the start
// offset goes through scene_anim_update below until then.

#include <cstdint>
#include <vector>

#include "core/base/service_table.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "core/strings/mstring.h"

class actor;
class entity_base;
struct nalAnimInstance;
struct nalSceneAnim;
struct nalSceneAnimPlayback;
struct nalTransportDirectory;

// What a scene light is made from: the light's kind (0 omni, 1 spot), its
// two colours, its range and a spot's two cone values.
struct scene_light_spec {
  uint32_t kind;
  float color[4];
  float color2[4];
  float near_range;
  float far_range;
  float extra[2];
};

struct scene_anim_player_host {
  // Makes a light entity in the world from the spec, named by the hash (the
  // text is the name it hashes). TODO(world): installed with the world's
  // light sources; the default makes none.
  entity_base* (*create_light)(const scene_light_spec& spec, const char* name, uint32_t name_hash);
  // Enables the game's scene camera at once (enable, attach, blend time
  // -1000) and answers it. TODO(hero): installed with the game cameras; the
  // default answers none.
  entity_base* (*enable_scene_camera)();
  // The transport directory of the entity's skeletons. TODO(entity): the
  // default answers none.
  const nalTransportDirectory* (*transport_directory)(entity_base* entity);
  // When the actor has an AI core and is not mission-tracked: stops its
  // locomotion, then pushes an AI disable. TODO(ai): the default does nothing.
  void (*suspend_ai)(actor* who);
  // When the entity has a physical interface: cancels its velocity (the zero
  // direction, forced) and answers true. TODO(interfaces): the default
  // answers false.
  bool (*cancel_physical_velocity)(entity_base* entity);
  // When the entity has a standing interface: clears its standing parent.
  // TODO(interfaces): the default does nothing.
  void (*clear_standing_parent)(entity_base* entity);
  // Bit 1 of the scene display option's flag word: set, a bound actor's
  // flags2 bit 0x40000 and the application's scene byte are cleared, else
  // both are set. TODO(world): the default answers false.
  bool (*scene_display_flag_1)();
  // The application's scene byte. TODO(app): the default does nothing.
  void (*set_app_scene_byte)(bool on);
  // Hands the entity the scene's playback and its instance index; the
  // default gives an actor's animation controller the playback as its
  // external driver.
  void (*set_scene_playback)(entity_base* entity, nalSceneAnimPlayback* playback, int32_t index);
  // One advance of a started scene by the start offset. TODO(anim): the
  // scene update comes with the frame pass; the default does nothing.
  void (*scene_anim_update)(nalSceneAnimPlayback* playback, float offset);
};
extern service_table<scene_anim_player_host> scene_anim_player_services;

// One actor (or the camera) the scene moves.
struct scene_anim_actor {
  uint32_t entity_id = 0;  // 0: a free entry
  vector3d direction{0, 0, 0};
  uint32_t scene_id = 0;
  nalAnimInstance* instance = nullptr;
  mString name;
  uint32_t word = 0;
  uint8_t was_flag_14 = 0;
};

struct scene_anim_light {
  entity_base* light;
  nalAnimInstance* instance;
  int32_t index;
};

class scene_anim_player {
 public:
  scene_anim_player() = default;
  explicit scene_anim_player(const mString& scene_path) : path(scene_path) {}
  ~scene_anim_player();
  scene_anim_player(const scene_anim_player&) = delete;
  scene_anim_player& operator=(const scene_anim_player&) = delete;

  // Starts the scene named by the file-name part of the path; false (with a
  // report) when no such scene animation is loaded.
  bool start(uint32_t id, uint16_t start_flags, float start_offset);
  // Binds instance `index` of the chain, named `name`, to a light, the camera
  // or the actor of that name.
  void add_member(int32_t index, const char* name, nalAnimInstance* instance);
  void clear_actors();
  // Destroys the playback chain. TODO(anim): the scene's end (the actors
  // handed back, the lights deleted) comes with the frame pass.
  void stop();

  const nalSceneAnim* scene = nullptr;
  nalSceneAnimPlayback* playback = nullptr;
  std::vector<scene_anim_actor> actors;
  uint32_t scene_id = 0;
  mString path;
  uint16_t flags = 0;
  uint8_t stopped = 0;
  std::vector<scene_anim_light> lights;

 private:
  void bind_actor(entity_base* entity, int32_t index, const char* name, nalAnimInstance* instance);
};

// The light and camera flag the player sets, and the bits it reads.
inline constexpr uint32_t scene_camera_flag = 0x400000;
inline constexpr uint32_t scene_actor_flag_14 = 1u << 14;
inline constexpr uint32_t scene_member_flags2_bit = 0x40000;
