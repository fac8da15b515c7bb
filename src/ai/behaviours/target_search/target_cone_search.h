#pragma once
// The two cone searches: the best attackable entity, or the best prop,
// around a point and in front of a facing, over the world's dynamic
// entities. The behaviour commands and the hero's attacks ask them for a
// target to turn to.

#include <cstdint>
#include <vector>

#include "core/math/vector3d.h"
#include "interfaces/manip/manip_search.h"
#include "physics/collision/static_world/region_lists.h"

class entity_base;

// A search's parameters, passed by value.
struct target_cone_search_params {
  float range;
  // Handed to the candidate rating after the minimum and the range: the
  // height band, the cone cosine and the elevation cosine.
  float bounds[4];
  const std::vector<uint32_t>* excluded;  // may be null
  target_hit_info* out;                   // filled with the chosen hit when given
  uint32_t word;                          // handed to the rating
  uint8_t ai_targets;                     // non-zero: AI enemies; zero: non-AI entities
  uint32_t flags;                         // 0: the search's default
};

// Rates every entity met once (by the query stamp), that has a damage or a
// physical interface and is not excluded; keeps the strictly best value
// (starting from 0, so only positive values are kept).
struct best_dmg_phys_target_search_visitor : subdivision_visitor {
  best_dmg_phys_target_search_visitor(uint32_t stamp_slot, uint32_t word, const vector3d& origin,
                                      const vector3d& facing, const vector3d& up, float minimum, float range,
                                      const float (&bounds)[4], const std::vector<uint32_t>* excluded,
                                      uint32_t flags, entity_base* attacker);
  uint32_t visit(void* item) override;

  uint32_t stamp_slot;
  uint32_t word;
  vector3d origin, facing, up;
  float minimum, range;
  float bounds[4];
  const std::vector<uint32_t>* excluded;
  uint32_t flags;
  entity_base* attacker;
  float best_value = 0.0f;
  target_hit_info best{0, target_hit_value_unset, target_hit_score_unset, 0};
};

// The best prop, always with the prop flags PROP_PHYS | LOS (and NON_AI
// when the parameters look for non-AI entities). Null when none.
entity_base* find_best_prop_target(const vector3d& origin, const vector3d& facing, const vector3d& up, float minimum,
                                   const target_cone_search_params& params);
// The best entity: default flags AI_ENEMY (or NON_AI) | ALIVE | LOS, with
// SPECIAL_TARGET for a mission-tracked attacker. Unless explicit flags come
// without an attacker, the best prop is searched as well and wins over a
// lower (or no) entity value.
entity_base* find_best_target(entity_base* attacker, const vector3d& origin, const vector3d& facing,
                              const vector3d& up, float minimum, const target_cone_search_params& params);
