// The senses that look into the world from the owner: a collision probe
// between two locations (from the owner's root, its gun's muzzle or its
// head) that something other than an ignored target blocks; whether an
// actor could walk straight over its navigation cells to a location; and
// whether a location lies within an angle of the direction an actor (or its
// head) faces. The probe and the facing test are cached: however many rules
// of a node's controllers name them, they run once per node and frame.
#pragma once

#include <cstdint>

#include "ai/slim/classes/slim_structural.h"
#include "ai/slim/runtime/slim_machine.h"
#include "ai/slim/slim_option_vars.h"

namespace local_collision {
class entfilter_base;
class static_colgeom_filter_base;
}  // namespace local_collision

namespace slim {

class slim_probe_sense : public slim_cached_sense {
 public:
  enum eOrigin : int32_t { FROM_ROOT = 0, FROM_WEAPON = 1, FROM_HEAD = 2 };
  enum eRelative : int32_t { RELATIVE_NONE = 0, RELATIVE_UP = 1, RELATIVE_DOWN = 2, RELATIVE_FORWARD = 3 };
  // The longest probe: a longer one is cut to this length.
  static constexpr float max_length = 99.0f;

  // Text order: name, start, end, length, ignored target, origin, hand,
  // entity filter, static filter, relative mode.
  slim_probe_sense(const mString& name, const location_option_var& start_location,
                   const location_option_var& end_location, const float_option_var& fixed_length,
                   uint32_t ignored_target, int32_t start_origin, const float_option_var& weapon_hand,
                   uint32_t entity_filter_number, uint32_t static_filter_number,
                   const float_option_var& relative_mode);
  const char* get_class_name() const override;
  bool compute(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;

  // 0 reject all, 1 sphere test, 2 accept all, 3 line segment test, 4
  // walkable; null for any other number.
  static const local_collision::static_colgeom_filter_base* static_filter_for(uint32_t number);
  // 0 reject all, 1 every entity but the one the query excludes; null for
  // any other number.
  static const local_collision::entfilter_base* entity_filter_for(uint32_t number);

  location_option_var start;
  location_option_var end;
  float_option_var length;
  float_option_var relative;
  uint32_t ignored;
  int32_t origin;
  float_option_var hand;
  uint32_t entity_filter;
  uint32_t static_filter;
};

class slim_nav_probe_sense : public slim_sense {
 public:
  slim_nav_probe_sense(const mString& name, const location_option_var& where, uint32_t walker_target);
  const char* get_class_name() const override;
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;

  location_option_var location;
  uint32_t walker;
};

class slim_facing_target_sense : public slim_cached_sense {
 public:
  slim_facing_target_sense(const mString& name, const location_option_var& where, const float_option_var& degrees,
                           const flag_option_var& in_plane, uint32_t facing_direction, uint32_t facer_target,
                           const flag_option_var& head);
  const char* get_class_name() const override;
  bool compute(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;

  location_option_var location;
  float_option_var angle;
  flag_option_var planar;
  uint32_t direction;
  uint32_t facer;
  flag_option_var use_head;
};

}  // namespace slim
