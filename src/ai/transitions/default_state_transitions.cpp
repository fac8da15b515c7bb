#include "ai/transitions/default_state_transitions.h"

#include "ai/behaviours/fear_inode.h"
#include "ai/behaviours/rappel/rappel_rope.h"
#include "ai/civilian/reactions/civilian_reactions.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/framework/combat/cpu_combat_inode.h"
#include "ai/framework/states/enhanced_state.h"
#include "ai/framework/actor_core/info_node.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/crawl/crawl_layer_inode.h"
#include "ai/locomotion/hybrid/hybrid_layer_inode.h"
#include "ai/locomotion/loco_inode.h"
#include "ai/names/module_kinds.h"
#include "ai/data/state_graph.h"
#include "ai/teams/ai_team_relations.h"
#include "ai/civilian/car/ai_car_inode.h"
#include "ai/transitions/transition_bindings.h"
#include "anim/als/als_variable_names.h"
#include "core/locks/recursive_lock.h"
#include "core/math/matrix4x4.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/interface_tables/generic_interface.h"
#include "entity/kinds/water_box.h"
#include "interfaces/base/team_numbers.h"
#include "interfaces/occupant_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"
#include "interfaces/vehicle/vehicle_traffic.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"
#include "resources/classes/mash_name_hash.h"

info_node* bind_module(enhanced_state* state, uint32_t kind) {
  ai_core* core = state != nullptr ? state->get_ai_core() : nullptr;
  return core != nullptr ? core->get_inode(kind) : nullptr;
}

generic_interface* bind_interface(enhanced_state* state, uint32_t type_id) {
  actor* a = state != nullptr ? state->get_actor() : nullptr;
  if (a == nullptr || a->interfaces == nullptr) return nullptr;
  return interface_table_get(a->interfaces, type_id);
}

vector3d actor_transform_position(const actor* a) {
  vector3d at(0.0f, 0.0f, 0.0f);
  // Where its transform puts it now, not where its motion started the frame.
  if (a != nullptr) a->entity_base::get_abs_position(at);
  return at;
}

namespace {

bool line_check_into(const vector3d& from, const vector3d& to, line_info& line) {
  line.clear_collision();
  line.start = from;
  line.end = to;
  const bool hit = line.check_collision(
      local_collision::shared_entfilter(local_collision::shared_entfilter_entity_no_capsules),
      local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test));
  line.remove_from_check_list();
  return hit;
}

}  // namespace

// A line of the caller's own takes the result; without one a line of this
// call's own is made (and only then) to run the query.
bool line_check_hits(const vector3d& from, const vector3d& to, line_info* out) {
  if (out != nullptr) return line_check_into(from, to, *out);
  line_info own;
  return line_check_into(from, to, own);
}

namespace {

constexpr uint32_t kind_cpu_combat = transition_kind::cpu_combat;
constexpr uint32_t kind_car = transition_kind::car;
constexpr uint32_t kind_wander = transition_kind::wander;
constexpr uint32_t kind_puppet = transition_kind::puppet;
constexpr uint32_t kind_civilian = transition_kind::civilian;
constexpr uint32_t kind_fear = transition_kind::fear;
constexpr uint32_t kind_rappel = transition_kind::rappel;
constexpr uint32_t kind_surface_layer = transition_kind::surface_layer;
constexpr uint32_t kind_als = transition_kind::als;

constexpr uint32_t should_fire_rope = mash_name_hash("should_fire_rope");
constexpr uint32_t start_brombo_ride = mash_name_hash("start_brombo_ride");
constexpr uint32_t ignore_same_state_switch = mash_name_hash("ignore_same_state_switch");
constexpr uint32_t switch_state_name = mash_name_hash("switch_state");
constexpr uint32_t ai_puppet_failure = mash_name_hash("AI_PUPPET_FAILURE");

}  // namespace

// The evaluate of a one-binding transition: the binding, then the base.
#define RUVADE_EVALUATE_BINDS(X, LOOKUP)                \
  bool X::evaluate(enhanced_state* state) {             \
    binding = LOOKUP;                                   \
    return default_state_transition::evaluate(state);   \
  }

// ---- kept while the module exists ----
RUVADE_EVALUATE_BINDS(rappel_default_state_trans, bind_module(state, kind_rappel))
bool rappel_default_state_trans::applies_to(enhanced_state*) { return binding != nullptr; }
void rappel_default_state_trans::detach(enhanced_state*) {}
uint32_t rappel_default_state_trans::get_exit_code(enhanced_state*) { return EXIT_WITH_RAPPEL; }
bool rappel_default_state_trans::condition(enhanced_state*, float) {
  if (binding == nullptr || binding->params().get_int(should_fire_rope, 0, nullptr) == 0) return false;
  binding->params().set_int(should_fire_rope, 0);
  return true;
}

RUVADE_EVALUATE_BINDS(puppet_default_state_trans, bind_module(state, kind_puppet))
bool puppet_default_state_trans::applies_to(enhanced_state*) { return binding != nullptr; }
void puppet_default_state_trans::detach(enhanced_state*) {}
uint32_t puppet_default_state_trans::get_exit_code(enhanced_state*) { return EXIT_WITH_PUPPET; }
bool puppet_default_state_trans::condition(enhanced_state* state, float) {
  std_puppet_inode* puppet = binding != nullptr && binding->is_a(std_puppet_inode::mash_class_hash)
                                 ? static_cast<std_puppet_inode*>(binding)
                                 : nullptr;
  if (puppet == nullptr) return false;
  param_list& p = puppet->params();
  // The module's reads and writes as one step, under its access lock. A
  // script may hold that lock across frames while it writes a request: the
  // job does not wait for it, and the request is read once it is let go.
  if (!puppet->try_lock_access()) return false;
  struct leave {
    std_puppet_inode* held;
    ~leave() { held->unlock_access(); }
  } left{puppet};
  const bool ignore_same = p.get_int(ignore_same_state_switch, 0, nullptr) != 0;
  p.set_int(ignore_same_state_switch, 0);
  uint32_t target = 0;
  p.get_hash(&target, switch_state_name, 0, nullptr);
  if (target == 0) return false;
  const state_graph_node* node = state != nullptr ? state->get_node() : nullptr;
  if (ignore_same && node != nullptr && node->name == target) {
    p.set_hash(switch_state_name, 0);
    return false;
  }
  ai_core* core = state != nullptr ? state->get_ai_core() : nullptr;
  state_machine* base = core != nullptr ? core->base_machine : nullptr;
  if (base != nullptr && base->can_reach(target)) return true;  // resolve_exit takes the target
  if (actor* a = binding->get_actor()) a->raise_event(ai_puppet_failure);
  p.set_hash(switch_state_name, 0);
  return false;
}

RUVADE_EVALUATE_BINDS(brombo_ride_state_trans, bind_module(state, kind_puppet))
bool brombo_ride_state_trans::applies_to(enhanced_state*) { return binding != nullptr; }
void brombo_ride_state_trans::detach(enhanced_state*) {}
uint32_t brombo_ride_state_trans::get_exit_code(enhanced_state*) { return EXIT_WITH_RIDE_BROMBO; }
bool brombo_ride_state_trans::condition(enhanced_state*, float) {
  return binding != nullptr && binding->params().get_int(start_brombo_ride, 0, nullptr) != 0;
}

// Fires while the crawl layer asks for its goto to be planned again; the
// planning state clears the request.
RUVADE_EVALUATE_BINDS(crawl_reset_default_state_trans,
                      find_crawl_layer(state != nullptr ? state->get_ai_core() : nullptr))
bool crawl_reset_default_state_trans::applies_to(enhanced_state*) { return binding != nullptr; }
void crawl_reset_default_state_trans::detach(enhanced_state*) {}
uint32_t crawl_reset_default_state_trans::get_exit_code(enhanced_state*) { return EXIT_WITH_RESET_GOTO; }
bool crawl_reset_default_state_trans::condition(enhanced_state*, float) {
  return binding != nullptr && static_cast<crawl_layer_inode*>(binding)->goto_reset_pending != 0;
}

// Fires once the hybrid layer's route moved on to another waypoint or the
// route must be planned again; the calculation state clears both.
RUVADE_EVALUATE_BINDS(hybrid_reset_default_state_trans,
                      find_hybrid_layer(state != nullptr ? state->get_ai_core() : nullptr))
bool hybrid_reset_default_state_trans::applies_to(enhanced_state*) { return binding != nullptr; }
void hybrid_reset_default_state_trans::detach(enhanced_state*) {}
uint32_t hybrid_reset_default_state_trans::get_exit_code(enhanced_state*) { return EXIT_WITH_RESET_GOTO; }
bool hybrid_reset_default_state_trans::condition(enhanced_state*, float) {
  const hybrid_layer_inode* layer = static_cast<const hybrid_layer_inode*>(binding);
  return layer != nullptr && (layer->waypoint_reached != 0 || layer->replan != 0);
}

// ---- combat and car modules ----
// Fires on the combat module's attack request; taking it clears the
// request (elements 20 and 21) and yields 106, so the next transition is
// asked.
RUVADE_EVALUATE_BINDS(cpu_combat_default_state_trans, bind_module(state, kind_cpu_combat))
bool cpu_combat_default_state_trans::applies_to(enhanced_state* state) {
  return binding != nullptr && state_handles(state, EXIT_WITH_ATTACK);
}
void cpu_combat_default_state_trans::detach(enhanced_state*) {}
uint32_t cpu_combat_default_state_trans::get_exit_code(enhanced_state*) {
  if (binding != nullptr && binding->is_a(cpu_combat_inode::mash_class_hash))
    return static_cast<cpu_combat_inode*>(binding)->clear_attack_requests();
  return NO_EXIT;
}
bool cpu_combat_default_state_trans::condition(enhanced_state*, float) {
  return binding != nullptr && binding->is_a(cpu_combat_inode::mash_class_hash) &&
         static_cast<cpu_combat_inode*>(binding)->has_attack_request();
}

// By the car module's request: enter (1) outside the car, drive (2) and exit
// (3) inside it, each only with the chosen car still there. A request the
// state cannot route yet stays pending; any other request is dropped.
RUVADE_EVALUATE_BINDS(car_default_state_trans, bind_module(state, kind_car))
bool car_default_state_trans::applies_to(enhanced_state* state) {
  return binding != nullptr && (state_handles(state, EXIT_WITH_ENTER_CAR) || state_handles(state, EXIT_WITH_EXIT_CAR) ||
                                state_handles(state, EXIT_WITH_DRIVE_CAR));
}
void car_default_state_trans::detach(enhanced_state*) {}
namespace {
ai_car_inode* car_module(info_node* binding) {
  return binding != nullptr && binding->is_a(ai_car_inode::mash_class_hash) ? static_cast<ai_car_inode*>(binding)
                                                                            : nullptr;
}
}  // namespace
uint32_t car_default_state_trans::get_exit_code(enhanced_state* state) {
  ai_car_inode* car = car_module(binding);
  if (car == nullptr) return NO_EXIT;
  const bool car_there = car->get_car_entity() != nullptr;
  uint32_t code = NO_EXIT;
  if (car_there) {
    if (car->car_request == 1 && car->in_car == 0) code = EXIT_WITH_ENTER_CAR;
    if (car->car_request == 2 && car->in_car != 0) code = EXIT_WITH_DRIVE_CAR;
    if (car->car_request == 3 && car->in_car != 0) code = EXIT_WITH_EXIT_CAR;
  }
  if (code == NO_EXIT) {
    car->car_request = 0;
    return NO_EXIT;
  }
  if (!state_handles(state, code)) return NO_EXIT;
  car->car_request = 0;
  return code;
}
bool car_default_state_trans::condition(enhanced_state*, float) {
  const ai_car_inode* car = car_module(binding);
  return car != nullptr && car->car_request != 0;
}

// ---- the player interface ----
// The challenge requests the hero's callbacks leave in his interface. A
// strength request fires here only when it names a test or came from the
// trigger form; one naming only an opponent is taken by the standing and
// crawl states themselves. The strength and agility requests go when a
// state that watched them ends; the slingshot's stays.
namespace {
player_interface* bound_player(generic_interface* binding) { return player_interface_cast(binding); }
}  // namespace

RUVADE_EVALUATE_BINDS(strength_test_default_state_trans, bind_interface(state, interface_type_player))
bool strength_test_default_state_trans::applies_to(enhanced_state*) { return binding != nullptr; }
void strength_test_default_state_trans::detach(enhanced_state*) {
  if (player_interface* pi = bound_player(binding)) pi->clear_strength_test();
}
uint32_t strength_test_default_state_trans::get_exit_code(enhanced_state*) { return EXIT_WITH_STRENGTH_TEST; }
bool strength_test_default_state_trans::condition(enhanced_state*, float) {
  const player_interface* pi = bound_player(binding);
  return pi != nullptr && pi->is_strength_test_active() && (pi->is_strength_test_named() || pi->is_strength_test_flag());
}

RUVADE_EVALUATE_BINDS(slingshot_point_default_state_trans, bind_interface(state, interface_type_player))
bool slingshot_point_default_state_trans::applies_to(enhanced_state*) { return binding != nullptr; }
void slingshot_point_default_state_trans::detach(enhanced_state*) {}
uint32_t slingshot_point_default_state_trans::get_exit_code(enhanced_state*) { return EXIT_WITH_SLINGSHOT_POINT; }
bool slingshot_point_default_state_trans::condition(enhanced_state*, float) {
  const player_interface* pi = bound_player(binding);
  return pi != nullptr && pi->is_slingshot_test_active() && pi->is_slingshot_test_forced();
}

RUVADE_EVALUATE_BINDS(agility_test_default_state_trans, bind_interface(state, interface_type_player))
bool agility_test_default_state_trans::applies_to(enhanced_state*) { return binding != nullptr; }
void agility_test_default_state_trans::detach(enhanced_state*) {
  if (player_interface* pi = bound_player(binding)) pi->clear_agility_test();
}
uint32_t agility_test_default_state_trans::get_exit_code(enhanced_state*) { return EXIT_WITH_AGILITY_TEST; }
bool agility_test_default_state_trans::condition(enhanced_state*, float) {
  const player_interface* pi = bound_player(binding);
  return pi != nullptr && pi->is_agility_test_active();
}

// ---- the damage interface ----
RUVADE_EVALUATE_BINDS(web_tie_default_state_trans, bind_interface(state, interface_type_damage))
bool web_tie_default_state_trans::applies_to(enhanced_state* state) {
  return binding != nullptr && state_handles(state, EXIT_WITH_WEB_TIE);
}
void web_tie_default_state_trans::detach(enhanced_state*) {}
uint32_t web_tie_default_state_trans::get_exit_code(enhanced_state*) { return EXIT_WITH_WEB_TIE; }
bool web_tie_default_state_trans::condition(enhanced_state*, float) { return false; }  // never fires

#undef RUVADE_EVALUATE_BINDS

// ---- fear ----
bool fear_default_state_trans::evaluate(enhanced_state* state) {
  flee_wanted = 0;
  cower_wanted = 0;
  handles_cower = state_handles(state, EXIT_WITH_COWER) ? 1 : 0;
  handles_flee = state_handles(state, EXIT_WITH_FLEE) ? 1 : 0;
  fear = bind_module(state, kind_fear);
  return default_state_transition::evaluate(state);
}
bool fear_default_state_trans::applies_to(enhanced_state* state) {
  return fear != nullptr && (state_handles(state, EXIT_WITH_FLEE) || state_handles(state, EXIT_WITH_COWER));
}
uint32_t fear_default_state_trans::get_exit_code(enhanced_state*) {
  if (flee_wanted) return EXIT_WITH_FLEE;
  if (cower_wanted) return EXIT_WITH_COWER;
  return NO_EXIT;
}
namespace {
bool core_flag(enhanced_state* state, uint32_t flag) {
  const ai_core* core = state != nullptr ? state->get_ai_core() : nullptr;
  return core != nullptr && (core->flags & flag) != 0;
}
}  // namespace
bool fear_default_state_trans::condition(enhanced_state* state, float) {
  cower_wanted = 0;
  flee_wanted = 0;
  std_fear_inode* module = as_fear_module(fear);
  if (module == nullptr) return false;
  // Read and consumed as one step against events and scripts on other jobs.
  recursive_lock_guard hold(&module->lock);
  flee_wanted = module->flee_requested != 0 && !module->cannot_flee(false) && !core_flag(state, ai_core_flags::fleeing)
                    ? 1
                    : 0;
  // Both requests are consumed; a cower request on its own is dropped
  // unread, so only a flee the state cannot take turns into a cower.
  module->flee_requested = 0;
  module->cower_requested = 0;
  // A state that cannot flee cowers instead, when it can.
  if (flee_wanted != 0 && handles_flee == 0) {
    flee_wanted = 0;
    cower_wanted = handles_cower;
  }
  return flee_wanted != 0 || cower_wanted != 0;
}

// ---- civilian ----
bool civilian_default_state_trans::evaluate(enhanced_state* state) {
  pending = NO_EXIT;
  civilian = bind_module(state, kind_civilian);
  wander = bind_module(state, kind_wander);
  fear = bind_module(state, kind_fear);
  handles_dodge_car = state_handles(state, EXIT_WITH_DODGE_CAR) ? 1 : 0;
  handles_wander = state_handles(state, EXIT_WITH_WANDER) ? 1 : 0;
  handles_backup = state_handles(state, EXIT_WITH_BACKUP) ? 1 : 0;
  handles_manual = state_handles(state, EXIT_WITH_MANUAL) ? 1 : 0;
  return default_state_transition::evaluate(state);
}
namespace {
constexpr uint32_t watching_forced = mash_name_hash("watching_forced");
constexpr uint32_t manual_cat = mash_name_hash("manual_cat");
}  // namespace
bool civilian_default_state_trans::condition(enhanced_state* state, float) {
  pending = NO_EXIT;
  if (civilian == nullptr) return false;
  recursive_lock_guard hold(civilian_record_lock(civilian));
  switch (civilian_victim_state(civilian)) {
    // A victim leaves whatever it does, routed or not.
    case 2: pending = EXIT_WITH_MEDICAL_EMERGENCY; break;
    case 3: pending = EXIT_WITH_HOSTAGE_VICTIM; break;
    case 6:
    case 7: pending = EXIT_WITH_BEAT_UP_VICTIM; break;
    case 8: pending = EXIT_WITH_ABDUCTION_VICTIM; break;
    case 10: pending = EXIT_WITH_HARASSMENT_VICTIM; break;
    default: {
      // A held victim (4, 9, 11) is tied to its aggressor's animation; its
      // wander exits still count.
      const uint32_t wander_flags = wander != nullptr ? civilian_wander_flags(wander) : 0;
      uint32_t manual = 0;
      if (wander != nullptr) wander->params().get_hash(&manual, manual_cat, 0, nullptr);
      if (handles_dodge_car != 0 && (wander_flags & civilian_wander_flag::reaction_pending) != 0)
        pending = EXIT_WITH_DODGE_CAR;
      else if (handles_backup != 0 && (wander_flags & civilian_wander_flag::hero_noticed) != 0)
        pending = EXIT_WITH_BACKUP;
      else if (wander != nullptr && wander->params().get_int(watching_forced, 0, nullptr) != 0)
        pending = EXIT_WITH_WATCH;
      else if (handles_wander != 0 && civilian_resume_wander(civilian) &&
               !(fear != nullptr && core_flag(state, ai_core_flags::fleeing)))
        pending = EXIT_WITH_WANDER;
      else if (handles_manual != 0 && manual != 0)
        pending = EXIT_WITH_MANUAL;
      break;
    }
  }
  return pending != NO_EXIT;
}

// ---- without bindings ----
uint32_t surprise_default_state_trans::get_exit_code(enhanced_state*) { return EXIT_WITH_SURPRISE; }

bool swim_default_state_trans::evaluate(enhanced_state* state) {
  pending = NO_EXIT;
  return default_state_transition::evaluate(state);
}
namespace {

constexpr int32_t hero_state_crawl_id = 2;
constexpr int32_t hero_state_jump_id = 5;
constexpr int32_t hero_state_wounded_id = 26;
constexpr float crawl_drops_into_water = 5.0f;

}  // namespace

bool swim_default_state_trans::condition(enhanced_state* state, float) {
  pending = NO_EXIT;
  ai_core* core = state != nullptr ? state->get_ai_core() : nullptr;
  actor* a = state != nullptr ? state->get_actor() : nullptr;
  if (core == nullptr || a == nullptr || core->water_boxes.empty()) return false;
  // A floor within reach below the surface: wading, not swimming. The
  // probe runs from the actor down to that depth.
  const vector3d at = actor_transform_position(a);
  const float surface = core->get_water_height();
  if (line_check_hits(at, vector3d(at.x, surface - swim_depth, at.z), nullptr)) return false;
  player_interface* pi = player_interface_cast(bind_interface(state, interface_type_player));
  // An AI actor has no hero state: it swims as from any other.
  const int32_t id = pi != nullptr ? pi->get_state_id() : 0;
  const bool routed = state_handles(state, EXIT_WITH_SWIM);
  if (id == hero_state_crawl_id) {
    if (pi->get_mode_flag() || !routed) return false;
    pending = EXIT_WITH_SWIM;
    if (als_inode* als = static_cast<als_inode*>(bind_module(state, kind_als))) {
      als->set_float_param(als_var::CRAWL_TRANSITION_TYPE, crawl_drops_into_water, 0);
      als->set_vector_param(als_var::DESIRED_FORWARD_VECTOR, vector3d(0.0f, -1.0f, 0.0f), 0);
    }
    if (line_info* record = pi->get_line_record()) {
      record->start = at;
      record->end = at;
      record->set_hit(at, vector3d(0.0f, 1.0f, 0.0f), 0);
    }
  } else if (id == hero_state_jump_id) {
    vector3d v(0.0f, 0.0f, 0.0f);
    a->get_abs_velocity(v);
    if (routed && v.y < 0.0f) pending = EXIT_WITH_SWIM;
  } else if (routed) {
    pending = EXIT_WITH_SWIM;
    if (id == hero_state_wounded_id) {
      if (standing_interface* si = find_standing_interface(a)) {
        si->set_bit(standing_interface::flag_allow_manage, true);
        standing_update_fixed_step(si, true, 1.0f);
      }
    }
  }
  return pending != NO_EXIT;
}

uint32_t car_combat_default_state_trans::get_exit_code(enhanced_state*) { return EXIT_WITH_CAR_COMBAT; }

bool entity_is_upright(const entity_base* e) {
  if (e == nullptr) return false;
  if (e->world_po == nullptr) return true;  // the identity's up
  return e->world_po->m[1][1] > 0.7f;
}

bool car_combat_default_state_trans::condition(enhanced_state* state, float) {
  constexpr uint32_t status_ridden_on_top = 1;
  actor* a = state != nullptr ? state->get_actor() : nullptr;
  standing_interface* si = find_standing_interface(a);
  if (si == nullptr || !si->is_standing()) return false;
  entity_base* car = si->get_standing_parent();
  if (car == nullptr || !car->is_vehicle()) return false;
  const occupant_interface* seats = occupant_interface_of(car);
  if (seats == nullptr || seats->occupant_count <= 0) return false;
  if (!entity_is_upright(car) || interfaces_game().mode(car) == status_ridden_on_top) return false;
  const uint32_t team = ai_core_get_team(state->get_ai_core());
  if (team == no_team) return false;
  for (uint32_t seat = 0; seat < occupant_interface::seat_count; ++seat) {
    entity_base* occupant = entity_base_from_handle(seats->seats[seat]);
    const ai_core* theirs = occupant != nullptr ? ai_core_of(occupant) : nullptr;
    if (theirs == nullptr || theirs->team == no_team || !ai_team_hates(team, theirs->team)) continue;
    // An actor without a player interface has nowhere to keep the vehicle.
    if (player_interface* pi = player_interface_cast(bind_interface(state, interface_type_player)))
      pi->set_car_combat_vehicle(car->handle);
    return true;
  }
  return false;
}

uint32_t plr_combat_default_state_trans::get_exit_code(enhanced_state*) { return EXIT_WITH_ATTACK; }

namespace {
constexpr float fall_delay = 0.25f;
constexpr float fall_last_step = 0.0001f;
constexpr uint32_t loco_inode_type = mash_name_hash("loco_inode_type");
constexpr uint32_t ignore_gravity = mash_name_hash("ignore_gravity");
constexpr uint32_t time_since_last_transition = mash_name_hash("time_since_last_transition");
constexpr int32_t loco_type_surface = 5;
constexpr int32_t loco_type_stationary_surface = 6;
constexpr uint32_t flags2_held_a = 0x20000;
constexpr uint32_t flags2_held_b = 0x40000;

}  // namespace

// ---- the standing interface ----
bool fall_default_state_trans::evaluate(enhanced_state* state) {
  countdown.remaining = fall_delay;
  standing = static_cast<standing_interface*>(bind_interface(state, interface_type_standing));
  rappel = bind_module(state, kind_rappel);
  ai_core* core = state != nullptr ? state->get_ai_core() : nullptr;
  locomotion = core != nullptr ? core->locomotion_layer : nullptr;
  return default_state_transition::evaluate(state);
}
uint32_t fall_default_state_trans::get_exit_code(enhanced_state*) { return EXIT_WITH_FALL; }

namespace {
// An engaged rope holds the actor up.
bool rappel_rope_holds(info_node* rappel) {
  const ai_rappel_inode* m = as_rappel_module(rappel);
  return m != nullptr && m->has_engaged_rope();
}
// TODO(ai): the three surface flags of the swift surface layer that the fall
// transition reads; which of the layer's flags they are is not known, so none
// counts as set.
bool surface_layer_flag_set(info_node*) { return false; }

bool counts_as_falling(const fall_default_state_trans& t, const actor* a) {
  const uint32_t standing_flags = t.standing != nullptr ? t.standing->flags : 0;
  if ((standing_flags & standing_interface::flag_allow_manage) == 0) return false;
  if ((standing_flags & standing_interface::flag_standing) != 0) return false;
  if (rappel_rope_holds(t.rappel)) return false;
  if (t.locomotion != nullptr) {
    const int32_t type = t.locomotion->params().get_int(loco_inode_type, 0, nullptr);
    if (type == loco_type_stationary_surface) {
      if (t.locomotion->params().get_int(ignore_gravity, 0, nullptr) != 0) return false;
    } else if (t.locomotion->is_a(loco_inode::mash_class_hash) && static_cast<loco_inode*>(t.locomotion)->flies()) {
      return false;
    }
    if (type == loco_type_surface && surface_layer_flag_set(t.locomotion)) return false;
  }
  if (a != nullptr && (a->flags2 & (flags2_held_a | flags2_held_b)) != 0) return false;
  return true;
}
}  // namespace

bool fall_default_state_trans::condition(enhanced_state* state, float dt) {
  if (!counts_as_falling(*this, state != nullptr ? state->get_actor() : nullptr)) {
    countdown.remaining = fall_delay;
    return false;
  }
  // The first falling frame leaves only a sliver, so the second one fires.
  countdown.remaining = countdown.remaining - dt < 0.0f ? 0.0f : countdown.remaining - dt;
  if (countdown.remaining > fall_last_step) countdown.remaining = fall_last_step;
  if (countdown.remaining != 0.0f) return false;
  // A swift surface layer is asked no leave: its answer to a fall is always
  // yes.
  if (info_node* surface = bind_module(state, kind_surface_layer))
    surface->params().set_float(time_since_last_transition, 100.0f);
  return true;
}
