#pragma once
// camera: the world entity that stands for a viewpoint; game_camera: what
// every in-game camera shares, among it the camera effect records. The
// concrete cameras (the hero's follow camera, the free tavik camera, the
// animated camera) derive from game_camera.
//
// TODO(hero): camera derives from actor once actors exist; the follow step,
// field-of-view sources, animation objects and the renderer's view set-up
// belong to the camera code proper. What is here is what the camera switch
// and the field-of-view step use.

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity.h"
#include "hero/cameras/camera_effects.h"
#include "core/math/float_blend.h"

struct animation_controller_handle;

class camera : public entity {
 public:
  // Bit 22 of the entity flags: while set the camera holds still (its view is
  // not taken over, and the camera switch leaves it current).
  static constexpr uint32_t flag_hold = 0x400000;
  // The field of view of a scale of 1, degrees.
  static constexpr float base_fov_degrees = 69.0f;

  // With a parent, the camera is linked under it.
  camera(string_hash name, entity_base* parent);

  bool is_camera() const override { return true; }
  uint32_t get_flavor() const override { return 1; }  // "CAMERA"

  // Places the camera where the source is in the world (normally another
  // camera) and marks a cut; ignored while held.
  virtual void apply_view(const entity_base* source);
  // Hands this camera's view to the renderer; the scene analyser's view with
  // the flag set. TODO(render): the renderer's view set-up.
  virtual void update_render_view(bool scene_analyzer) {}
  // Every frame in which another camera is current.
  virtual void on_inactive_frame() {}
  virtual bool hold_expired() { return true; }
  virtual void set_hold(bool clear) {}
  // Degrees: the field of view an animated camera's pose carries when it is
  // above 0, else the base field of view times fov_scale.
  virtual float get_fov();
  // dirty_frames = max(dirty_frames, n): the coming n movement steps jump.
  virtual void raise_dirty(int32_t n);

  bool is_held() const { return (flags & flag_hold) != 0; }
  void set_held(bool on);

  float fov_scale;       // 1 = the base field of view
  int32_t dirty_frames;  // coming movement steps that jump instead of smoothing
  float_blend fov_blend;
  // The animation controller of an animated camera, or null. TODO(hero): the
  // actor's own once cameras derive from actor.
  animation_controller_handle* anim_controller = nullptr;
};

class game_camera : public camera {
 public:
  // target: the entity the camera follows, or null.
  game_camera(string_hash name, entity_base* target);

  bool is_game_camera() const override { return true; }
  uint32_t get_flavor() const override { return 15; }  // "GAME_CAMERA"

  // Steps the camera's effect records for this frame.
  void frame_effects(float dt) { effects.frame(this, dt); }

  uint32_t target_handle;  // 0 without a target
  camera_effect_manager effects;
};

// The hero's chase camera, which follows the hero through the camera modes.
// TODO(hero): the modes and the rule that chooses among them; for now it is
// a game camera that targets the hero.
class quellan_camera : public game_camera {
 public:
  quellan_camera(string_hash name, entity_base* hero) : game_camera(name, hero) {}
};

// The camera behind an entity, or null when the entity is not a camera.
inline camera* as_camera(entity_base* e) { return e != nullptr && e->is_camera() ? static_cast<camera*>(e) : nullptr; }
