/*
 * Turns a physics contact of a fast mover into a stored reaction. The probe passes its gates
 * (avoidance enabled, some ability, a contact), names what was touched, gets the flag word for it
 * and lets either the vehicle weights or the table of nine rows pick a reaction. Both picks are
 * weighted draws whose weights come from the layer's parameters and are scaled on a wall. The
 * contact is remembered before the choice is stored, so an obstacle for which the table gives no
 * reaction still counts as met. What the next call needs to know lives in the layer's parameter
 * list.
 */
#include "ai/locomotion/obstacle_reaction_probe.h"

#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/loco_inode.h"
#include "ai/paths/path_support.h"
#include "ai/pathfinding/pathfinder_obstacle_manager.h"
#include "ai/data/default_values.h"
#include "anim/als/machine/als_state_machine.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "interfaces/physical/physical_interface.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr uint32_t wall_bit = 0x200;
constexpr uint32_t wall_adds_bit = 0x2;
// Belongs to the memory word in last_obstacle_avoid_flags, not to an obstacle's flag word, where
// 0x10 is the medium sidestep.
constexpr uint32_t same_obstacle_bit = 0x10;
// Only a surface that faces the actor's front counts as a wall obstacle.
constexpr float wall_facing_least = 0.7f;

struct reaction_row {
  uint32_t bit;
  uint32_t type;
  uint32_t ability;     // the layer's ability level parameter
  int32_t least_level;  // the level the row needs
  uint32_t priority;
  float priority_default;
};

// The values index ability_names, wall_multipliers and wall_multiplier_defaults, so the order here
// and in those three arrays must stay the same.
enum ability_kind { ability_hop, ability_sidestep, ability_break };

const uint32_t ability_names[3] = {mash_name_hash("obstacle_hop_type"), mash_name_hash("obstacle_sidestep_type"),
                                   mash_name_hash("obstacle_break_type")};
const uint32_t wall_multipliers[3] = {mash_name_hash("crawl_obstacle_hop_multiplier"),
                                      mash_name_hash("crawl_obstacle_sidestep_multiplier"),
                                      mash_name_hash("crawl_obstacle_break_multiplier")};
// Used where the layer sets no multiplier: on a wall a low hop weighs 0.5 * 0.0 = 0, a thin
// sidestep 0.9 * 0.5 = 0.45 and an easy break 0.6 * 1.0 = 0.6.
constexpr float wall_multiplier_defaults[3] = {0.0f, 0.5f, 1.0f};

constexpr uint32_t row_count = 9;
// The order matters: the first row is the fallback when no priority is above 0, and in the
// fallback an earlier row wins a tie. Each bit appears once, because the lookup stops at the first
// match.
const reaction_row rows[row_count] = {
    {0x1, obstacle_reaction::hop, ability_hop, 1, mash_name_hash("obstacle_height_low_priority"), 0.5f},
    {0x2, obstacle_reaction::hop, ability_hop, 2, mash_name_hash("obstacle_height_medium_priority"), 0.4f},
    {0x4, obstacle_reaction::hop, ability_hop, 3, mash_name_hash("obstacle_height_high_priority"), 0.01f},
    {0x8, obstacle_reaction::sidestep, ability_sidestep, 1, mash_name_hash("obstacle_width_thin_priority"), 0.9f},
    {0x10, obstacle_reaction::sidestep, ability_sidestep, 2, mash_name_hash("obstacle_width_medium_priority"),
     0.7f},
    {0x20, obstacle_reaction::sidestep, ability_sidestep, 3, mash_name_hash("obstacle_width_wide_priority"),
     0.000001f},
    {0x40, obstacle_reaction::break_through, ability_break, 1, mash_name_hash("obstacle_break_easy_priority"),
     0.6f},
    {0x80, obstacle_reaction::break_through, ability_break, 1, mash_name_hash("obstacle_break_medium_priority"),
     0.5f},
    {0x100, obstacle_reaction::break_through, ability_break, 3, mash_name_hash("obstacle_break_hard_priority"),
     0.5f},
};

float float_param(const loco_inode& layer, const char* name, float fallback) {
  return layer.params().get_float(mash_name_hash(name), fallback, nullptr);
}
int32_t int_param(const loco_inode& layer, const char* name, int32_t fallback) {
  return layer.params().get_int(mash_name_hash(name), fallback, nullptr);
}
bool capturing(const loco_inode& layer) { return (layer.get_flags() & loco_flags::capturing) != 0; }

actor* actor_of(const loco_inode& layer) {
  ai_core* core = layer.get_owner();
  return core != nullptr ? core->get_actor() : nullptr;
}

// A vehicle's reaction: sidestep or break it, by the two weights.
uint32_t vehicle_reaction(loco_inode& layer, const entity_base* vehicle, bool on_wall, uint32_t* name) {
  const actor* a = actor_of(layer);
  bool hoppable = false;
  // A capturing mover skips this test, so it weighs even a sedan by the non-sedan parameters. The
  // is_actor check must come before the cast to actor.
  if (!capturing(layer)) {
    const bool sedan = vehicle->is_actor() &&
                       record_name_hash(static_cast<const actor*>(vehicle)) == compute_string_hash("v_sedan");
    hoppable = sedan || ai_can_obstacle_hop(vehicle, a != nullptr ? ai_core_als_of(a->get_ai_core()) : nullptr);
  }
  float weights[2];
  if (hoppable) {
    *name = compute_string_hash("generic_vehicle_hoppable");
    weights[0] = float_param(layer, "vehicle_sedan_sidestep_priority", 0.0f);
    weights[1] = float_param(layer, "vehicle_sedan_break_priority", 0.0f);
  } else {
    *name = compute_string_hash("generic_vehicle_not_hoppable");
    weights[0] = float_param(layer, "vehicle_non_sedan_sidestep_priority", 0.5f);
    weights[1] = float_param(layer, "vehicle_non_sedan_break_priority", 0.0f);
  }
  if (on_wall) {
    weights[0] *= float_param(layer, "crawl_obstacle_sidestep_multiplier", wall_multiplier_defaults[1]);
    weights[1] *= float_param(layer, "crawl_obstacle_break_multiplier", wall_multiplier_defaults[2]);
  }
  if (capturing(layer)) weights[1] = 0.0f;
  if (weights[0] <= 0.0f && weights[1] <= 0.0f) return obstacle_reaction::none;
  switch (weighted_random_index(weights, 2)) {
    case 0:
      return obstacle_reaction::sidestep;
    case 1:
      return obstacle_reaction::break_vehicle;
    default:
      return weights[0] > weights[1] ? obstacle_reaction::sidestep : obstacle_reaction::break_vehicle;
  }
}

}  // namespace

int32_t obstacle_flag_table_get_flags(uint32_t kind_name, bool* found) {
  if (g_pathfinder_obstacle_manager != nullptr) return g_pathfinder_obstacle_manager->find_type(kind_name, found);
  const default_values* list = find_default_values(compute_string_hash(pathfinder_default_obstacle_list_name));
  bool missing = true;
  const int32_t flags = list != nullptr ? list->get_int(kind_name, &missing) : 0;
  if (found != nullptr) *found = !missing;
  return missing ? 0 : flags;
}

// The obstacle is only tested for null; the answer comes from the machine on the animation
// module's layer 0, so a missing module or machine means no.
bool ai_can_obstacle_hop(const entity_base* obstacle, const als_inode* als) {
  const als::state_machine* own = als != nullptr ? als->get_layer_machine(0) : nullptr;
  return obstacle != nullptr && own != nullptr && own->find_state(mash_name_hash("Obstacle_Hop")) != nullptr;
}

// The word and the level must both agree: for the word 0x49 and bit 0x8, a sidestep level of 0 is
// below the row's 1 and gives none. A bit without a row, such as 0x200, also gives none.
uint32_t swift_obstacle_type_allowed(const loco_inode& layer, uint32_t flags, uint32_t bit) {
  if ((flags & bit) == 0) return obstacle_reaction::none;
  for (const reaction_row& r : rows) {
    if (r.bit != bit) continue;
    const int32_t level = layer.params().get_int(ability_names[r.ability], 0, nullptr);
    return level >= r.least_level ? r.type : obstacle_reaction::none;
  }
  return obstacle_reaction::none;
}

uint32_t swift_obstacle_choose_reaction(const loco_inode& layer, uint32_t flags, uint32_t* bit, bool on_wall) {
  float priorities[row_count];
  uint32_t types[row_count];
  for (uint32_t k = 0; k < row_count; ++k) {
    const reaction_row& r = rows[k];
    types[k] = swift_obstacle_type_allowed(layer, flags, r.bit);
    float p = 0.0f;
    if (types[k] != obstacle_reaction::none) {
      p = layer.params().get_float(r.priority, r.priority_default, nullptr);
      if (on_wall)
        p *= layer.params().get_float(wall_multipliers[r.ability], wall_multiplier_defaults[r.ability], nullptr);
      if (r.ability == ability_break && capturing(layer)) p = 0.0f;
    }
    priorities[k] = p;
  }
  const int32_t picked = weighted_random_index(priorities, row_count);
  uint32_t chosen = 0;
  // A drawn row whose reaction is not allowed is refused, and the highest priority decides
  // instead. If all are 0 that is row 0, whose own type may be none.
  if (picked >= 0 && types[picked] != obstacle_reaction::none) {
    chosen = static_cast<uint32_t>(picked);
  } else {
    // The highest priority, the first of equal ones.
    for (uint32_t k = 1; k < row_count; ++k)
      if (priorities[k] > priorities[chosen]) chosen = k;
  }
  // Written even when the result is none: the word 0x8 with all priorities 0 gives bit 0x1 and no
  // reaction, so callers must go by the returned type.
  if (bit != nullptr) *bit = rows[chosen].bit;
  return types[chosen];
}

bool swift_obstacle_probe(loco_inode& layer, bool on_wall, bool always_check) {
  if (int_param(layer, "disable_obstacle_avoidance", 0) != 0) return false;
  bool able = false;
  for (uint32_t name : ability_names) able = able || layer.params().get_int(name, 0, nullptr) != 0;
  // always_check lets a mover without abilities go on, because the probe can still answer yes for
  // a listed obstacle.
  if (!always_check && !able) return false;

  actor* a = actor_of(layer);
  physical_interface* ph = a != nullptr ? find_physical_interface(a) : nullptr;
  if (ph == nullptr || !ph->has_surface_contact()) return false;
  entity_base* obstacle = ph->get_linked_entity();

  uint32_t name = 0;
  if (obstacle == nullptr) {
    if (!on_wall || float_param(layer, "crawl_obstacle_hop_delay_timer", 0.0f) > 0.0f) return false;
    // The contact normal against the actor's backward direction.
    const float* forward = a->world_po->m[2];
    const vector3d& n = ph->held_contact_normal;
    // Facing (0, 0, 1), a normal of (0, 0.6, -0.8) gives 0.8 and passes; exactly 0.7 is turned
    // away.
    if (-(n.x * forward[0] + n.y * forward[1] + n.z * forward[2]) <= wall_facing_least) return false;
    name = compute_string_hash("generic_non_entity_crawl");
  } else {
    string_hash type;
    obstacle->get_type_hash(type);
    name = type.value;
  }

  uint32_t type = obstacle_reaction::none;
  uint32_t flags = 0;
  bool listed = false;
  if (obstacle != nullptr && obstacle->is_vehicle()) {
    // Replaces the vehicle's own type name by one of two shared names, so two different vehicles
    // in a row can count as the same obstacle. A result of none leaves before the memory is
    // written.
    type = vehicle_reaction(layer, obstacle, on_wall, &name);
    if (type == obstacle_reaction::none) return false;
    flags = static_cast<uint32_t>(obstacle_flag_table_get_flags(compute_string_hash("vehicle"), &listed));
  } else {
    flags = static_cast<uint32_t>(obstacle_flag_table_get_flags(name, &listed));
    // Must come before the choice so that the medium hop can compete; the widened word is also
    // what gets stored, 0x200 becoming 0x202.
    if (on_wall && (flags & wall_bit) != 0) flags |= wall_adds_bit;
    uint32_t bit = 0;
    type = swift_obstacle_choose_reaction(layer, flags, &bit, on_wall);
  }

  // The memory of the obstacle avoid state: the same obstacle twice in a row.
  param_list& params = layer.params();
  const uint32_t last_flags_name = mash_name_hash("last_obstacle_avoid_flags");
  const uint32_t last_name_name = mash_name_hash("last_obstacle_name");
  uint32_t last_name = 0;
  params.get_hash(&last_name, last_name_name, 0, nullptr);
  int32_t memory = params.get_int(last_flags_name, 0, nullptr);
  // A stored name of 0 means nothing was met before, so a first contact never counts as a repeat.
  // The memory's other bits are kept.
  if (last_name != 0 && last_name == name)
    memory |= static_cast<int32_t>(same_obstacle_bit);
  else
    memory &= ~static_cast<int32_t>(same_obstacle_bit);
  params.set_int(last_flags_name, memory);
  params.set_hash(last_name_name, name);

  // Only a hop at a wall surface without an entity starts the delay, which then blocks such
  // contacts while the timer is above 0; hops over entities do not.
  if (on_wall && obstacle == nullptr && type == obstacle_reaction::hop) {
    params.set_float(mash_name_hash("crawl_obstacle_hop_delay_timer"),
                     float_param(layer, "crawl_obstacle_hop_delay_duration", 0.5f));
  } else if (type == obstacle_reaction::none) {
    return always_check && listed;
  }
  params.set_int(mash_name_hash("current_obstacle_avoid_type"), static_cast<int32_t>(type));
  params.set_int(mash_name_hash("current_obstacle_avoid_flags"), static_cast<int32_t>(flags));
  return true;
}
