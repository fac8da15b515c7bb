#pragma once
// game_axis: a stick made of two game controls, one for x (horizontal) and
// one for y (vertical), with a radial dead zone, magnitude, angle, the time
// it has been held out of the centre and a same-direction flick counter.
// player_axis_control: an axis that turns the stick into world directions
// relative to the current camera (ground, view plane, screen), keeping the
// camera orientation of the moment the stick was set while the caller holds.
//
// The player interface owns four plain axes (one per stick, on the slot
// pairs 25/26, 27/28, 29/30, 31/32) and three axis controls (movement,
// camera, aux) that read a plain axis's two controls as borrowed ones: the
// plain axis updates the controls once per frame, the axis control only
// reads them. Both are mash classes, loaded in place inside the player
// interface's image (88 and 232 bytes).
//

#include <cstddef>
#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "resources/classes/mash_class_glue.h"

struct game_control;

class game_axis : public mash_virtual_base {
  MASH_CLASS(game_axis, "game_axis", mash_virtual_base)

 public:
  static constexpr float tap_window_default = 0.4f;
  static constexpr float tap_angle_tolerance_default = 0.5235988f;  // 30 degrees

  // Device 11 (any), no dead zones, no controls, every state field 0, the
  // tap window 0.4 s, the tolerance 30 degrees, no last tap (-1).
  game_axis();
  // Deletes the owned controls.
  ~game_axis() override;
  // A loaded axis: the image's control words mean nothing in this run, so
  // they are dropped (not released), then the axis is re-initialised as the
  // constructor leaves it.
  void post_unmash() override;
  // Deletes owned controls, forgets borrowed ones.
  void release_members() override { release_controls(); }

  // One frame: the two controls are sampled (skip_sampling passes on to
  // their update) and the stick, magnitude, angle, hold time and flicks
  // follow. While not enabled, or held, both owned controls are fed zero and
  // the stick reads centred.
  virtual void update(float dt, bool skip_sampling);

  // Two new owned controls on the sources (vertical y, horizontal x) on the
  // axis's device, each with its dead zone (x: dead_zone, y:
  // dead_zone_setting, at most 0.9999).
  void bind_controls(uint32_t vertical_source, uint32_t horizontal_source);
  // The axis and its own controls read that device (11 = any).
  void set_device(int32_t device);
  // The radial dead zone; each own control gets it too (at most 0.9999) and
  // per-control dead zones are switched off.
  void set_dead_zone(float value);
  // Per-control dead zones x and y, switched on.
  void set_dead_zones(float x, float y);
  // Uses the given controls, marked borrowed (after releasing own ones).
  void borrow_controls(game_control* horizontal, game_control* vertical);
  // The same with the other axis's two controls (none when it is null).
  void borrow_controls_of(const game_axis* other);
  // Deletes owned controls, forgets borrowed ones.
  void release_controls();
  // The stick back to rest; own controls lose their values, direction bits
  // and timer and get the press threshold 0.4.
  void reset();

  int32_t device;                 // 0x04
  float dead_zone;                // 0x08: radial; the x control's own
  float dead_zone_setting;        // 0x0C: the last set value; the y control's own
  game_control* x_control;        // 0x10: horizontal
  game_control* y_control;        // 0x14: vertical
  float previous_magnitude;       // 0x18
  float magnitude;                // 0x1C: 0..1
  float previous_stick[2];        // 0x20
  float stick[2];                 // 0x28: x, y after the dead zone
  float previous_angle;           // 0x30
  float angle;                    // 0x34: [0, 2 pi); 0 up, pi/2 right
  float hold_time;                // 0x38
  float tap_timer;                // 0x3C
  float tap_window;               // 0x40
  float tap_angle_tolerance;      // 0x44
  float last_tap_angle;           // 0x48: -1 for none
  uint8_t held;                   // 0x4C: reads a centred stick while set
  uint8_t enabled;                // 0x4D: reads its controls only while set
  uint8_t x_control_borrowed;     // 0x4E
  uint8_t y_control_borrowed;     // 0x4F
  uint8_t per_control_dead_zone;  // 0x50
  uint8_t reserved_51;
  int16_t tap_count;              // 0x52
  // Set when the run-time set-up made the axis on the heap; a loaded axis
  // (post_unmash clears it) lies in pack memory and is never deleted.
  uint8_t heap_made;              // 0x54
  uint8_t reserved_55[3];

 protected:
  void init_fields();
};
static_assert(sizeof(game_axis) == 88);
static_assert(offsetof(game_axis, device) == 0x04);
static_assert(offsetof(game_axis, x_control) == 0x10);
static_assert(offsetof(game_axis, magnitude) == 0x1C);
static_assert(offsetof(game_axis, stick) == 0x28);
static_assert(offsetof(game_axis, angle) == 0x34);
static_assert(offsetof(game_axis, last_tap_angle) == 0x48);
static_assert(offsetof(game_axis, held) == 0x4C);
static_assert(offsetof(game_axis, enabled) == 0x4D);
static_assert(offsetof(game_axis, tap_count) == 0x52);

class player_axis_control : public game_axis {
  MASH_CLASS(player_axis_control, "player_axis_control", game_axis)

 public:
  // The axis defaults, then the three direction pairs (0, 0, 1).
  player_axis_control();
  void post_unmash() override;

  // The ground direction of the stick seen from the view (the owner's
  // ground plane); the last word is not read.
  virtual vector3d* get_ground_direction(vector3d* out, const matrix4x4& view, const matrix4x4& owner,
                                         const float stick_xy[2], uint32_t unused);
  // unit(sx * view.x - sy * view.z) and unit(sx * view.x - sy * view.y).
  virtual vector3d* get_view_plane_direction(vector3d* out, const matrix4x4& view, const matrix4x4& owner,
                                             const float stick_xy[2], uint32_t unused);
  virtual vector3d* get_screen_direction(vector3d* out, const matrix4x4& view, const matrix4x4& owner,
                                         const float stick_xy[2], uint32_t unused);
  // The frame step: the axis update (dt, no skip), then the directions from
  // the camera and owner transforms (hold keeps the camera orientation of
  // the moment the stick was set while the stick stays put).
  virtual void update_with_view(float dt, const matrix4x4& camera, const matrix4x4& owner, bool hold);

  // Reads the game axis's two controls (borrowed); null unbinds.
  void bind_to_axis(const game_axis* axis) { borrow_controls_of(axis); }
  // The three direction pairs (0, 0, 1).
  void reset_directions();
  // The camera axes shifted in, the hold applied, the three directions.
  void track_view(const matrix4x4& camera, const matrix4x4& owner, bool hold);

  vector3d previous_ground_direction;      // 0x58
  vector3d ground_direction;               // 0x64: the movement's world direction
  vector3d previous_view_plane_direction;  // 0x70
  vector3d view_plane_direction;           // 0x7C
  vector3d previous_screen_direction;      // 0x88
  vector3d screen_direction;               // 0x94
  vector3d previous_view_up;               // 0xA0
  vector3d view_up;                        // 0xAC
  vector3d previous_view_facing;           // 0xB8
  vector3d view_facing;                    // 0xC4
  vector3d previous_owner_up;              // 0xD0
  vector3d owner_up;                       // 0xDC
};
static_assert(sizeof(player_axis_control) == 232);
static_assert(offsetof(player_axis_control, ground_direction) == 0x64);
static_assert(offsetof(player_axis_control, owner_up) == 0xDC);

// The hero's axis control: the player axis control as it is, under a class
// of its own so that the hero's image names it.
class quellan_axis_control : public player_axis_control {
  MASH_CLASS(quellan_axis_control, "quellan_axis_control", player_axis_control)

 public:
  quellan_axis_control() = default;
};
static_assert(sizeof(quellan_axis_control) == 232);

// How far a stick is pushed (0..1); 0 for an interface without that stick.
inline float axis_magnitude(const player_axis_control* stick) { return stick != nullptr ? stick->magnitude : 0.0f; }

// The ground direction of a stick (sx, sy) for a view V and an owner O:
// forward is V's z axis, or its down / up axis when V looks within 30
// degrees along / against O's up; the result is unit(sx * B.x - sy * B.z) of
// the frame B built from that forward and O's up.
vector3d* stick_world_direction(vector3d* out, const matrix4x4& view, const matrix4x4& owner, const float stick_xy[2]);

void bind_game_axis_mash_classes();
