#pragma once
// A scene animation: a recorded animation of a whole scene that the world
// plays by name (its entities and cameras follow it while it runs).
//
// Loading finds the "SANM" resource of the name; starting hands it to the
// scene player, which makes its chain of playback instances and binds each
// to the light, camera or actor it moves; advancing moves the times on. An
// animation keeps its time: it advances by the steps it is given
// and finishes when its time reaches its length (an animation that loaded
// nothing has length 0).

#include <cstdint>

#include "anim/scene/scene_anim_player.h"
#include "core/strings/mstring.h"

struct nalSceneAnim;
struct nalSceneAnimPlayback;

class scene_anim {
 public:
  explicit scene_anim(const mString& name);
  ~scene_anim();

  // Loads the animation of the name; false when there is none.
  bool load();
  // Starts playing under that id.
  void start(uint32_t new_id, int32_t mode, float blend);
  // Stops playing.
  void stop();
  // Moves the animation on by dt seconds; a held one keeps its time.
  void advance(float dt);

  bool is_playing() const { return instance != nullptr; }
  float current_time() const { return play_fraction * length; }

  mString name;
  uint32_t id;
  uint8_t finished;
  float play_fraction;  // 0 at the start, 1 at the end
  float length;         // seconds
  void* instance;       // non-null while playing
  uint8_t held = 0;     // kept at its time (a cut scene's shot waiting to begin)
  const nalSceneAnim* record = nullptr;      // the loaded resource, once found
  nalSceneAnimPlayback* playback = nullptr;  // its instance chain while playing (the player's)
  scene_anim_player player;
};
