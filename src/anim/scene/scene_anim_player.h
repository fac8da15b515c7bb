#pragma once
// The scene-animation player: starts a recorded scene ("SANM") by name and
// binds each of its playback instances to what it moves: an omni or spot
// light made for the scene, the game's scene camera, or an actor of the
// world found by the instance's name.
//
// Lights, the camera, the AI, the physical and standing interfaces and the
// mission's display option live in areas above the animation library; the
// player reaches them through the areas' tables, whose defaults answer
// as a game without those areas would (no light made, no camera, nothing to
// stop).
//
// Each frame scene_animation_update advances the scene's phase and poses its
// lights and members; destroying the player ends the scene: the lights go,
// the members are handed back to the game and told that the scene ended.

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
struct scene_light_desc {
  uint32_t kind;
  float color[4];
  float color2[4];
  float near_range;
  float far_range;
  float extra[2];
};

// What the player asks of the areas above the animation library is asked of
// the area that answers it: the game's lights, cameras, world list and scene
// byte of als_game_source (anim/als/computed/als_computed_sources.h), the AI's
// suspension of als_ai_source, the physical and standing interfaces of
// als_owner (anim/als/frame/als_frame_services.h: the velocity cancel is its
// cancel_velocity, with the zero direction, forced).

// One actor (or the camera) the scene moves.
struct scene_anim_actor {
  uint32_t entity_id = 0;  // the entity's handle; 0: a free entry
  vector3d direction{0, 0, 0};
  uint32_t scene_id = 0;
  nalAnimInstance* instance = nullptr;
  mString name;
  uint32_t word = 0;
  uint8_t collisions_were_on = 0;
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
  // Destroys the playback chain (a restart plays a fresh one).
  void stop();
  // Ends the scene: deletes its lights, hands every member that still exists
  // back to the game (raising SCENE_ANIM_FINISHED, then SCENE_ANIM_ENDING on
  // it) and frees the chain. The destructor runs it; a second call finds
  // nothing left to do.
  void end();

  const nalSceneAnim* scene = nullptr;
  nalSceneAnimPlayback* playback = nullptr;
  std::vector<scene_anim_actor> actors;
  uint32_t scene_id = 0;
  mString path;
  uint16_t flags = 0;
  uint8_t stopped = 0;  // held: the update does nothing while it is set
  uint8_t ran_to_end = 0;  // set once the player was run to the end of its animation
  std::vector<scene_anim_light> lights;

 private:
  void bind_actor(entity_base* entity, int32_t index, const char* name, nalAnimInstance* instance);
};

// The light and camera flag the player sets, and the bits it reads.
inline constexpr uint32_t scene_camera_flag = 0x400000;
inline constexpr uint32_t scene_actor_collisions_on = 1u << 14;
inline constexpr uint32_t scene_member_flags2_bit = 0x40000;

// The scene's length: the duration (seconds) of the animation at the head of
// its instance chain; 0 without a chain.
float scene_animation_length(const nalSceneAnimPlayback* playback);

// Skeletons of more bones than this are not posed by a scene (the matrices
// are built in fixed scratch arrays).
inline constexpr uint32_t scene_animation_max_bones = 512;

// Advances the scene by dt seconds (its phase moves by dt / length; a scene
// of length 0 holds its phase) and poses what it drives: each light from its
// channel's root bone and its placement, each live member from its channel
// (its signals of the stretch raised first), handed to its controller and
// applied to it at once. Nothing while the scene is held or has no chain.
void scene_animation_update(scene_anim_player& scene, float dt);
