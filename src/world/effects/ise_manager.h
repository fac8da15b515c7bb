#pragma once
// The effect system's manager: the loaded effect libraries and the effects
// that play.
//
// TODO(world): libraries, effects, emitters, trails, camera shakes, rumble.

namespace Ise {

class Manager {
 public:
  // The one manager, made on first use.
  static Manager* instance();
  // Advances every playing effect.
  void update(float dt);
  // Draws the active effects into the current scene.
  void render();
};

}  // namespace Ise
