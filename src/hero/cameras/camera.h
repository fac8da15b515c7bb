#pragma once
// camera: the world entity that stands for a viewpoint; game_camera: what
// every in-game camera shares: a followed entity, a field of view that an
// animation source may supply, a smoothed follow step that keeps out of
// geometry, and the camera shakes. The concrete cameras (the hero's follow
// camera, the free tavik camera, the animated camera) derive from
// game_camera and each has its own frame_advance.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/smoothing/float_blend.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "core/math/smoothing/vector_corrector.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "hero/cameras/camera_effects.h"
#include "hero/cameras/camera_game_services.h"
#include "hero/cameras/hero_interface_lookup.h"

namespace Ise {
struct cam_shake_params;
}

class camera : public actor {
 public:
  // Bit 22 of the entity flags: while set the camera holds still (its view is
  // not taken over, and the camera switch leaves it current).
  static constexpr uint32_t flag_hold = 0x400000;
  // The field of view of a scale of 1, degrees.
  static constexpr float base_fov_degrees = 69.0f;
  // The seconds a cut's field-of-view blend and the ease back from an
  // animated field of view take.
  static constexpr float fov_blend_seconds = 3.0f;

  // With a parent, the camera is linked under it. A camera's own time is
  // never scaled by the world's time dilation.
  camera(string_hash name, entity_base* parent);

  bool is_camera() const override { return true; }
  uint32_t get_flavor() const override { return 1; }  // "CAMERA"
  void frame_advance(float dt) override {}

  // Places the camera where the source is in the world (normally another
  // camera), restarts the field-of-view blend, raises "CAMERA_SNAP" and marks
  // a cut; ignored while held.
  virtual void apply_view(const entity_base* source);
  // Hands eye, look point (eye + z axis) and up (y axis) to the renderer's
  // main view; with the flag, the camera first goes where the entity
  // "SCENE_ANALYZER_CAM" is and the view goes to the second view.
  virtual void update_render_view(bool scene_analyzer);
  // Every frame in which another camera is current.
  virtual void on_inactive_frame() {}
  virtual bool hold_expired() { return true; }
  virtual void set_hold(bool clear) {}
  // Degrees: with an animation object, its field-of-view channel (0 when the
  // animation has none; the renderer then uses the base), else the base field
  // of view times fov_scale.
  virtual float get_fov();
  // The three values after the field of view in the camera animation's
  // channel; false without animation object or channel (outputs untouched).
  virtual bool get_anim_lens_values(float* a, float* b, float* c);
  // dirty_frames = max(dirty_frames, n): the coming n movement steps jump.
  // Returns n.
  virtual int32_t raise_dirty(int32_t n);

  // The animation object an authored camera animation drives the camera
  // through, on the skeleton "camera"; nothing when there is one already.
  void create_animation_object();
  // Marks a cut and lets the animation object go.
  void release_animation_object();
  bool has_animation_object() const { return anim_controller != nullptr && anim_controller->controller != nullptr; }

  // The z axis (forward) and y axis (up) of the world transform, after its w
  // column is cleaned; either output may be null.
  void get_forward_and_up(vector3d* forward, vector3d* up);
  // inverse_zoom = 1 / x, or x itself when x is 0.0001 or less.
  void set_inverse_zoom(float x);
  // Radians: the field of view widened for the camera's pitch, which the
  // per-frame render set-up culls with (the renderer's aspect ratio, 0.75 or
  // 0.5625 on wide screens, from hero_world).
  float expanded_fov();

  bool is_held() const { return (flags & flag_hold) != 0; }
  void set_held(bool on);

  float fov_scale;       // 1 = the base field of view
  int32_t dirty_frames;  // coming movement steps that jump instead of smoothing
  float_blend fov_blend;
  float inverse_zoom = 1.0f;
};

class game_camera : public camera {
 public:
  // target: the entity the camera follows, or null.
  game_camera(string_hash name, entity_base* target);

  bool is_game_camera() const override { return true; }
  uint32_t get_flavor() const override { return 15; }  // "GAME_CAMERA"

  // A plain game camera's frame is the follow step; the debug, animated and
  // hero cameras each replace it with a frame of their own.
  void frame_advance(float dt) override;
  // The follow step: eye 2 behind and 0.7 above the target, held under
  // ceilings and out of walls, followed at no more than 10 units a second.
  // While held it only marks a cut. A target that does not resolve leaves
  // the camera where it is.
  void follow_step(float dt);
  // An animated camera whose source animation supplies a field of view
  // above 0 answers it (and remembers it); once that stops, the first call
  // re-bases fov_scale so the view keeps the last animated field of view and
  // eases back to a scale of 1 over fov_blend_seconds.
  float get_fov() override;

  // The shakes of this camera's own four records.
  virtual void apply_effects(vector3d* offset, float dt);
  virtual uint32_t add_effect(const Ise::cam_shake_params& params);
  virtual bool is_effect_active(uint32_t key);
  virtual void remove_effect(uint32_t key);
  virtual void clear_effects();

  // The movement step toward the follow step's goal: a cut (dirty_frames)
  // lands on eye; else radius, angle about the target and height each close
  // a share of their gap, at no more than 10 units a second, kept out of
  // geometry. The camera then faces look.
  void move_toward(const vector3d& look, const vector3d& eye, float dt);
  // The camera at the position, turned to face look (entity_base::look_at).
  void place_facing(const vector3d& position, const vector3d& look);

  // The point above the target that the movement step checks its line of
  // sight from; written by the follow step, shared by all game cameras.
  static vector3d head_point;

  matrix4x4 last_transform;  // the world transform after the last movement step
  uint32_t target_handle;    // 0 without a target
  vector3d target_position;  // the target's world position, this frame
  float target_height;       // its y: the base of the eye height
  uint32_t anim_source_handle;  // whose camera animation an animated camera plays; 0: none
  string_hash anim_source_name;  // the member or bone of the source it follows
  float animated_fov;  // the last field of view from the source; -1 (not above 0): none
  camera_effect_manager shakes;  // four records and the last key handed out
};

// A line and a sphere through the cameras' filters: entities whose geometry
// collides with cameras, with the static segment and sphere tests. The hit
// point and normal (either may be null) or the sphere's contact on a hit.
bool camera_line_check(const vector3d& from, const vector3d& to, vector3d* hit, vector3d* normal);
bool camera_sphere_check(const vector3d& centre, float radius, vector3d& contact);

// Moves a sphere from start by motion and out of the geometry the cameras
// collide with: the line of the motion stops 0.01 short of a surface, then
// up to five pushes free the sphere. When it cannot be freed (or its centre
// lies on the contact) the answer is start.
vector3d camera_push_out_sphere(const vector3d& start, float radius, const vector3d& motion);

// The effect system's camera-shake questions about the current camera: only
// a game camera takes shakes (0, false and nothing otherwise). These are the
// answers of player_interface_setup's add_camera_shake, is_camera_shake_active and
// remove_camera_shake.
uint32_t camera_shake_add(keld_base* current, const Ise::cam_shake_params& params);
bool camera_shake_is_active(keld_base* current, uint32_t key);
void camera_shake_remove(keld_base* current, uint32_t key);

// The hero's chase camera, which follows the hero through the camera modes.
// It holds one mode object per mode id; once a frame the chooser picks the
// mode that wants control (else the chase mode) and the pick becomes
// current at one fixed point of the frame. The mode says where the camera
// wants to be; the camera smooths that through its three correctors, keeps
// clear of geometry and above the floor, adds the shakes, blends from the
// previous camera after a change, and sets the field of view and the hero's
// fade.
class camera_mode;
class player_interface;
class quellan_dvx_player_interface;
class quellan_camera : public game_camera {
 public:
  // The frame time is clamped so that its rate lies in [5, 100] a second.
  static constexpr float min_frame_dt = 0.01f;
  static constexpr float max_frame_dt = 0.2f;
  // Seconds the up vector takes back to world up once the hero leaves a wall.
  static constexpr float wall_up_blend_seconds = 0.3f;
  // A sync blend runs only from a camera that was this close.
  static constexpr float sync_max_distance = 30.0f;
  static constexpr float animated_sync_seconds = 0.3f;
  // Below this height (with the hero's swim state excepted) no floor holds.
  static constexpr float no_floor = -9000.0f;

  quellan_camera(string_hash name, entity_base* hero);
  ~quellan_camera() override;

  bool is_quellan_camera() const override { return true; }
  uint32_t get_flavor() const override { return 16; }  // "QUELLAN_CAMERA"

  void frame_advance(float dt) override;
  // Takes over from the camera `from`: its field of view and view, and,
  // from a camera that was within 30 units, a blend from its view (0.3 s
  // from an animated camera). After a cut (cut_on_next_apply) a plain cut.
  void apply_view(const entity_base* from) override;
  void update_render_view(bool scene_analyzer) override;
  void on_inactive_frame() override;
  bool hold_expired() override { return hold_timer <= 0.0f; }
  void set_hold(bool clear) override { hold_timer = clear ? 0.0f : 0.5f; }
  // Also cancels the sync blend in each of those n frames.
  int32_t raise_dirty(int32_t n) override;
  virtual void notify(float a, float b);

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

  // Script control, passed to the current mode when it accepts it.
  void set_manual_pitch(float degrees);
  void manual_look(const vector3d& dir, bool use_3d);
  void manual_look_at_target(const vector3d& point, bool use_3d);
  // The current mode resets its view in each of the next n frames.
  void set_autocorrect(int32_t n) { autocorrect_count = n; }
  void set_freestatic_position(float x, float y, float z);
  // The pair of mode words, set together: with one value the second word
  // is the process-wide default (default_mode_value).
  void set_mode_values(uint32_t a) { set_mode_values(a, default_mode_value); }
  void set_mode_values(uint32_t a, uint32_t b) {
    mode_value = a;
    mode_value2 = b;
  }
  // Process-wide, 0 from start-up; no game code changes it (a tool may).
  static uint32_t default_mode_value;

  // The safety test on a wanted position: the line of the motion from the
  // camera's position (when the mode checks it) and a sphere of
  // collision_radius about the point. True when it moved the point.
  bool safety_test(vector3d& position);
  // The two checks of the safety test without its conditions.
  bool push_clear(vector3d& position);
  // World up turned towards the unit v by the fraction w of the angle
  // between them.
  vector3d up_toward(const vector3d& v, float w) const;
  // The wall up follows n: at most 10000 * dt radians a frame once active,
  // or at once.
  void set_wall_up(float dt, const vector3d& n, bool snap);

  // The hero the camera follows and its player interface (null without).
  entity_base* hero_entity() const;
  player_interface* hero_interface() const { return hero_lookup.player(target_handle); }
  // The hero's form of that interface (null without, or for another kind).
  quellan_dvx_player_interface* hero_player_interface() const { return hero_lookup.hero_player(target_handle); }
  // quellan_dvx_cast(p), kept when p is the hero's interface.
  quellan_dvx_player_interface* hero_player_interface(player_interface* p) const {
    return hero_lookup.hero_player_of(target_handle, p);
  }

  camera_mode* modes[12];  // index = mode id; owned
  camera_mode* previous_mode;
  camera_mode* current_mode;
  camera_mode* pending_mode;
  bool collision_adjusted;      // the mode's collision moved the position this frame
  float time_since_collision;   // seconds since it last did
  bool wall_up_active;          // the up vector follows the surface the hero crawls on
  float wall_up_blend_time;     // seconds since the hero left the surface
  vector3d wall_up;
  vector3d wall_up_last;        // the surface up when the blend back began
  matrix4x4 sync_from;          // the previous camera's view at the change
  float stick_sensitivity;      // 0..1: the stick's yaw and pitch gains
  bool invert_x;
  bool invert_y;
  bool flip_render_up;          // the renderer gets the negated y axis as up
  bool cut_on_next_apply;       // the next apply_view is a plain cut
  bool stick_active;
  bool fov_applied;             // the field of view was set this frame
  float collision_radius;  // radius of the safety sphere test
  float floor_height;      // lowest allowed camera height this frame
  bool floor_found;        // a floor lies under the hero's centre
  bool floor_valid;        // floor_height is usable
  bool near_floor;         // the camera is within 2 of the floor
  bool floor_clamped;      // the camera was held on the floor this frame
  int32_t hero_state_before_change;  // the hero's state id before his last change
  float sync_time;
  float sync_duration;  // no blend while sync_time >= sync_duration
  float sync_rate;      // 1 / sync_duration
  int32_t sync_reset_frames;  // dirty frames that also cancel the sync blend
  vector_corrector_axis look_at_corrector;
  vector_corrector_axis position_corrector;
  vector_corrector up_corrector;
  float frame_dt;             // this frame's clamped time
  bool reset_this_frame;      // the correctors snapped this frame
  int32_t autocorrect_count;  // frames in which the mode resets its view
  uint32_t hero_colour;       // the hero's render colour when play began
  bool hero_translucent;
  float hold_timer;  // the jump hold
  uint32_t mode_value = 0;   // the pair of mode words (set_mode_values)
  uint32_t mode_value2 = 0;
  // The playing cut scene's camera option (its scene flag 0x10), set by the
  // cut-scene player when it starts a scene over this camera.
  uint8_t cut_scene_option = 0;
  // The hero's interfaces as last looked up (main thread only).
  mutable hero_interface_lookup hero_lookup;

 private:
  void start_first_mode(entity_base* hero);
  void step_wall_up(float dt, player_interface* pi, entity_base* hero);
  void step_stick_input(float dt, player_interface* pi);
  void step_floor(vector3d& position, entity_base* hero, player_interface* pi);
  void step_sync_blend(matrix4x4& view, float dt);
  void step_hero_fade(entity_base* hero);
  void snap_correctors();
  void end_wall_up();
};

// The camera behind an entity, or null when the entity is not a camera.
inline camera* as_camera(entity_base* e) { return e != nullptr && e->is_camera() ? static_cast<camera*>(e) : nullptr; }
