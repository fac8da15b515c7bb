/*
 * Decides whether the hero may go over into a swim or into car combat. Both rules start from the
 * state, look up the core, actor, standing or player interface they need, and refuse as soon as
 * one is absent or a condition fails. What they write to the hero's interfaces comes after those
 * refusals, so a failed check leaves them untouched. The swim rule measures depth from
 * hero_water_height, and the car rule tests the vehicle's tilt with hero_entity_upright.
 */
#include "hero/states/hero_transition_rules.h"

#include "ai/core/ai_core.h"
#include "ai/core/default_state_transitions.h"
#include "ai/core/enhanced_state.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "core/math/matrix4x4.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/kinds/water_box.h"
#include "entity/model/entity_base.h"
#include "hero/names/hero_names.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/states/hero_combat_services.h"
#include "hero/states/hero_state_support.h"
#include "interfaces/occupant/occupant_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing/standing_interface.h"
#include "interfaces/vehicle/vehicle_traffic.h"
#include "physics/collision/line_info.h"

using namespace hero_state;

namespace {

// Checked for the hero and for the occupant alike: with this team on either side nobody counts as
// an enemy.
constexpr int32_t no_team = 20;
constexpr uint32_t ride_on_top_mode = 1;
constexpr float upright_limit = 0.7f;
constexpr float crawl_drops_into_water = 5.0f;

}  // namespace

// With a unit up axis m[1][1] is the cosine of the tilt: 45 degrees gives about 0.707 and passes,
// 46 degrees gives about 0.695 and fails.
bool hero_entity_upright(const entity_base* e) {
  if (e == nullptr) return false;
  if (e->world_po == nullptr) return true;  // the identity's up
  return e->world_po->m[1][1] > upright_limit;
}

// Handles that no longer resolve or are not water boxes are skipped, and the first good one in
// list order wins. The fallback is an ordinary height, so a caller can't tell from the result
// whether water was found.
float hero_water_height(const ai_core* core, const actor* a) {
  const vector3d at = position(a);
  if (core == nullptr) return at.y;
  for (uint32_t handle : core->water_boxes) {
    entity_base* box = entity_base_from_handle(handle);
    if (box == nullptr || !box->is_water_box()) continue;
    return static_cast<const water_box*>(box)->get_water_height(at);
  }
  return at.y;
}

bool hero_swim_rule(enhanced_state* state, uint32_t* exit) {
  uint32_t code = NO_EXIT;
  // Written before the first check, so the early returns below also leave the caller a defined
  // code.
  if (exit != nullptr) *exit = NO_EXIT;
  if (state == nullptr) return false;
  ai_core* core = state->get_ai_core();
  actor* a = state->get_actor();
  if (core == nullptr || a == nullptr || core->water_boxes.empty()) return false;
  // A floor within reach below the surface: wading, not swimming.
  const vector3d at = position(a);
  const float surface = hero_water_height(core, a);
  // With the surface at 10.0 the probe runs from 10.0 down to 8.52 at the hero's x and z.
  if (probe(vector3d(at.x, surface, at.z), vector3d(at.x, surface - hero_swim_depth, at.z), nullptr)) return false;
  quellan_dvx_player_interface* pi = player_for(*state);
  if (pi == nullptr) return false;
  // The cases below all need this, so without a swim route the code stays NO_EXIT and no interface
  // is changed.
  const bool routed = state->handles_exit_code(EXIT_WITH_SWIM, false);
  switch (pi->get_state_id()) {
    case hero_state_crawl:
      if (routed && !pi->get_mode_flag()) {
        code = EXIT_WITH_SWIM;
        if (als_inode* als = als_for(*state)) {
          set_float(als, als_param_id::CRAWL_TRANSITION_TYPE, crawl_drops_into_water);
          set_vector(als, als_param_id::DESIRED_FORWARD_VECTOR, vector3d(0.0f, -1.0f, 0.0f));
        }
        // The record is the interface's own and is edited in place. The ray shrinks to the hero's
        // position, and entity 0 detaches it from whatever he was crawling on.
        if (line_info* surface_record = pi->get_line_record()) {
          surface_record->start = at;
          surface_record->end = at;
          surface_record->hit_position = at;
          surface_record->hit_normal = vector3d(0.0f, 1.0f, 0.0f);
          surface_record->hit_entity = 0;
        }
      }
      break;
    case hero_state_jump: {
      vector3d v(0.0f, 0.0f, 0.0f);
      a->get_abs_velocity(v);
      // The comparison is strict: at the top of the jump, with a vertical speed of exactly 0, the
      // swim doesn't fire yet.
      if (routed && v.y < 0.0f) code = EXIT_WITH_SWIM;
      break;
    }
    case hero_state_wounded:
      if (routed) {
        code = EXIT_WITH_SWIM;
        if (standing_interface* si = standing_for(*state)) {
          // The bit goes on before the fixed step, so that the step already runs with it set.
          si->set_bit(standing_interface::flag_allow_manage, true);
          standing_update_fixed_step(si, true, 1.0f);
        }
      }
      break;
    default:
      if (routed) code = EXIT_WITH_SWIM;
      break;
  }
  if (exit != nullptr) *exit = code;
  return code != NO_EXIT;
}

bool hero_car_combat_rule(enhanced_state* state) {
  if (state == nullptr) return false;
  standing_interface* si = standing_for(*state);
  if (si == nullptr || !si->is_standing()) return false;
  entity_base* car = si->get_standing_parent();
  if (car == nullptr || !car->is_vehicle()) return false;
  const occupant_interface* seats = occupant_interface_of(car);
  if (seats == nullptr || seats->occupant_count <= 0) return false;
  if (!hero_entity_upright(car) || vehicle_traffic().mode(car) == ride_on_top_mode) return false;
  const int32_t team = static_cast<int32_t>(ai_core_get_team(state->get_ai_core()));
  if (team == no_team) return false;
  bool enemy_aboard = false;
  // Stops at the first hated occupant. Empty seats and occupants that are not actors are passed
  // over, and the question is asked one way: whether the hero's team hates theirs.
  for (uint32_t seat = 0; seat < occupant_interface::seat_count && !enemy_aboard; ++seat) {
    entity_base* occupant = entity_base_from_handle(seats->seats[seat]);
    if (occupant == nullptr || !occupant->is_actor()) continue;
    const int32_t theirs = static_cast<int32_t>(ai_core_get_team(ai_core_of(occupant)));
    enemy_aboard = theirs != no_team && actor_ai().team_hates(static_cast<uint32_t>(team), static_cast<uint32_t>(theirs));
  }
  if (!enemy_aboard) return false;
  quellan_dvx_player_interface* pi = player_for(*state);
  if (pi == nullptr) return false;
  hero_combat().set_ridden_vehicle(*pi, car->handle);
  // A car the interface could not keep would drop him on the first frame of
  // car combat: he stays where he is.
  return hero_combat().ridden_vehicle(*pi) == car->handle;
}

// The rules are passed by position, the swim rule first.
void install_hero_transition_rules() { hero_transitions.install({hero_swim_rule, hero_car_combat_rule}); }
