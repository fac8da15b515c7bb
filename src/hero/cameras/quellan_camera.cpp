#include "hero/cameras/camera.h"
#include "hero/cameras/modes/camera_mode.h"

quellan_camera::quellan_camera(string_hash name, entity_base* hero)
    : game_camera(name, hero),
      modes{},
      previous_mode(nullptr),
      current_mode(nullptr),
      pending_mode(nullptr),
      collision_radius(0.3f),
      floor_height(-9000.0f) {
  // TODO(hero): the chase family of modes; only the free static mode is
  // built so far. The chase mode, once it exists, starts pending.
  install_mode(new camera_mode_freestatic(this));
  camera_mode* chase = modes[camera_mode_id_chase];
  if (chase != nullptr && chase->may_enter()) pending_mode = chase;
}

quellan_camera::~quellan_camera() {
  for (camera_mode*& m : modes) {
    delete m;
    m = nullptr;
  }
}

void quellan_camera::frame_advance(float dt) {
  // TODO(hero): the frame-time clamp, the combat target list and the stick
  // input come before the choice; the mode's frame, the follow, collision,
  // effects and view after it.
  choose_mode();
  apply_pending_mode();
}
