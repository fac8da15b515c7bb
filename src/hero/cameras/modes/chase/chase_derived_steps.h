#pragma once
// The steps the chase-derived camera modes share: the placement factors
// that say which way a focus point lies from the hero, the framing that puts
// a point at a chosen place of the 640 by 480 virtual screen, the facing
// toward a point, the pitch nudge, and the turn-rate tables. Each mode picks
// its constants; the geometry is the same for all of them.
//
// camera_mode_framing is the base of the modes that frame the hero against
// one focus point (the combat modes and, later, the sync attack): it keeps
// the factors and the framed points between the steps of a frame.

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "hero/cameras/modes/chase/chase_mode.h"

class entity_base;

// The hero as the combat target list tracks him (its tracked point), or his
// position while the list follows no camera.
vector3d combat_tracked_hero_point(const chase_hero_view& hero);

// sign(x) * sqrt(|x|): small offsets count strongly.
float signed_sqrt(float x);

// Where a focus point lies seen from the hero (lateral) and from the camera
// (vertical), as the screen offsets of the aim and look points.
struct placement_factors {
  float aim_x = 0.0f;
  float aim_y = 0.0f;
  float look_x = 0.0f;
  float look_y = 0.0f;
};

// focus null: all four 0. hero_point is the combat target list's tracked
// point; camera the camera's world transform.
placement_factors compute_placement_factors(const vector3d* focus, const vector3d& hero_point,
                                            const matrix4x4& camera);

// A mode's framing constants: the distance over which the margins shrink
// (from d0, over d1) and the margins in pixels at either end.
struct framing_limits {
  float d0, d1;
  float mx0, mx1;
  float my0, my1;
};

struct framing_result {
  float distance_factor = 1.0f;
  vector3d aim_point{0.0f, 0.0f, 0.0f};   // looking at it shows the focus at its screen place
  vector3d look_point{0.0f, 0.0f, 0.0f};  // the look point moved likewise
};

// The screen framing of focus P and look point L with the factors; without
// a focus the distance factor is 1.
framing_result frame_on_screen(const framing_limits& limits, bool has_focus, const vector3d& focus,
                               const vector3d& look_point, const placement_factors& factors,
                               const matrix4x4& camera);

// The point moved across the view so that looking at the result shows the
// point at (sx, sy) of the virtual screen, each move at most half_x and
// half_y (negative: unbounded).
vector3d shown_at_screen(const vector3d& point, float sx, float sy, const matrix4x4& camera, float half_x = -1.0f,
                         float half_y = -1.0f);

// normalise(q - origin) without its part along up; fallback when q and
// origin lie within 0.0001 (or nothing is left of the difference).
vector3d facing_toward(const vector3d& q, const vector3d& origin, const vector3d& up, const vector3d& fallback);

// The pitch nudge toward the elevation of d (radians): base unless d is
// longer than min_distance and its elevation lies more than tolerance from
// base; then base plus the excess, weighted by how much d lies along the
// camera's direction.
float nudged_pitch(float base, vector3d d, const vector3d& up, const vector3d& direction, float min_distance,
                   float tolerance);

// A turn-rate table as the modes write it: angles in degrees, rates in
// degrees per second.
struct turn_rate_table {
  float angle_a, rate_a, rate_a2;
  float angle_b, rate_b, rate_b2;
  float angle_c, rate_c, rate_c2;
};

// The chase's own table (blend 1.0 and its limit) with the six angles and
// rates of table over it.
void apply_turn_rates(camera_mode_chase& mode, const turn_rate_table& table);

// The combat modes' tables near a vertical view: g = (|pitch| - 76) / 7
// degrees; g <= 0 keeps the table, g >= 1 gives the vertical table, and in
// between every entry moves linearly (angles in degrees).
turn_rate_table toward_vertical_view(const turn_rate_table& table, float pitch_radians);

// The chase's look-at step steered to a framed look point: the offset
// corrector, with the mode's rates (snapping first when asked), moves the
// look-at from its base toward that point.
void steer_look_at(camera_mode_chase& m, float dt, const vector3d& framed_look_point, float stiffness,
                   float damping, float friction, bool snap);

class camera_mode_framing : public camera_mode_chase {
 public:
  explicit camera_mode_framing(quellan_camera* owner_camera) : camera_mode_chase(owner_camera) {}

  // The placement factors for the mode's focus point.
  virtual void compute_placement(float dt);
  // The screen framing for the mode's focus point and look point.
  virtual void frame_targets(float dt);
  // The focus point, when the mode has one this frame.
  virtual bool framing_focus(vector3d& out) = 0;
  virtual framing_limits get_framing_limits() const = 0;

  // The chase's line-of-sight steering is not wanted: the facing these modes
  // ask for is the result.
  vector3d keep_line_of_sight(float dt, const vector3d& u, const vector3d& g) override { return g; }

  // The look point of the chase's look-at step: look_at plus its offset.
  vector3d chase_look_point();
  void clear_framing();

  float distance_factor = 0.0f;
  vector3d aim_point{0.0f, 0.0f, 0.0f};
  float aim_x = 0.0f, aim_y = 0.0f;
  vector3d framed_look_point{0.0f, 0.0f, 0.0f};
  float look_x = 0.0f, look_y = 0.0f;
};
