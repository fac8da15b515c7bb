#pragma once
// The scripts' segment test against the world (col_check) and the three
// natives that read its last hit back.

#include <cstdint>
#include <span>

#include "core/math/vector3d.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "script/library/script_core_natives.h"

// The entities a col_check line may hit, chosen by the first of the mode's
// bits that is set, in this order: 0x4000 dynamic collision on geometry that
// is not a capsule; 0x4 flag bit 19; 0x2 dynamic collision; 0x20 second flag
// bit 20 clear and no AI; 0x40 capsule geometry; 0x8000 visible and second
// flag bit 12 clear; 0x10000 flag bit 17 clear and alive; none: every entity.
class col_check_dynamic_collision_filter final : public local_collision::entfilter_base {
 public:
  explicit col_check_dynamic_collision_filter(uint32_t mode_word) : mode(mode_word) {}
  bool accept(entity_base* entity, entity_base* clone, const local_collision_query* query) const override;
  uint32_t mode;
};

// What the last col_check hit: the zero position, the up normal and no
// entity after a miss.
struct script_collision_hit {
  vector3d position;
  vector3d normal;
  uint32_t entity;
};
const script_collision_hit& script_last_collision_hit();
// The segment-sphere crossing keeps its point as the last hit's position,
// leaving the normal and the entity as they were.
void script_set_last_collision_hit_position(const vector3d& position);

std::span<const script_core_native> collision_check_natives();
