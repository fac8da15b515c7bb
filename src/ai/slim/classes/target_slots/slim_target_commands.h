// The commands that fill one of the owner's target slots with an actor found
// among the team lists: the hero or the nearest enemy, friend, pedestrian,
// good or bad guy; the attack target (slot 2) with its close-range pick and
// redirections; and a member of one given team, nearest or least engaged.
// None keeps state between executions or reports to the machine: a search
// that finds nothing leaves its slot as it was.
//
// The searches and the mirror of slots 1 and 7 are shared with the
// maneuver and position-target commands.
#pragma once

#include <cstdint>
#include <vector>

#include "ai/slim/runtime/slim_machine.h"
#include "ai/slim/slim_option_vars.h"
#include "ai/teams/team_lists.h"
#include "core/base/service_table.h"
#include "core/math/vector3d.h"

class actor;
class ai_core;
class entity_base;

namespace slim {

class slim_generic_controller;

// Relation flags every actor search of these commands starts from:
// AI-targetable, visible and alive.
inline constexpr uint32_t target_search_base_flags = 0x20010010u;

// What the nearest-damageable pick gathers its candidates with is part of
// ai_damage.

// ---- shared searches ----------------------------------------------------

// (searcher, candidate, bound a, bound b, point) -> distance; FLT_MAX
// rejects the candidate.
using candidate_distance_fn = float (*)(actor* searcher, actor* candidate, float a, float b, const vector3d& point);
// The squared 3D distance of the candidate from the point.
float candidate_squared_distance(actor* searcher, actor* candidate, float a, float b, const vector3d& point);
// The distance from the point when it lies in [a, b] and the candidate
// keeps farther from the searcher's slot-12 target than the searcher's
// keep-away distance; else FLT_MAX.
float pedestrian_candidate_distance(actor* searcher, actor* candidate, float a, float b, const vector3d& point);

// Whether the member's actor may be picked: it exists, passes the flag
// filter seen from the relation actor, is alive, and a civilian-team
// member is a targetable civilian.
actor* search_candidate(actor* relation, ai_core* member, uint32_t target_flags, uint32_t dvx_flags);

// Each returns the chosen member's AI core, or null; earlier members win
// ties.
ai_core* find_nearest_team_member(actor* searcher, team_lists::team_query& query, candidate_distance_fn distance,
                                  const vector3d& centre, float a, float b, uint32_t target_flags,
                                  float* best_distance);
ai_core* find_attack_candidate(actor* relation, actor* owner, team_lists::team_query& query, int32_t centre_type,
                               int32_t range_mode, float min, float max, uint32_t target_flags,
                               float* best_distance);
ai_core* find_nearest_in_range(actor* relation, actor* owner, team_lists::team_query& query, int32_t centre_type,
                               int32_t range_mode, float min, float max, uint32_t target_flags, uint32_t dvx_flags);
ai_core* find_engagement_candidate(actor* relation, actor* owner, team_lists::team_query& query,
                                   int32_t centre_type, int32_t range_mode, float min, float max,
                                   uint32_t target_flags, uint32_t dvx_flags);

// After a write to slot 1 or 7: its mirror slot (20 or 21) names the actor
// (cleared without one), the matching offset flag takes `offset` and the
// other mirror is cleared. Other destinations have no mirror.
void update_entity_target_mirror(slim_generic_controller* controller, uint32_t destination, entity_base* source,
                                 bool offset);
// The same with the actor of the source slot when it holds an actor.
void update_target_mirror_from_type(slim_generic_controller* controller, uint32_t destination,
                                    int32_t source_type, bool offset);

// ---- the commands -------------------------------------------------------

class slim_set_target_command : public slim_command {
 public:
  enum eSetAsTarget : uint32_t {
    SET_HERO_AS_TARGET = 0,
    SET_CLOSEST_ENEMY = 1,
    SET_CLOSEST_FRIEND = 2,
    SET_CLOSEST_PED = 3,
    SET_CLOSEST_GOOD_GUY = 4,
    SET_CLOSEST_BAD_GUY = 5,
    SET_CLOSEST_HOME = 6,
  };
  slim_set_target_command(const mString& name, uint32_t phase_mask, uint32_t set_mode, uint32_t destination_type,
                          bool write_location, const float_option_var& min, const float_option_var& max,
                          const location_option_var& from);
  const char* get_class_name() const override;
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  uint32_t mode;
  uint32_t destination;
  uint8_t as_location;
  float_option_var range_min;
  float_option_var range_max;
  location_option_var centre;
};

class slim_set_attack_target_command : public slim_command {
 public:
  enum eAttackTargetType : int32_t {
    ATTACK_TARGET_TYPE_INVALID = -1,
    ATTACK_TARGET_TYPE_ENEMY = 0,
    ATTACK_TARGET_TYPE_PED = 1,
    ATTACK_TARGET_TYPE_PED_OR_ENEMY = 2,
    ATTACK_TARGET_TYPE_GOOD_GUYS = 3,
    ATTACK_TARGET_TYPE_BAD_GUYS = 4,
    ATTACK_TARGET_TYPE_COUNT = 6,
  };
  // Arguments in text order: kind, min, max, centre, range mode.
  slim_set_attack_target_command(const mString& name, uint32_t phase_mask, const float_option_var& attack_kind,
                                 const float_option_var& min, const float_option_var& max,
                                 const float_option_var& centre, const float_option_var& mode);
  const char* get_class_name() const override;
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  float_option_var kind;
  float_option_var range_mode;
  float_option_var max_distance;
  float_option_var min_distance;
  float_option_var centre_type;
};

class slim_set_target_from_team_command : public slim_command {
 public:
  slim_set_target_from_team_command(const mString& name, uint32_t phase_mask, uint32_t destination_type,
                                    uint32_t team_number, const float_option_var& min, const float_option_var& max,
                                    uint32_t flags, uint32_t dvx, uint32_t centre, const float_option_var& mode,
                                    bool nearest);
  const char* get_class_name() const override;
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  uint32_t destination;
  uint32_t team;
  float_option_var range_min;
  float_option_var range_max;
  uint32_t target_flags;
  uint32_t dvx_flags;
  uint32_t centre_type;
  float_option_var range_mode;
  uint8_t nearest_only;
};

}  // namespace slim
