// The senses that measure space around the owner: whether two locations lie
// within a distance (in 3D, on the ground plane, in height or across a
// surface), whether another attacker of the hero crowds the owner's
// approach, whether an actor of some kind is near, whether a point lies in
// the double cone above and below an entity, on which kind of navigation
// surface a location lies, and whether a surface lies within reach below a
// point. None changes anything; a missing target, entity, core, node or cell
// makes the test false.
#pragma once

#include <cstdint>

#include "ai/slim/classes/slim_math_block.h"
#include "ai/slim/classes/slim_structural.h"
#include "ai/slim/runtime/slim_machine.h"
#include "ai/slim/slim_option_vars.h"

struct ai_core_list;
class entity_base;

namespace slim {

class slim_within_range_sense : public slim_sense {
 public:
  enum eRangeMode : int32_t {
    WITHIN_RANGE_3D = 0,
    WITHIN_RANGE_HORIZ_ONLY = 1,
    WITHIN_RANGE_VERT_ONLY = 2,
    WITHIN_RANGE_SURFACE_RELATIVE = 3,
  };
  // Text order: name, from, range expression, to, mode.
  slim_within_range_sense(const mString& name, const location_option_var& from_location, const char* range_text,
                          const location_option_var& to_location, const float_option_var& range_mode);
  const char* get_class_name() const override;
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;

  location_option_var from;
  location_option_var to;
  slim_math_expression range;
  float_option_var mode;
};

class slim_cramped_engager_sense : public slim_cached_sense {
 public:
  slim_cramped_engager_sense(const mString& name, const char* radius_text, uint32_t probe_direction,
                             const float_option_var& spread_share);
  const char* get_class_name() const override;
  bool compute(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;

  slim_math_expression radius;
  uint32_t direction;
  float_option_var spread;
};

class slim_entity_type_within_range_sense : public slim_sense {
 public:
  enum eEntityType : uint32_t {
    ENTITY_TYPE_HERO = 0,
    ENTITY_TYPE_ENEMY = 1,
    ENTITY_TYPE_FRIEND = 2,
    ENTITY_TYPE_PED = 3,
    ENTITY_TYPE_GOOD_GUY = 4,
    ENTITY_TYPE_BAD_GUY = 5,
    ENTITY_TYPE_HOSTLESS_SPAWNER = 6,
    ENTITY_TYPE_REDSUIT = 7,
    ENTITY_TYPE_RARURORED = 8,
  };
  // Text order: name, type, range, location, excluded target.
  slim_entity_type_within_range_sense(const mString& name, uint32_t type, const float_option_var& range_limit,
                                      const location_option_var& where, uint32_t excluded_target);
  const char* get_class_name() const override;
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;

  uint32_t entity_type;
  location_option_var location;  // takes no part in the test
  uint32_t excluded;
  float_option_var range;
};

// The search of entity_type_within_range: the first live actor of the list,
// other than the excluded one, that passes the flag word seen from the
// reference and lies strictly within r (squared distances). Open for the
// benchmark that measures it.
bool slim_list_has_actor_within(entity_base* reference, const ai_core_list& list, float r, uint32_t flag_word,
                                const entity_base* excluded);

// These three answer the sense base's class name.
class slim_within_no_fly_cone_sense : public slim_sense {
 public:
  slim_within_no_fly_cone_sense(const mString& name, const float_option_var& cone_slope,
                                const float_option_var& cone_offset, uint32_t apex_target, uint32_t point_target);
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;

  float_option_var slope;
  float_option_var offset;
  uint32_t apex;
  uint32_t point;
};

class slim_target_on_surface_sense : public slim_sense {
 public:
  enum eWhichSurfaceTest : uint32_t {
    SURFACE_SAME_AS_REFERENCE = 0,
    SURFACE_ON_GROUND = 1,
    SURFACE_ON_WALL = 2,
    SURFACE_ON_CEILING = 3,
  };
  slim_target_on_surface_sense(const mString& name, const location_option_var& where, uint32_t which_test,
                               const location_option_var& reference_location);
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;

  location_option_var location;
  uint32_t test;
  location_option_var reference;
};

class slim_within_range_of_surface_sense : public slim_sense {
 public:
  slim_within_range_of_surface_sense(const mString& name, const char* extra_text, const float_option_var& reach,
                                     uint32_t up_source_target, uint32_t point_target);
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;

  slim_math_expression extra;
  float_option_var distance;
  uint32_t up_source;
  uint32_t point;
};

}  // namespace slim
