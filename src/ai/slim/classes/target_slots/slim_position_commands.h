// The commands that fill a target slot from other targets and positions
// rather than from a search: one position into every selected fight-group
// member, a copy of another target (held above the ground or leashed to a
// location), a point near a target, a point beyond a target seen from
// another, and a far point of the navigation meshes. Each writes its
// destination or leaves it as it was; none keeps state between executions.
//
// The two probe shapes defined here, the ground probe and the short probe,
// also settle the maneuver target.
#pragma once

#include <cstdint>

#include "ai/slim/classes/slim_math_block.h"
#include "ai/slim/runtime/slim_machine.h"
#include "ai/slim/slim_option_vars.h"
#include "core/math/vector3d.h"

class actor;

namespace slim {

class slim_generic_controller;

// The owner of an actor controller; null for any other controller, which
// the actor commands leave alone.
actor* slim_actor_owner(slim_generic_controller* controller);

// ---- probes ---------------------------------------------------------------

// One line check from `from` to `to` with the filters the behaviour probes
// share (colliding non-capsule entities, static geometry by its segment
// test). On a hit the first point of contact goes to hit.
bool slim_probe_line(const vector3d& from, const vector3d& to, vector3d* hit);

// The ground probe: up to four 100-unit segments straight down from the
// point, each starting where the last ended. With ground found, its height
// below the point goes to height and, when hover >= that height, the point
// is lifted or lowered to hover above the ground. True when it was moved;
// ground that is never found (400 units of nothing) moves nothing.
bool slim_ground_probe(vector3d& point, float hover, float* height = nullptr);
inline constexpr float slim_ground_probe_segment = 100.0f;
inline constexpr uint32_t slim_ground_probe_segments = 4;

// The short probe: a line 10 along -up; on a hit the point becomes the hit
// plus 0.25 up.
void slim_short_probe(vector3d& point, const vector3d& up);
inline constexpr float slim_short_probe_length = 10.0f;
inline constexpr float slim_short_probe_lift = 0.25f;

// ---- the commands ---------------------------------------------------------

// A fight director's command: the position, read through the director's
// controller, as a location in the destination slot of every member whose
// sub-groups share a bit with include_mask (any member for 0) and none with
// a positive exclude_mask.
class slim_set_target_from_position_command : public slim_command {
 public:
  slim_set_target_from_position_command(const mString& name, uint32_t phase_mask, uint32_t destination_type,
                                        const vector3d_option_var& where, uint32_t include, int32_t exclude);
  const char* get_class_name() const override;
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  uint32_t destination;
  vector3d_option_var position;
  uint32_t include_mask;
  int32_t exclude_mask;
};

// A copy of the source target, or the source's position when it must be
// held `distance` above the ground (ground mode) or within `distance` of
// the limit's position.
class slim_set_target_from_target_command : public slim_command {
 public:
  slim_set_target_from_target_command(const mString& name, uint32_t phase_mask, const location_option_var& from,
                                      uint32_t destination_type, const location_option_var& leash_centre,
                                      const float_option_var& leash, const flag_option_var& on_ground);
  const char* get_class_name() const override;
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  location_option_var source;
  uint32_t destination;
  location_option_var limit;
  float_option_var distance;
  flag_option_var ground_mode;
};

// A point the expression's distance from the anchor's target, toward the
// from target (or in a random direction), settled by a probe.
class slim_set_target_near_target_command : public slim_command {
 public:
  slim_set_target_near_target_command(const mString& name, uint32_t phase_mask, const location_option_var& close_to,
                                      uint32_t destination_type, const mString& expression_text,
                                      const flag_option_var& random, const flag_option_var& drop,
                                      const flag_option_var& probe, const float_option_var& depth,
                                      const float_option_var& lift, uint32_t toward,
                                      const float_option_var& height_kept);
  const char* get_class_name() const override;
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  location_option_var anchor;
  uint32_t destination;
  slim_math_expression distance_expression;
  flag_option_var random_direction;
  flag_option_var drop_to_ground;
  flag_option_var probe_surface;
  float_option_var probe_depth;
  float_option_var lift_scale;
  uint32_t from_type;
  float_option_var clearance;
};

// A point `distance` beyond the pivot's target on the line from `from`.
class slim_set_target_away_from_target_command : public slim_command {
 public:
  slim_set_target_away_from_target_command(const mString& name, uint32_t phase_mask,
                                           const location_option_var& away_from, uint32_t destination_type,
                                           const float_option_var& how_far, const float_option_var& added_height,
                                           const float_option_var& vertical, const location_option_var& beyond,
                                           const flag_option_var& on_ground);
  const char* get_class_name() const override;
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  location_option_var from;
  uint32_t destination;
  float_option_var distance;
  float_option_var height;
  float_option_var vertical_scale;
  location_option_var pivot;
  flag_option_var ground_mode;
};

// A navigation-mesh point at least `distance` from `from` (as far as
// possible for 0 or less).
class slim_set_target_far_away_from_target_command : public slim_command {
 public:
  slim_set_target_far_away_from_target_command(const mString& name, uint32_t phase_mask,
                                               const location_option_var& away_from, uint32_t destination_type,
                                               const float_option_var& how_far);
  const char* get_class_name() const override;
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  location_option_var from;
  uint32_t destination;
  float_option_var distance;
};

}  // namespace slim
