// What stands in front of the hero on the ground: a prop he may throw, and
// an obstacle he may hop over.
#include "hero/interface/hero_prop_hop_checks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/actor_core/info_node.h"
#include "ai/locomotion/als_inode.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/animation_logic_system.h"
#include "core/strings/named_hash.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_math.h"
#include "hero/cameras/game_axis.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/carry_actions.h"
#include "hero/player_interface/controls/game_control.h"
#include "interfaces/manip/manip_obj_interface.h"
#include "interfaces/manip/manip_search.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"
#include "physics/collision/queries/local_collision_query.h"

namespace {

constexpr uint32_t not_throwable_flags2 = 0x4000;

}  // namespace

bool hero_may_throw(entity_base* e) {
  if (e == nullptr || (e->flags2 & not_throwable_flags2) != 0) return false;
  if (e->is_vehicle()) return hero_world().vehicle_throwable(e);
  const auto* manip = static_cast<const manip_obj_interface*>(entity_get_interface(e, interface_type_manip_obj));
  return manip != nullptr && (manip->manip_flags & manip_obj_interface::flag_throwable) != 0 &&
         hero_world().manip_rank(e) >= hero_prop_min_manip_rank;
}

namespace {

// The text of an actor's mesh name: a mesh record begins with its name,
// laid out as a named hash (its text may be absent).
const char* mesh_name_of(const actor* a) {
  const void* mesh = a->get_mesh();
  return mesh != nullptr ? static_cast<const named_hash*>(mesh)->text : nullptr;
}

als::state_machine* layer_0(const actor* a) {
  const als::animation_logic_system* system = a->get_als();
  return system != nullptr ? system->get_layer_state_machine(0) : nullptr;
}

struct hop_state_names {
  uint32_t sync = compute_string_hash("Obstacle_Hop_Sync");
  uint32_t react = compute_string_hash("Obstacle_Hop_React");
  uint32_t ai_react = compute_string_hash("AI_Obstacle_Hop_React");
};
const hop_state_names& hop_states() {
  static const hop_state_names names;
  return names;
}

// The obstacle's base layer when the line's obstacle (null line: the kept
// one) can take its part in a synchronised hop: it resolves, stands level
// with the hero and has a logic system with a base layer that is not still
// reacting to the last hop (one that is gets hurried along). Null otherwise.
als::state_machine* ready_sync_obstacle(quellan_dvx_player_interface& pi, const line_info* line) {
  entity_base* owner = pi.owner;
  const line_info probe = line != nullptr ? *line : *pi.get_obstacle_hop_line();
  entity_base* obstacle = entity_base_from_handle(probe.hit_entity);
  if (obstacle == nullptr || owner == nullptr || obstacle->world_po == nullptr || owner->world_po == nullptr)
    return nullptr;
  const float c = std::clamp(vector3d_dot(po_axis(*obstacle->world_po, 1), po_axis(*owner->world_po, 1)), -1.0f, 1.0f);
  if (std::acos(c) > hero_obstacle_hop_max_tilt) return nullptr;
  if (!obstacle->is_actor()) return nullptr;
  als::state_machine* machine = layer_0(static_cast<const actor*>(obstacle));
  if (machine == nullptr) return nullptr;
  const hop_state_names& names = hop_states();
  string_hash current;
  machine->get_state_name(&current);
  if ((current.value == names.react || current.value == names.ai_react) &&
      machine->get_time_remaining(false, true) > 0.0001f) {
    // The obstacle is still reacting to the last hop: hurry it along.
    machine->set_anim_speed(hero_obstacle_hop_hurry_speed);
    return nullptr;
  }
  return machine;
}

}  // namespace

// Nothing in the game keeps what these answer: their defaults are its answer.
const service_default_declared hero_props_manip_rank_declared{
    hero_world, "manip_rank", "which field of the manipulable object holds its manip rank, and what sets it, is not known"};

const service_default_declared props_vehicle_throwable_declared{hero_world, "vehicle_throwable",
                                                                "the vehicle's manipulation flag word"};

bool quellan_dvx_player_interface::find_prop_throw_target() {
  if (!is_in_black_mode() || player_interface_is_carrying(*this)) return false;
  prop_to_throw = 0;
  if (owner == nullptr || owner->world_po == nullptr) return false;
  const matrix4x4& m = *owner->world_po;
  const vector3d at = po_axis(m, 3);
  const vector3d facing = po_axis(m, 2);

  target_hit_info best{};
  if (manip_find_best(owner, at, facing, 0.0f, 4.0f, -3.0f, 3.0f, 0.5f, -1.1f, nullptr, &best) != 0)
    prop_to_throw = best.handle;

  if (entity_base_from_handle(prop_to_throw) == nullptr) {
    const player_axis_control* stick = axis_controls[0];
    const vector3d direction = stick != nullptr && stick->magnitude > 0.1f ? stick->ground_direction : facing;
    line_info line(at, vector3d_add(at, vector3d_scale(direction, 4.0f)));
    const bool hit =
        line.check_collision(local_collision::shared_entfilter(local_collision::shared_entfilter_entity_no_capsules),
                             local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test));
    line.remove_from_check_list();
    entity_base* candidate = nullptr;
    if (hit) {
      candidate = entity_base_from_handle(line.hit_entity);
    } else {
      const local_collision::exclude_entfilter_t<
          local_collision::entfilter_AND<local_collision::entfilter_ENTITY, local_collision::entfilter_NO_CAPSULES>>
          not_the_hero(owner);
      vector3d point, normal;
      sphere_collision_check(vector3d_add(at, vector3d_scale(facing, 1.5f)), 1.5f, &not_the_hero,
                             local_collision::static_filter_reject_all(), point, normal, &candidate);
    }
    if (hero_may_throw(candidate)) prop_to_throw = candidate->handle;
  }
  entity_base* target = entity_base_from_handle(prop_to_throw);
  return target != nullptr && target != owner->parent;
}

void quellan_dvx_player_interface::set_obstacle_hop_line(const line_info* line) {
  line_info* kept = get_obstacle_hop_line();
  if (line == nullptr) {
    kept->clear_collision();
    obstacle_hop_time = 0.0f;
    return;
  }
  if (line->hit_entity != kept->hit_entity) obstacle_hop_time = 0.0f;
  if (line != kept) *kept = *line;
}

bool quellan_dvx_player_interface::is_hop_obstacle(const line_info* line) {
  const line_info probe = line != nullptr ? *line : *get_obstacle_hop_line();
  entity_base* e = entity_base_from_handle(probe.hit_entity);
  if (e == nullptr) return false;
  if (e->is_vehicle()) return true;
  if (!e->is_actor()) return false;
  const char* name = mesh_name_of(static_cast<const actor*>(e));
  return name != nullptr && std::strstr(name, "vehicle") != nullptr;
}

bool quellan_dvx_player_interface::update_obstacle_hop(float dt) {
  line_info* kept = get_obstacle_hop_line();
  if (entity_base* e = entity_base_from_handle(kept->hit_entity)) kept->hit_entity = resolve_hit_target(e->handle);
  if (!is_hop_obstacle(nullptr) && !try_sync_obstacle_hop(nullptr)) return false;
  obstacle_hop_time += dt;
  if (obstacle_hop_time >= hero_obstacle_hop_push_time) return true;
  const game_control* parkour = get_logical_control(static_cast<int32_t>(player_command_parkour));
  return parkour != nullptr && parkour->is_down(false);
}

bool quellan_dvx_player_interface::start_sync_obstacle_avoid(bool) {
  // The pair itself is started by the avoid state once it runs: here the
  // obstacle only has to be one that can take its part.
  return ready_sync_obstacle(*this, nullptr) != nullptr;
}

bool quellan_dvx_player_interface::try_sync_obstacle_hop(const line_info* line) {
  als::state_machine* machine = ready_sync_obstacle(*this, line);
  if (machine == nullptr) return false;
  const hop_state_names& names = hop_states();
  string_hash current;
  machine->get_state_name(&current);
  ai_core* core = ai_core_of(owner);
  info_node* module = core != nullptr ? core->get_inode(10) : nullptr;
  if (module == nullptr || !module->is_a(als_inode::mash_class_hash)) return false;
  string_hash hero_state;
  static_cast<als_inode*>(module)->get_state_name(&hero_state, 0);
  return hero_state.value == names.sync && current.value == names.react;
}

entity_handle quellan_dvx_player_interface::resolve_hit_target(entity_handle h) const {
  entity_base* e = entity_base_from_handle(h);
  if (e == nullptr) return h;
  // A hit on a member of a conglomerate applies to the conglomerate.
  if (e->parent != nullptr && e->parent->is_conglomerate()) return e->parent->handle;
  return h;
}
