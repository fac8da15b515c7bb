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

// The free debug camera that scripts and development tools place and aim by
// hand; its owner at any time is the request of the highest priority.
class tavik_camera : public game_camera {
 public:
  static constexpr float no_owner = -1001.0f;

  explicit tavik_camera(string_hash name);

  bool is_tavik_camera() const override { return true; }
  uint32_t get_flavor() const override { return 17; }  // "TAVIK_CAMERA"

  // Keeps the camera out of geometry (TODO(hero): the sweep that uses it).
  virtual bool set_collide(bool on);
  // Called by a blend request that takes or gives up the camera.
  // TODO(hero): what the camera's own blend state resets; nothing yet.
  virtual void reset_blend(int32_t mode);

  bool collide;
  // The priority of the request that owns the camera; no_owner when none.
  float control_priority;
  // The value the enabling request gave as its target.
  float target_value;
};

// The camera that shows an authored camera animation.
class animated_camera : public game_camera {
 public:
  explicit animated_camera(string_hash name);

  bool is_animated_camera() const override { return true; }
  uint32_t get_flavor() const override { return 18; }  // "ANIMATED_CAMERA"

  // What a script's switch to the animated camera sets: the rate it blends
  // in at, the id of the entity it looks at (0: none), the entity whose
  // animation drives it (null: none) and whether the animation loops.
  // TODO(hero): the animation playback that reads them.
  float blend_rate;
  uint32_t target_id;
  entity_base* source;
  bool loop;
};

// The hero's chase camera, which follows the hero through the camera modes.
// It holds one mode object per mode id; once a frame the chooser picks the
// mode that wants control (else the chase mode) and the pick becomes
// current at one fixed point of the frame.
// TODO(hero): the chase family of modes, the follow through the correctors,
// the collision and the rest of the hero camera's frame.
class camera_mode;
class quellan_camera : public game_camera {
 public:
  quellan_camera(string_hash name, entity_base* hero);
  ~quellan_camera() override;

  // The chooser and the switch to its pick; TODO(hero): the mode's frame.
  void frame_advance(float dt) override;

  // The mode chooser: asks the modes that may claim in their order of
  // precedence and requests the first claimant, else the chase mode. A
  // pending free static mode is never displaced; nothing is done while the
  // game is paused.
  void choose_mode();
  // Requests the mode with that id (it becomes pending) unless the current
  // mode may not be left or the mode may not be entered.
  void switch_to_mode(int32_t id);
  void fall_back_to_chase();
  // The pending mode becomes current: the old one is deactivated and the
  // new one activated with the old one as its previous mode.
  void apply_pending_mode();
  // Puts a mode object in the table under its id, deleting the one there.
  // The camera owns it from then on.
  void install_mode(camera_mode* mode);
  camera_mode* mode(int32_t id) const;

  camera_mode* modes[12];  // index = mode id; owned
  camera_mode* previous_mode;
  camera_mode* current_mode;
  camera_mode* pending_mode;
  float collision_radius;  // radius of the safety sphere test
  float floor_height;      // lowest allowed camera height this frame
};

// The camera behind an entity, or null when the entity is not a camera.
inline camera* as_camera(entity_base* e) { return e != nullptr && e->is_camera() ? static_cast<camera*>(e) : nullptr; }
