// The attack-enabled state's side of the attack volumes: placing them each
// frame, the one radius query of the frame with its filters, and the hit
// test of one candidate.

#include <algorithm>

#include "ai/combat/hits/attack_volume.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/bases/attack_enabled_state.h"
#include "ai/framework/combat/combo_move_data.h"
#include "ai/locomotion/als_inode.h"
#include "ai/services/ai_script_services.h"
#include "ai/teams/ai_team_relations.h"
#include "anim/als/machine/als_state_machine.h"
#include "core/debug/debug.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "interfaces/base/team_numbers.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_queries.h"
#include "interfaces/damage/damage_services.h"

namespace {

// Alive, shown, still a target, measured to the collision geometry.
constexpr uint32_t attack_query_flags = 0x113;

// The layer's integer parameters are looked up by the hash of their name, so the strings below
// must match the authored names exactly.
uint32_t layer_param(const char* name) { return string_hash(name).value; }

// The frame points into the state's own arrays and copies nothing: it must not outlive the state,
// and a test reads whatever positions were placed last.
attack_volume_frame frame_of(const attack_enabled_state& s, const als::state_machine* machine) {
  return attack_volume_frame{machine, attack_volume_count(machine), s.volume_positions, s.volume_prev_positions,
                             s.volume_prev_valid};
}

}  // namespace

// Overwrites the current positions in place. To sweep from one frame to the next, store the old
// ones first; stored afterwards, both ends would be equal and the sweep would shrink to a point.
void attack_enabled_state::update_attack_volumes(als_inode& layer) {
  attack_volume_place_all(layer.get_layer_machine(0), get_actor(), volume_positions);
}

void attack_enabled_state::store_previous_volume_positions(als_inode& layer) {
  const uint32_t n = attack_volume_count(layer.get_layer_machine(0));
  for (uint32_t i = 0; i < n; ++i) {
    volume_prev_positions[i] = volume_positions[i];
    // From here on the volume is tested as a segment. With the flag at 0, as in the first frame of
    // a window, only its point is tested.
    volume_prev_valid[i] = 1;
  }
}

// One sphere query finds the candidates, then the move's and the layer's rules thin them out. The
// result holds handles, not pointers, and is empty on every early return.
uint32_t attack_enabled_state::gather_attack_targets(const combo_move_data* move, als_inode& layer,
                                                     std::vector<uint32_t>& out) {
  out.clear();
  actor* self = get_actor();
  const als::state_machine* machine = layer.get_layer_machine(0);
  if (self == nullptr || attack_volume_count(machine) == 0) return 0;
  vector3d centre;
  const float radius = attack_volume_sweep_sphere(frame_of(*this, machine), &centre);
  // The radius is 0 without volumes, and the centre is then unset. Written this way the test also
  // turns away a NaN.
  if (!(radius > 0.0f)) return 0;

  // Asked before the damage lock is taken, because the gather reads the AI's lists under that
  // lock; taking the two in the opposite order could deadlock.
  if (!damage_lock_order_allows_entry()) {
    debug_printf("attack_enabled_state: attack target gather under the AI actor-list lock refused\n");
    return 0;
  }
  // With all three parameters 0, the dead may be hit, vehicles are spared and the hero is not.
  const bool disallow_dead = layer.get_int_param(layer_param("damage_disallow_dead_targets"), 0, 0, nullptr) != 0;
  const bool vehicles = layer.get_int_param(layer_param("damage_allow_vehicle_damage"), 0, 0, nullptr) != 0;
  const bool ignore_hero = layer.get_int_param(layer_param("damage_ignore_hero"), 0, 0, nullptr) != 0;
  const uint32_t own_team = ai_core_get_team(get_ai_core());
  entity_handle source = 0;
  if (const damage_interface* d = damage_interface_of(self)) source = d->last_damage.source;

  // Held to the end of the function, since both the query and the shared list below depend on it.
  damage_lock_scope hold;
  // A dead victim that still counts as a target passes unless the layer
  // refuses the dead.
  const uint32_t flags = disallow_dead ? attack_query_flags & ~damage_query_still_target : attack_query_flags;
  static std::vector<entity_base*> found;  // used under the damage lock only
  if (gather_radius_victims(centre, radius, flags, found) == 0) return 0;
  for (entity_base* e : found) {
    if (e == nullptr || e == self) continue;
    const ai_core* core = ai_core_of(e);
    const uint32_t team = core != nullptr ? ai_core_get_team(core) : no_team;
    // Teams filter only when there is a move and both sides have a team. A neutral victim is then
    // dropped even with both flags set, while an entity without an AI core passes.
    if (core != nullptr && move != nullptr && own_team != no_team && team != no_team) {
      const bool hated = move->flag(combo_move_flags::hit_hated_teams) && ai_team_hates(own_team, team);
      const bool liked = move->flag(combo_move_flags::hit_liked_teams) && ai_team_likes(own_team, team);
      if (!hated && !liked) continue;
    }
    if (source != 0 && move != nullptr && !move->flag(combo_move_flags::may_hit_damage_source) &&
        e->handle == source)
      continue;
    if (!vehicles && e->is_vehicle()) continue;
    // Anyone in a seat is skipped, even where the layer allows vehicle damage.
    if (ai_get_car_seat(e) != -1) continue;
    if (ignore_hero && e->is_hero()) continue;
    out.push_back(e->handle);
  }
  return static_cast<uint32_t>(out.size());
}

bool attack_enabled_state::may_hit_target(entity_base* target, als_inode& layer, vector3d* hit_point) {
  // A target already in the hit list is refused before any geometry is tested.
  if (target == nullptr || is_in_hit_list(target->handle)) return false;
  if (attack_volume_count(layer.get_layer_machine(0)) == 0) return false;
  return volume_hit_test(target, layer, hit_point);
}

bool attack_enabled_state::volume_hit_test(entity_base* target, als_inode& layer, vector3d* hit_point) {
  return attack_volume_hit_test(get_actor(), target, frame_of(*this, layer.get_layer_machine(0)), hit_point);
}

// The order of the points matters: the line stops 0.1 short of the target point, not of the volume
// point.
bool attack_enabled_state::is_attack_line_blocked(entity_base* target, const vector3d& target_point,
                                                  const vector3d& volume_point) {
  return attack_line_blocked(get_actor(), target, target_point, volume_point);
}
