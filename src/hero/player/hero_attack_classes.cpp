// The hero's attack classes: their permissions, target gathering and
// scoring, their hand-overs in the frame's selection, the roster table and
// the classes' registration by name.

#include "hero/player/hero_attack_classes.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/combat_state.h"
#include "ai/locomotion/als_inode.h"
#include "ai/behaviours/target_search/target_search.h"
#include "ai/civilian/car/ai_car_inode.h"
#include "core/debug/debug.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/handles/entity_handle.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "entity/model/measures/entity_position.h"
#include "entity/model/keld_base.h"
#include "hero/interface/targeting/hero_target_records.h"
#include "hero/player/hero_upgrades.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/attacks/attack_roster.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/progression/meter_manager.h"
#include "interfaces/damage/damage_frame.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_queries.h"
#include "interfaces/damage/damage_services.h"
#include "interfaces/manip/manip_obj_interface.h"
#include "interfaces/manip/manip_search.h"
#include "interfaces/occupant_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/script_data_interface.h"
#include "interfaces/standing_interface.h"
#include "interfaces/vehicle/vehicle_traffic.h"
#include "resources/classes/mash_class_registry.h"

// Nothing in the game keeps what these answer: their defaults are its answer.
const service_default_declared hero_attack_world_ride_mode_declared{
    hero_world, "ride_mode", "the occupant interface keeps no mode word"};

// The occupant record and the car module are the interfaces' and the AI's
// own, both below or beside the hero.
const service_default_declared attack_vehicle_rider_declared{hero_world, "vehicle_rider",
                                                             "the occupant interface's own rider"};
const service_default_declared attack_car_module_declared{hero_world, "car_module_vehicle",
                                                          "the AI's own car module"};

namespace {

// A score has to exceed this before the web yank's search counts a hit, so a zero or negative
// score never counts as a find.
constexpr float hit_threshold = 0.0001f;
// No cosine falls below -1, so a limit of -1.1 lets every direction through, even one dead behind
// that rounding has pushed slightly past -1.
constexpr float no_cone = -1.1f;
constexpr uint32_t score_last_argument = 20;

// A press this frame (or one let go inside the press delay) on a control
// that is switched on.
constexpr uint16_t press_bits = game_control::flag_pressed | game_control::flag_let_go_early;
constexpr uint16_t disabled_bits = game_control::flag_disabled | game_control::flag_disabled_2;

// A missing control, as an attack without a command has, shows no press, and a disabled control
// shows none even when its press bits are set.
bool shows_press(const game_control* c) {
  return c != nullptr && (c->flags & disabled_bits) == 0 && (c->flags & press_bits) != 0;
}

// The classes only live in the hero's roster; anything else answers as a
// hero without the hero's records.
quellan_dvx_player_interface* hero_of(player_interface* pi) {
  // The kind is tested before the cast because static_cast checks nothing by itself. Callers have
  // to test the result for null before they read any of the hero's records.
  return pi != nullptr && pi->get_player_kind() == 1 ? static_cast<quellan_dvx_player_interface*>(pi) : nullptr;
}

entity_base* hero_entity(const player_interface* pi) { return pi != nullptr ? pi->owner : nullptr; }

// A hero without a standing interface counts as off the ground, so the air attack's test passes
// for him and the ground tests fail.
bool on_ground(const entity_base* hero) {
  const standing_interface* s = hero != nullptr ? find_standing_interface(hero) : nullptr;
  return s != nullptr && (s->flags & standing_interface::flag_standing) != 0;
}

int32_t state_of(const player_interface* pi) { return pi->get_state_id(); }

// The name is hashed, turned into an upgrade id and asked of the store on each call. Nothing is
// cached here, so a new purchase counts from the next question on.
bool purchased(const char* name) {
  const hero_world_services& store = hero_world();
  return store.is_upgrade_purchased(store.get_upgrade_id(compute_string_hash(name)));
}

// The first of the special meters: what the special moves spend.
float special_meter() { return g_meter_manager != nullptr ? g_meter_manager->get_meter_value(0) : 0.0f; }
// The comparison is >=, so a meter of exactly 300 is enough. Without a meter manager the meter
// reads 0 and the special moves are refused.
constexpr float special_move_cost = 300.0f;

// ---- the ridden vehicle ----

// The vehicle the hero keeps as the one he rides, when it still resolves.
entity_base* ridden_vehicle(const player_interface* pi) {
  entity_handle h = 0;
  pi->get_stored_handle(h);
  return entity_base_from_handle(h);
}

// The ridden vehicle while its rider is the hero; null otherwise.
entity_base* vehicle_ridden_by_hero(const player_interface* pi) {
  entity_base* v = ridden_vehicle(pi);
  entity_base* hero = hero_entity(pi);
  // The null test on the hero matters: a vehicle whose rider does not resolve gives null below,
  // and null against a null hero would pass as a match.
  if (v == nullptr || hero == nullptr) return nullptr;
  return entity_base_from_handle(hero_world().vehicle_rider(v)) == hero ? v : nullptr;
}

// A vehicle without an occupant interface answers false, so after a true answer a caller may read
// seats[0] through the interface without another null test.
bool first_seat_taken(const entity_base* vehicle) {
  const occupant_interface* seats = occupant_interface_of(vehicle);
  return seats != nullptr && entity_base_from_handle(seats->seats[0]) != nullptr;
}

// Riding as above, sitting on top of a vehicle that has a driver.
bool sits_on_vehicle_as_rider(const player_interface* pi) {
  entity_base* v = vehicle_ridden_by_hero(pi);
  return v != nullptr && hero_world().ride_mode(v) == 1 && first_seat_taken(v);
}

// An actor whose car module drives that vehicle.
bool drives(entity_base* candidate, const entity_base* vehicle) {
  // The vehicle passed in must not be null: a car module whose handle resolves to nothing gives
  // null as well, and the comparison below would then call the candidate its driver. Both callers
  // test the vehicle first.
  if (candidate == nullptr || !candidate->is_actor()) return false;
  ai_core* core = ai_core_of(candidate);
  return core != nullptr && entity_base_from_handle(hero_world().car_module_vehicle(core)) == vehicle;
}

// While riding the close attacks only hit the vehicle's drivers, found
// wider and without the masks' usual kinds.
constexpr uint32_t car_mask_cleared = 0x40000 | 0x80 | 0x40;
constexpr uint32_t car_mask_set = 0x20000;
// Clears before it sets, leaving the other bits alone. The light melee mask 0x51580c1 loses
// 0x40000, 0x80 and 0x40 and gains 0x20000, which gives 0x5138001.
uint32_t car_combat_mask(uint32_t mask) { return (mask & ~car_mask_cleared) | car_mask_set; }

// ---- the web yank's search ----

struct yank_ranges {
  // The radius of the search when there is no usable locked target; it bounds height as well as
  // distance.
  float search;
  // The distance the current target has to be under to be pulled without a search.
  float locked;
};

// The first upgrade bought gives the ranges; the black suit pulls its
// locked target from a little farther than it searches.
yank_ranges web_yank_ranges(bool black) {
  // The suit picks the table and the first purchased row wins. A black suit with levels 1 and 2
  // bought gets 40 and 44; with nothing bought it gets 15 and 18, and the red suit 15 and 15.
  struct row {
    const char* upgrade;
    yank_ranges ranges;
  };
  // The rows run from the highest level down because the loop returns at its first match. With
  // level 1 in front, a hero who owns all three would stay at a range of 30.
  static const row red[] = {
      {"WEB_UPGRADE_RANGE_3", {50, 50}}, {"WEB_UPGRADE_RANGE_2", {40, 40}}, {"WEB_UPGRADE_RANGE_1", {30, 30}}};
  static const row dark[] = {{"ICHOR_PULL_3", {50, 54}}, {"ICHOR_PULL_2", {40, 44}}, {"ICHOR_PULL_1", {30, 37}}};
  for (const row& r : black ? dark : red)
    if (purchased(r.upgrade)) return r.ranges;
  return black ? yank_ranges{15, 18} : yank_ranges{15, 15};
}

// The black suit cannot pull an enemy that has no host.
bool passes_hostless_test(const entity_base* e) {
  // The two hashes are static, so they are built on the first call and reused for each entity the
  // search looks at.
  static const string_hash combat_id("Combat_ID");
  static const string_hash hostless("dvx_symbiotehostless");
  script_data_interface* data = entity_script_data(e);
  const char* text = nullptr;
  // Only an entity whose Combat_ID matches the hostless name is refused. One with no script data,
  // no such entry or a null text passes.
  if (data == nullptr || !data->get_string(combat_id, text, 0) || text == nullptr) return true;
  return string_hash(text).value != hostless.value;
}

// The damage flags word's top bit, cleared on the two targets a take-over
// weighs.
constexpr uint32_t take_over_cleared_flag = 0x80000000u;

// The front entry speaks for the whole attack, so the order in which find_targets fills the list
// matters. A missing list, an empty one and a handle that no longer resolves all give null.
entity_base* first_target_of(const plr_combat_attack* a) {
  const plr_combat_attack::target_list* t = a->get_targets();
  return t != nullptr && !t->empty() ? entity_base_from_handle(t->front().handle) : nullptr;
}

// The unit vector from the hero to e, or the fallback when they nearly meet.
vector3d direction_to(const vector3d& from, const entity_base* e, const vector3d& fallback, float* distance) {
  // The distance is written on both paths, the direction falls back at 0.0001 or less to avoid
  // dividing by nearly zero. The web yank passes its facing as the fallback, so a target on top of
  // the hero counts as ahead of him.
  const vector3d d = vector3d_sub(entity_abs_position(e), from);
  *distance = d.length();
  return *distance > 1e-4f ? vector3d_scale(d, 1.0f / *distance) : fallback;
}

// Measured as a difference in y either way, and weighed only while the hero is off the ground.
constexpr float take_over_height = 2.0f;
constexpr float take_over_min_distance = 5.0f;
constexpr int32_t take_over_any_distance_kind = 13;
// These kinds are compared with the best_kind that evaluate receives and equal the slots of the
// same classes in the roster table: 11 the grapple, 12 the prop throw and 9 the web yank. Moving a
// row to another slot means changing its number here too.
constexpr int32_t grapple_kind = 11;
constexpr int32_t throw_manip_kind = 12;
constexpr int32_t web_yank_kind = 9;

// The base evaluation against a best of its own (from -1): accepted when the
// base takes it, the attack has targets and its press is at least as new as
// the best so far, which then takes it.
bool accept_with_fresh_score(plr_combat_attack* a, int32_t kind, player_interface* pi, als_inode* anim, float dt,
                             float* best, int32_t best_kind, plr_combat_attack* best_attack) {
  // Starting from -1 lets the base judge the attack without the current best in its way; the
  // comparison with that best follows below.
  float own = -1.0f;
  // The qualified name calls the base directly. A virtual call would land in the override that
  // called this helper and recurse without end.
  if (!a->plr_combat_attack::evaluate(kind, pi, anim, dt, &own, best_kind, best_attack)) return false;
  // Only a strictly older press loses, so a tie goes to this attack: with a best of 8.0, a press
  // of 8.0 is accepted and one of 7.9 is not. On a refusal the caller's best stays as it was.
  if (!a->has_targets() || own < *best) return false;
  *best = own;
  return true;
}

}  // namespace

// ---- permissions ----

bool quellan_dvx_melee_or_car_combat_attack::is_allowed(player_interface* pi) {
  // This looks at the kept vehicle whether or not the hero is still its rider: any mode other than
  // 0 bars the whole family, the special moves included.
  entity_base* kept = ridden_vehicle(pi);
  if (kept != nullptr && kept->is_vehicle() && interfaces_game().mode(kept) != 0) return false;
  return plr_combat_attack::is_allowed(pi);
}

// Riding stands in for standing: the family's own test comes first, then either a vehicle ridden
// by the hero or ground under him will do.
bool quellan_dvx_melee_or_car_combat_ground_attack::is_allowed(player_interface* pi) {
  if (!quellan_dvx_melee_or_car_combat_attack::is_allowed(pi)) return false;
  return vehicle_ridden_by_hero(pi) != nullptr || on_ground(hero_entity(pi));
}

bool quellan_dvx_special_attack::is_allowed(player_interface* pi) {
  if (state_of(pi) == hero_state_swing) return false;
  // The negated >= also refuses a meter that is not a number, which a plain < would let through.
  if (!(special_meter() >= special_move_cost)) return false;
  return quellan_dvx_melee_or_car_combat_attack::is_allowed(pi);
}

// The suit worn at the moment of the question decides which upgrade is needed, so changing suits
// can open or close the move. State, meter and vehicle are left to the shared special test.
bool quellan_dvx_special_x_attack::is_allowed(player_interface* pi) {
  if (!purchased(pi->is_in_black_mode() ? "GROUND_POUND_1" : "RISING_WEB_1")) return false;
  return quellan_dvx_special_attack::is_allowed(pi);
}

// Works as the X move does, with its own pair of upgrades.
bool quellan_dvx_special_y_attack::is_allowed(player_interface* pi) {
  if (!purchased(pi->is_in_black_mode() ? "BEATDOWN_1" : "MULTI_FURY_1")) return false;
  return quellan_dvx_special_attack::is_allowed(pi);
}

// Again one upgrade for each suit, followed by the shared test of state, meter and vehicle.
bool quellan_dvx_special_b_attack::is_allowed(player_interface* pi) {
  if (!purchased(pi->is_in_black_mode() ? "ICHOR_GRASP_1" : "WEB_BLIZZARD_1")) return false;
  return quellan_dvx_special_attack::is_allowed(pi);
}

// The exact opposite of the ground test, so a hero whose standing flag is set is refused whatever
// state he is in.
bool quellan_dvx_air_attack::is_allowed(player_interface* pi) {
  return plr_combat_attack::is_allowed(pi) && !on_ground(hero_entity(pi));
}

// The base test is not consulted here. The combat state is enough by itself; in any other state an
// attack has to be current and one of the two standing flags set.
bool quellan_dvx_air_jump_attack::is_allowed(player_interface* pi) {
  if (state_of(pi) == hero_state_combat) return true;
  if (pi->get_current_attack_index() == roster_no_attack) return false;
  const entity_base* hero = hero_entity(pi);
  const standing_interface* s = hero != nullptr ? find_standing_interface(hero) : nullptr;
  return s != nullptr &&
         (s->flags & (standing_interface::flag_standing | standing_interface::flag_adv_standing)) != 0;
}

bool quellan_dvx_swing_attack::is_allowed(player_interface* pi) {
  if (!plr_combat_attack::is_allowed(pi)) return false;
  // The speed is tested only when the hero has a physical interface. It is the full length of the
  // velocity, so (1, 2, 2), exactly 3, still passes.
  if (physical_interface* body = find_physical_interface(hero_entity(pi))) {
    vector3d v{0, 0, 0};
    body->get_velocity(v);
    if (!(v.length() >= 3.0f)) return false;
  }
  if (state_of(pi) == hero_state_swing) return true;
  quellan_dvx_player_interface* q = hero_of(pi);
  // Outside the swing state the attack is open only from combat, and only while the hero's swing
  // hold is set.
  return state_of(pi) == hero_state_combat && q != nullptr && q->swing_hold() != 0;
}

// ---- the melee family while riding ----

bool quellan_dvx_melee_or_car_combat_attack::find_targets(player_interface* pi, const vector3d* direction,
                                                          bool collect, bool check_allowed) {
  // As the rider of a vehicle in ride mode 1 with its first seat taken, the hero gets no targets
  // from this family; the attack is reset and the base search does not run.
  if (sits_on_vehicle_as_rider(pi)) {
    reset();
    return false;
  }
  return plr_combat_attack::find_targets(pi, direction, collect, check_allowed);
}

float quellan_dvx_melee_or_car_combat_attack::score_target(target_hit_info* hit, player_interface* pi,
                                                           uint32_t mask_override) {
  entity_base* vehicle = vehicle_ridden_by_hero(pi);
  // Off a vehicle the ordinary scoring applies. Everything below is for the ridden vehicle's
  // drivers alone.
  if (vehicle == nullptr) return plr_combat_attack::score_target(hit, pi, mask_override);
  entity_base* e = entity_base_from_handle(hit->handle);
  // A negative score is how a candidate is refused, here anyone whose car module does not drive
  // the ridden vehicle.
  if (!drives(e, vehicle)) return -1.0f;
  entity_base* hero = hero_entity(pi);
  // An override of 0 means none was given, so the attack's own mask is used; either one goes
  // through the riding change.
  const uint32_t mask = car_combat_mask(mask_override != 0 ? mask_override : target_mask);
  // The distance band of 0 to 20 and the height band of -20 to 20 replace the attack's own, which
  // the roster sets to 5 at most. The facing, the cone and the elevation limit stay the attack's.
  return target_search_results::collect(hit, hero, entity_abs_position(hero), facing, up, 0.0f, 20.0f, -20.0f, 20.0f,
                                        cone_cosine, elevation_limit, hero_attack_rating_mask(mask), nullptr, nullptr,
                                        0, score_last_argument);
}

bool quellan_dvx_melee_or_car_combat_attack::keeps_target(const target_hit_info* hit, player_interface* pi) {
  entity_base* vehicle = vehicle_ridden_by_hero(pi);
  if (vehicle == nullptr) return plr_combat_attack::keeps_target(hit, pi);
  if (!drives(entity_base_from_handle(hit->handle), vehicle)) return true;
  // The mask has to be changed in the same way as in score_target; tested against the plain mask,
  // a driver would be judged by other rules than those he was gathered under.
  return is_valid_target(hero_entity(pi), hit, car_combat_mask(target_mask), 0, score_last_argument);
}

// ---- the lock-on attacks ----

bool quellan_dvx_momentum_attack::has_target(player_interface* pi, bool check_allowed) {
  // Asks only whether a lock-on handle is set. Whether it still resolves to an entity is tested
  // when find_targets collects.
  if (check_allowed && !is_allowed(pi)) return false;
  quellan_dvx_player_interface* q = hero_of(pi);
  return q != nullptr && q->get_lock_target() != 0;
}

bool quellan_dvx_momentum_attack::is_allowed(player_interface* pi) {
  quellan_dvx_player_interface* q = hero_of(pi);
  // The null test comes first because the off-ground question is asked of the hero's own
  // interface.
  if (q == nullptr || !plr_combat_attack::is_allowed(pi) || !q->get_off_ground()) return false;
  switch (state_of(pi)) {
    case hero_state_combat:
    case hero_state_falling:
    case hero_state_jump:
    case hero_state_swing:
    case hero_state_trick:
    // Standing is on the list as well, so for that state it is the off-ground test above that
    // decides.
    case hero_state_standing:
      break;
    default:
      return false;
  }
  // The false is needed: with true, has_target would call is_allowed again and the two would
  // recurse without end.
  return has_target(pi, false);
}

bool quellan_dvx_momentum_attack::find_targets(player_interface* pi, const vector3d* direction, bool collect,
                                               bool check_allowed) {
  static_cast<void>(direction);
  // Without collecting, the list is left untouched and the answer is only whether a target exists.
  if (!collect) return has_target(pi, check_allowed);
  // Clearing before the tests means that a refusal leaves an empty list and not the targets of an
  // earlier search.
  if (targets != nullptr) targets->clear();
  if (check_allowed && !is_allowed(pi)) return false;
  quellan_dvx_player_interface* q = hero_of(pi);
  const entity_handle lock = q != nullptr ? q->get_lock_target() : 0;
  if (entity_base_from_handle(lock) == nullptr || targets == nullptr) return false;
  // The locked target is taken as it is, with a fixed value of 1 and no scoring, so neither the
  // direction nor the distance band plays a part here.
  target_hit_info hit = target_hit_info_for(lock);
  hit.value = 1.0f;
  targets->push_back(hit);
  return true;
}

float quellan_dvx_momentum_attack::score_target(target_hit_info* hit, player_interface* pi, uint32_t mask_override) {
  // An override of 0 selects the attack's own mask, so the base is handed an explicit mask unless
  // that one is 0 too.
  return plr_combat_attack::score_target(hit, pi, mask_override != 0 ? mask_override : target_mask);
}

bool quellan_dvx_civ_save_attack::has_target(player_interface* pi, bool check_allowed) {
  if (check_allowed && !is_allowed(pi)) return false;
  quellan_dvx_player_interface* q = hero_of(pi);
  return q != nullptr && q->get_lock_target() != 0;
}

bool quellan_dvx_civ_save_attack::is_allowed(player_interface* pi) {
  quellan_dvx_player_interface* q = hero_of(pi);
  if (q == nullptr || !plr_combat_attack::is_allowed(pi)) return false;
  // Both the swing state and a swing hold in any other state bar the rescue.
  if (state_of(pi) == hero_state_swing || q->swing_hold() != 0) return false;
  // As with the momentum attack, the permission must not be asked again from inside has_target, or
  // the calls would never end.
  return has_target(pi, false);
}

bool quellan_dvx_civ_save_attack::find_targets(player_interface* pi, const vector3d* direction, bool collect,
                                               bool check_allowed) {
  if (!collect) return has_target(pi, check_allowed);
  if (targets != nullptr) targets->clear();
  // This permission test guards only the shortcut to the locked civilian. When it fails, the base
  // search below still runs and receives check_allowed itself.
  if (!(check_allowed && !is_allowed(pi))) {
    quellan_dvx_player_interface* q = hero_of(pi);
    const entity_handle lock = q != nullptr ? q->get_lock_target() : 0;
    entity_base* civilian = lock != 0 ? entity_base_from_handle(lock) : nullptr;
    ai_core* core = civilian != nullptr ? ai_core_of(civilian) : nullptr;
    // The shortcut needs the lock-on target to be the current target too, and an actor that is no
    // vehicle. The core is tested before puppet_facing is asked about it. If one condition fails,
    // the ordinary search takes over.
    if (civilian != nullptr && civilian->is_actor() && !civilian->is_vehicle() && lock == q->get_current_target() &&
        core != nullptr && hero_world().puppet_facing(core) && targets != nullptr) {
      target_hit_info hit = target_hit_info_for(lock);
      hit.value = 1.0f;
      targets->push_back(hit);
      return true;
    }
  }
  return plr_combat_attack::find_targets(pi, direction, collect, check_allowed);
}

float quellan_dvx_civ_save_attack::score_target(target_hit_info* hit, player_interface* pi, uint32_t mask_override) {
  return plr_combat_attack::score_target(hit, pi, mask_override != 0 ? mask_override : target_mask);
}

// ---- the grapple ----

bool quellan_dvx_grapple_attack::evaluate(int32_t kind, player_interface* pi, als_inode* anim, float dt, float* best,
                                          int32_t best_kind, plr_combat_attack* best_attack) {
  // Against a web yank that leads so far, the grapple is evaluated from a best of its own and wins
  // a tie; against any other kind the base rules apply unchanged.
  if (best_kind == web_yank_kind)
    return accept_with_fresh_score(this, kind, pi, anim, dt, best, best_kind, best_attack);
  return plr_combat_attack::evaluate(kind, pi, anim, dt, best, best_kind, best_attack);
}

float quellan_dvx_grapple_attack::score_target(target_hit_info* hit, player_interface* pi, uint32_t mask_override) {
  entity_base* e = entity_base_from_handle(hit->handle);
  // Only an actor with an AI core that is ready for the grab can score. The order matters, since
  // each test relies on the one before it.
  if (e == nullptr || !e->is_actor() || ai_core_of(e) == nullptr || !combat_target_in_grapple_grab(e)) return -1.0f;
  const int32_t state = state_of(pi);
  // This is a range over the state numbers, so it depends on their order: a state placed between
  // swing and wall sprint would get the close grab as well.
  if (state < hero_state_swing || state > hero_state_wall_sprint)
    return plr_combat_attack::score_target(hit, pi, mask_override);
  // Out of a swing, a fall, a jump or off a wall the grab is taken close by
  // from any direction.
  entity_base* hero = hero_entity(pi);
  // Compared with the attack's own limits, the distance is capped at 3 where the roster gives 4,
  // and both cones are opened; the nearest distance and the height band stay.
  return target_search_results::collect(hit, hero, entity_abs_position(hero), facing, up, min_distance, 3.0f,
                                        min_height, max_height, no_cone, no_cone,
                                        hero_attack_rating_mask(mask_override != 0 ? mask_override : target_mask),
                                        nullptr, nullptr, 0, score_last_argument);
}

// ---- the web yank ----

bool quellan_dvx_web_yank_attack::evaluate(int32_t kind, player_interface* pi, als_inode* anim, float dt,
                                           float* best, int32_t best_kind, plr_combat_attack* best_attack) {
  // In the combat state the press is left to the base evaluation. In any other state the control
  // has to show one on this very frame.
  if (state_of(pi) != hero_state_combat && !shows_press(control)) return false;
  if (plr_combat_attack::evaluate(kind, pi, anim, dt, best, best_kind, best_attack)) return true;

  // Not the newest press: it may still take over a grapple or prop throw
  // pressed with it when the two aim differently.
  if (best_kind != grapple_kind && best_kind != throw_manip_kind) return false;
  // Here best holds the leading attack's press time, and the yank may be up to a hundredth older.
  // Against a best of 10.00, a press at 9.995 passes and one at 9.98 does not. Both attacks need
  // targets, since they are compared below.
  if (best_attack == nullptr || !(press_time > *best - 0.01f) || !has_targets() || !best_attack->has_targets())
    return false;
  entity_base* t1 = first_target_of(best_attack);
  entity_base* t2 = first_target_of(this);
  // This runs before the null test, so whichever of the two targets resolves has its bit cleared,
  // even when no take-over follows.
  for (entity_base* t : {t1, t2})
    if (damage_interface* d = t != nullptr ? damage_interface_of(t) : nullptr) d->flags &= ~take_over_cleared_flag;
  if (t1 == nullptr || t2 == nullptr) return false;

  entity_base* hero = hero_entity(pi);
  const vector3d at = entity_abs_position(hero);
  bool take_over = false;
  // Height alone decides only in the air. With the hero at y 10, a target of the leading attack at
  // 12.5 hands over at once, while one at 11.5 goes on to the tests below.
  if (!on_ground(hero) && std::fabs(entity_abs_position(t1).y - at.y) > take_over_height) {
    take_over = true;  // the grapple's target is out of reach above or below
  } else if (t1 == t2 && interface_table_has_manip_obj(t1)) {
    take_over = true;  // a prop both would take: pull it
  } else {
    // What remains is a question of aim: the yank takes over when the leading attack's target lies
    // behind the hero and its own lies ahead. Facing (0, 0, 1), a target at z -3 gives a dot
    // product of -1 and one at z 8 gives 1.
    vector3d d;
    get_facing(&d, pi, nullptr);
    float d1 = 0.0f, d2 = 0.0f;
    const vector3d u1 = direction_to(at, t1, d, &d1);
    if (!(vector3d_dot(d, u1) < 0.0f)) return false;
    const vector3d u2 = direction_to(at, t2, d, &d2);
    if (!(vector3d_dot(d, u2) > 0.0f)) return false;
    // A target ahead but nearer than 5 is left to the leading attack, unless this evaluation was
    // asked for as kind 13.
    if (d2 < take_over_min_distance && kind != take_over_any_distance_kind) return false;
    take_over = true;
  }
  if (!take_over) return false;
  *best = press_time;
  return true;
}

bool quellan_dvx_web_yank_attack::find_targets(player_interface* pi, const vector3d* direction, bool collect,
                                               bool check_allowed) {
  if (collect && targets != nullptr) targets->clear();
  const bool black = pi->is_in_black_mode();
  // The ranges are looked up on each search, so an upgrade or a change of suit takes effect at
  // once.
  const yank_ranges ranges = web_yank_ranges(black);
  if (check_allowed && !is_allowed(pi)) return false;
  // The axes go into the attack's own fields and not into locals, because score_target takes no
  // directions as arguments.
  get_facing(&facing, pi, direction);
  get_up(&up, pi, direction);

  entity_base* hero = hero_entity(pi);
  const vector3d at = entity_abs_position(hero);
  // Hits are gathered here first and reach the attack's list only after the damage lock has been
  // released and they are sorted.
  target_list hits;
  bool found = false;

  // The lock-on target is pulled from any direction within the locked range.
  const entity_handle current = pi->get_current_target();
  entity_base* locked = entity_base_from_handle(current);
  // A locked target needs no score and no cone, only a distance strictly under the range: in the
  // red suit without upgrades 14.9 will do and 15 will not. If it fails, the search below runs as
  // if nothing were locked.
  if (locked != nullptr && (!black || passes_hostless_test(locked)) &&
      vector3d_sub(entity_abs_position(locked), at).length() < ranges.locked) {
    if (!collect) return true;
    target_hit_info hit = target_hit_info_for(current);
    hit.value = 1.0f;
    hits.push_back(hit);
    found = true;
  } else {
    // Scoring reads its limits from these fields, so the roster's band of 0 to 30 is replaced
    // before the walk and stays replaced afterwards. With the second red upgrade it becomes 0 to
    // 40, and -40 to 40 in height.
    min_distance = 0.0f;
    max_distance = ranges.search;
    min_height = -ranges.search;
    max_height = ranges.search;
    cone_cosine = 0.0f;  // half the sphere ahead
    // The mask's 0x8000 bit adds 0x10 to the query. The roster gives the web yank 0x9580c1, which
    // has that bit, so its query is 0x113.
    const uint32_t query = 0x103u | ((target_mask & 0x8000u) != 0 ? 0x10u : 0u);
    // This has to be asked before the damage lock is taken. A thread that may not enter it in this
    // order gives up the search instead of risking a deadlock.
    if (!damage_lock_order_allows_entry()) {
      debug_printf("quellan_dvx_web_yank_attack: target search under the AI actor-list lock refused\n");
      return false;
    }
    // Held to the end of this block, so the list and the interfaces in it are used only under the
    // lock, scoring included.
    damage_lock_scope hold;
    if (const std::vector<damage_interface*>* all = damage_interface_all_list()) {
      for (damage_interface* d : *all) {
        entity_base* e = d != nullptr ? d->owner : nullptr;
        // The query comes before the costlier scoring and drops interfaces without an owner and
        // those that do not match the radius or the query bits.
        if (e == nullptr || !d->matches_query(at, max_distance, query)) continue;
        if (black && !passes_hostless_test(e)) continue;
        target_hit_info hit = target_hit_info_for(e->handle);
        const float value = score_target(&hit, pi, 0);
        // Written as a negated > so that a score that is not a number is dropped too.
        if (!(value > hit_threshold)) continue;
        found = true;
        // A plain question needs one hit only, so the walk ends here and nothing is stored.
        if (!collect) break;
        hit.value = value;
        hits.push_back(hit);
      }
    }
  }
  if (collect && !hits.empty() && targets != nullptr) {
    // Equal values come in no promised order.
    std::sort(hits.begin(), hits.end(), target_hit_info_ranks_before);
    targets->insert(targets->end(), hits.begin(), hits.end());
  }
  return found;
}

// ---- the prop throw ----

bool quellan_dvx_throw_manip_attack::evaluate(int32_t kind, player_interface* pi, als_inode* anim, float dt,
                                              float* best, int32_t best_kind, plr_combat_attack* best_attack) {
  // Against a web yank the throw is scored afresh. With no attack chosen yet, or a throw leading,
  // the base rules decide. Any other leader wins outright, and the reset below also forgets the
  // prop.
  if (best_kind == web_yank_kind) {
    if (accept_with_fresh_score(this, kind, pi, anim, dt, best, best_kind, best_attack)) return true;
  } else if (best_kind == roster_no_attack || best_kind == throw_manip_kind) {
    return plr_combat_attack::evaluate(kind, pi, anim, dt, best, best_kind, best_attack);
  }
  reset();
  return false;
}

// A prop can be thrown only from the ground, whatever the base test would allow.
bool quellan_dvx_throw_manip_attack::is_allowed(player_interface* pi) {
  return on_ground(hero_entity(pi)) && plr_combat_attack::is_allowed(pi);
}

// The prop is what makes a throw possible and an enemy is optional. On success the list holds the
// prop first and at most one enemy after it.
bool quellan_dvx_throw_manip_attack::find_targets(player_interface* pi, const vector3d* direction, bool collect,
                                                  bool check_allowed) {
  entity_base* hero = hero_entity(pi);
  vector3d aim;
  get_facing(&aim, pi, direction);
  target_hit_info prop_hit = target_hit_info_for(0);
  // The prop is sought within 4 of the hero and 3 above or below him, in any direction. The
  // attack's own band, up to 30 in the roster, serves for the enemies.
  const entity_handle prop_handle =
      manip_find_best(hero, entity_abs_position(hero), aim, 0.0f, 4.0f, -3.0f, 3.0f, no_cone, no_cone, nullptr,
                      &prop_hit);
  entity_base* prop = entity_base_from_handle(prop_handle);
  // Without a prop the search ends before the attack's fields or its list are touched.
  if (prop == nullptr) return false;
  if (!collect) return true;
  // Remembered so that keeps_target can tell the prop from the enemy, as the two are kept by
  // different rules.
  thrown_prop = prop_handle;
  prop_hit.handle = prop_handle;
  // The prop would find itself among the enemies: it stops colliding while
  // they are gathered.
  const bool collided = (prop->flags & entity_base::flag_collisions) != 0;
  prop->enable_collisions(0, 0);
  // The answer is ignored on purpose: with nobody to aim at, the prop alone still makes a valid
  // throw.
  plr_combat_attack::find_targets(pi, direction, true, check_allowed);
  // The earlier setting is restored, not simply switched on, so a prop that did not collide before
  // does not start to now. No return may be placed between the two calls.
  prop->enable_collisions(collided ? 1 : 0, 0);
  if (targets == nullptr) return true;
  // Any entry for the prop is taken out before the list is cut to one; otherwise it could fill the
  // only place left for an enemy and appear twice.
  targets->erase(std::remove_if(targets->begin(), targets->end(),
                                [&](const target_hit_info& t) { return t.handle == prop_handle; }),
                 targets->end());
  if (targets->size() > 1) targets->resize(1);
  // The prop has to be in front because first_target_of reads the front. That is how the web yank
  // notices that it and the throw would take the same prop.
  targets->insert(targets->begin(), prop_hit);
  return true;
}

bool quellan_dvx_throw_manip_attack::keeps_target(const target_hit_info* hit, player_interface* pi) {
  // Enemies follow the base rules. The test against 0 keeps a hit with an empty handle from
  // passing as the prop when none is remembered.
  if (hit->handle != thrown_prop || thrown_prop == 0) return plr_combat_attack::keeps_target(hit, pi);
  entity_base* prop = entity_base_from_handle(thrown_prop);
  if (prop == nullptr) return false;
  generic_interface* gi = entity_get_interface(prop, interface_type_manip_obj);
  // The class is confirmed before the cast below, which does not check it itself.
  if (gi == nullptr || !gi->is_a(manip_obj_interface::mash_class_hash)) return false;
  const manip_obj_interface* m = static_cast<const manip_obj_interface*>(gi);
  // Held: someone has it in hand and it is not on its way.
  const bool held = entity_base_from_handle(m->holder) != nullptr && !m->is_thrown();
  // A prop in someone's hand is dropped as a target, but one already thrown stays one even while
  // its holder still resolves, as long as it is alive.
  return !held && prop->is_alive();
}

// No prop is carried over from loading; the next collecting search sets it again, and until then
// keeps_target treats 0 as none.
void quellan_dvx_throw_manip_attack::post_unmash() {
  plr_combat_attack::post_unmash();
  thrown_prop = 0;
}

// The prop is forgotten together with the targets, so a later keeps_target cannot match a prop
// from an abandoned throw.
void quellan_dvx_throw_manip_attack::reset() {
  plr_combat_attack::reset();
  thrown_prop = 0;
}

// ---- the car finisher ----

bool quellan_dvx_car_finish_attack::evaluate(int32_t kind, player_interface* pi, als_inode* anim, float dt,
                                             float* best, int32_t best_kind, plr_combat_attack* best_attack) {
  // The finisher exists only on a vehicle the hero is riding, and the vehicle has to be the front
  // target. Every other outcome resets the attack, which also clears the remembered vehicle.
  entity_base* vehicle = vehicle_ridden_by_hero(pi);
  if (vehicle != nullptr && vehicle->is_vehicle() &&
      accept_with_fresh_score(this, kind, pi, anim, dt, best, best_kind, best_attack)) {
    if (first_target_of(this) == vehicle) return true;
  }
  reset();
  return false;
}

bool quellan_dvx_car_finish_attack::find_targets(player_interface* pi, const vector3d* direction, bool collect,
                                                 bool check_allowed) {
  static_cast<void>(direction);
  static_cast<void>(check_allowed);
  // The list is cleared even for a plain question, unlike in the other searches here, so asking
  // without collecting discards earlier targets.
  if (targets != nullptr) targets->clear();
  entity_base* vehicle = vehicle_ridden_by_hero(pi);
  // The seat test also proves that the vehicle has an occupant interface, which the driver's entry
  // below reads without a null test.
  if (vehicle == nullptr || !vehicle->is_vehicle() || !first_seat_taken(vehicle)) return false;
  const uint32_t state = interfaces_game().mode(vehicle);
  if (state == 1 || state == 3) return false;
  if (!collect) return true;
  // Kept for keeps_target, which accepts no other handle than this one.
  finish_vehicle = vehicle->handle;
  if (targets != nullptr) {
    target_hit_info car = target_hit_info_for(vehicle->handle);
    target_hit_info driver = target_hit_info_for(occupant_interface_of(vehicle)->seats[0]);
    // The vehicle goes in before its driver because evaluate insists on finding it at the front.
    targets->push_back(car);
    targets->push_back(driver);
  }
  return true;
}

bool quellan_dvx_car_finish_attack::keeps_target(const target_hit_info* hit, player_interface* pi) {
  if (hit->handle != finish_vehicle || finish_vehicle == 0) return false;
  entity_base* vehicle = entity_base_from_handle(finish_vehicle);
  entity_base* hero = hero_entity(pi);
  // The ride is checked again each time: once another rider or none is found, or the first seat is
  // empty, the vehicle is no longer a target.
  return vehicle != nullptr && hero != nullptr && vehicle->is_vehicle() &&
         entity_base_from_handle(hero_world().vehicle_rider(vehicle)) == hero && first_seat_taken(vehicle);
}

// The vehicle is found anew by the next collecting search; 0 makes keeps_target refuse everything
// until then.
void quellan_dvx_car_finish_attack::post_unmash() {
  plr_combat_attack::post_unmash();
  finish_vehicle = 0;
}

void quellan_dvx_car_finish_attack::reset() {
  plr_combat_attack::reset();
  finish_vehicle = 0;
}

// ---- the counter ----

bool quellan_dvx_counter_attack::evaluate(int32_t kind, player_interface* pi, als_inode* anim, float dt, float* best,
                                          int32_t best_kind, plr_combat_attack* best_attack) {
  quellan_dvx_player_interface* q = hero_of(pi);
  // When this block flag is set, a permitted counter is accepted without the base evaluation, so
  // no press is weighed and best stays as it is.
  if (q != nullptr && q->block_flags[1] != 0 && is_allowed(pi)) return true;
  return plr_combat_attack::evaluate(kind, pi, anim, dt, best, best_kind, best_attack);
}

bool quellan_dvx_counter_attack::is_allowed(player_interface* pi) {
  quellan_dvx_player_interface* q = hero_of(pi);
  // The attacker has to resolve as well as be recorded, so an attacker that is gone ends the
  // chance to counter.
  return q != nullptr && plr_combat_attack::is_allowed(pi) && state_of(pi) == hero_state_blocking &&
         entity_base_from_handle(q->get_counter_attacker()) != nullptr;
}

bool quellan_dvx_counter_attack::find_targets(player_interface* pi, const vector3d* direction, bool collect,
                                              bool check_allowed) {
  static_cast<void>(direction);
  // A plain question tests the permission even when check_allowed is false, because being allowed
  // already includes having an attacker.
  if (!collect) return is_allowed(pi);
  if (targets != nullptr) targets->clear();
  if (check_allowed && !is_allowed(pi)) return false;
  quellan_dvx_player_interface* q = hero_of(pi);
  if (q == nullptr || targets == nullptr) return false;
  // The attacker goes in first and so becomes the front target, followed by the owner of the
  // blocked source. Either is skipped when its handle no longer resolves.
  for (entity_handle h : {q->get_counter_attacker(), q->get_blocked_source_owner()}) {
    if (entity_base_from_handle(h) == nullptr) continue;
    target_hit_info hit = target_hit_info_for(h);
    hit.value = 1.0f;
    targets->push_back(hit);
  }
  return !targets->empty();
}

// ---- the pole swing ----

bool quellan_dvx_pole_swing_attack::evaluate(int32_t kind, player_interface* pi, als_inode* anim, float dt,
                                             float* best, int32_t best_kind, plr_combat_attack* best_attack) {
  // Like accept_with_fresh_score, this starts from -1 and accepts a tie, but it does not ask for
  // targets again.
  float own = -1.0f;
  if (!plr_combat_attack::evaluate(kind, pi, anim, dt, &own, best_kind, best_attack) || own < *best) return false;
  *best = own;
  quellan_dvx_player_interface* q = hero_of(pi);
  static constexpr uint32_t pole_swing_orientation = 117;
  // The animation is told the pole's slope only once the attack has been accepted, so a refused
  // swing leaves the parameter alone.
  if (anim != nullptr && q != nullptr) anim->set_float_param(pole_swing_orientation, q->is_pole_steep() ? 1.0f : 0.0f, 0);
  return true;
}

bool quellan_dvx_pole_swing_attack::is_allowed(player_interface* pi) {
  quellan_dvx_player_interface* q = hero_of(pi);
  if (q == nullptr || !plr_combat_attack::is_allowed(pi)) return false;
  switch (state_of(pi)) {
    case hero_state_combat:
    case hero_state_falling:
    case hero_state_jump:
    case hero_state_trick:
      break;
    default:
      return false;
  }
  // The pole is looked for last, after the state and the target have passed, so the search is
  // skipped when the answer is already no.
  return has_target(pi, false) && q->find_pole(0.25f, true);
}

// The facing comes from the hero's own frame and not from the direction asked for, which only goes
// on to get_up. A hero without a world matrix is taken to face along z.
vector3d* quellan_dvx_pole_swing_attack::get_facing(vector3d* out, player_interface* pi, const vector3d* direction) {
  vector3d u;
  get_up(&u, pi, direction);
  const entity_base* hero = hero_entity(pi);
  vector3d forward{0, 0, 1};
  if (hero != nullptr && hero->world_po != nullptr)
    forward = vector3d{hero->world_po->m[2][0], hero->world_po->m[2][1], hero->world_po->m[2][2]};
  matrix4x4 frame;
  // Building a frame from forward and up and reading its facing row back gives a facing that fits
  // the up axis, as the raw forward need not do.
  frame.set_from_facing_up(forward, u, vector3d{0, 0, 0});
  *out = vector3d{frame.m[2][0], frame.m[2][1], frame.m[2][2]};
  return out;
}

// ---- the wall attack ----

bool quellan_dvx_wall_attack::evaluate(int32_t kind, player_interface* pi, als_inode* anim, float dt, float* best,
                                       int32_t best_kind, plr_combat_attack* best_attack) {
  // Scored from a best of its own, with a tie accepted; the hero is turned only after the attack
  // has won, so a refused one never moves him.
  float own = -1.0f;
  if (!plr_combat_attack::evaluate(kind, pi, anim, dt, &own, best_kind, best_attack) || own < *best) return false;
  *best = own;
  entity_base* hero = hero_entity(pi);
  // A normal that was never stored (or has worn to nothing) gives no facing
  // to turn to, and neither does one along the world's up axis: the hero
  // keeps his.
  const float across = wall_normal.x * wall_normal.x + wall_normal.z * wall_normal.z;
  // Both limits are on squares, so they stand for a length of 0.01. A normal of (0, 1, 0) has
  // length 1 but nothing across, and the hero is not turned; the attack is accepted all the same.
  if (hero == nullptr || !(wall_normal.length_squared() >= 1e-4f) || !(across >= 1e-4f)) return true;
  matrix4x4 po;
  // The facing is the normal reversed, so the hero looks into the wall: a normal of (0, 0, 1)
  // turns him to (0, 0, -1). His position is kept.
  po.set_from_facing_up(vector3d_scale(wall_normal, -1.0f), vector3d{0, 1, 0}, entity_abs_position(hero));
  hero->set_abs_po(po);
  return true;
}

// ---- the roster table ----

namespace {

// The hero's command controls the attacks are bound to, by control number.
enum : int32_t {
  no_command = -1,
  cmd_light_melee = 28,
  cmd_heavy_melee = 29,
  cmd_jump_attack = 31,
  cmd_counter_attack = 33,
  cmd_brenk_save_civ = 36,
  cmd_light_ranged = 37,
  cmd_grapple = 39,
  cmd_throw_manip = 40,
  cmd_car_finisher = 43,
  cmd_boost_power_attack = 44,
  cmd_boost_speed_attack = 45,
  cmd_boost_web_attack = 47,
};

using make_fn = plr_combat_attack* (*)();

// Gives each class a plain function of one type, so that the table can hold it as a pointer. The
// caller owns what it returns.
template <class X>
plr_combat_attack* make() {
  return new X();
}

// One attack of the roster: its slot, how to make it, and the settings handed to configure. The
// table fills the fields by position, so a change of order here has to be made in each row too.
struct roster_row {
  int32_t slot;
  make_fn make;
  int32_t command;
  bool engages;
  uint32_t mask;
  float min_distance, max_distance;
  float cone;
  float min_height, max_height;
  float up_cone;
  bool flag_c;
  bool prefer_on_tie;
};

// The facing cone of the close attacks: 45 degrees either side.
const float cos_45 = std::cos(45.0f * 0.017453293f);

// slot, class, command, engages, mask, distance band, cone, height band, up cone, flag c, prefer on tie
const roster_row roster[] = {
    {0, make<quellan_dvx_melee_or_car_combat_attack>, cmd_light_melee, true, 0x51580c1, 0, 5, cos_45, -5, 5, -1.1f,
     true, false},
    {1, make<quellan_dvx_melee_or_car_combat_attack>, cmd_heavy_melee, true, 0x51580c1, 0, 5, cos_45, -4, 4, -1.1f,
     true, false},
    {3, make<quellan_dvx_air_jump_attack>, cmd_jump_attack, true, 0x1580c1, 0, 6, cos_45, -10, 10, -1.1f, true, true},
    {5, make<quellan_dvx_counter_attack>, cmd_counter_attack, false, 0, 0, 0, 0, 0, 0, -1.1f, true, true},
    {6, make<plr_combat_attack>, no_command, false, 0, 0, 9999, -1.1f, -9999, 9999, -1.1f, true, false},
    {8, make<quellan_dvx_civ_save_attack>, cmd_brenk_save_civ, false, 0x5500c4, 0, 2.5f, -1.0f, -2.5f, 2.5f, -1.1f,
     false, false},
    {9, make<quellan_dvx_web_yank_attack>, cmd_light_ranged, true, 0x9580c1, 0, 30, -1.1f, -30, 30, -1.1f, false,
     false},
    {11, make<quellan_dvx_grapple_attack>, cmd_grapple, false, 0x9500c1, 0, 4, cos_45, -3, 3, -1.1f, false, false},
    {12, make<quellan_dvx_throw_manip_attack>, cmd_throw_manip, true, 0x1500c1, 0, 30, cos_45, -30, 30, -1.1f, false,
     false},
    {15, make<quellan_dvx_car_finish_attack>, cmd_car_finisher, false, 0x1500e1, 0, 15, -1.1f, -15, 15, -1.1f, true,
     false},
    {16, make<quellan_dvx_special_y_attack>, cmd_boost_power_attack, true, 0x1500c1, 0, 10, -1.1f, -10, 10, -1.1f,
     true, false},
    {17, make<quellan_dvx_special_x_attack>, cmd_boost_speed_attack, true, 0x1500c1, 0, 20, -1.1f, -10, 10, -1.1f,
     true, false},
    {19, make<quellan_dvx_special_b_attack>, cmd_boost_web_attack, true, 0x1500c1, 0, 10, -1.1f, -10, 10, -1.1f, true,
     false},
    {23, make<quellan_dvx_momentum_attack>, cmd_heavy_melee, true, 0x11500d1, 2.5f, 30, cos_45, -30, 30, -1.1f, true,
     true},
    {26, make<quellan_dvx_swing_attack>, cmd_light_melee, true, 0x11500d1, 3, 15, cos_45, -5, 5, -1.1f, true, true},
    {27, make<quellan_dvx_swing_attack>, cmd_heavy_melee, true, 0x11500d1, 3, 15, cos_45, -5, 5, -1.1f, true, true},
    {28, make<quellan_dvx_swing_attack>, cmd_grapple, true, 0x11500d5, 3, 15, cos_45, -5, 5, -1.1f, true, true},
};

// Null means that the hero has no attack in that slot. If two rows shared a slot, the first would
// win.
const roster_row* row_for(int32_t slot) {
  for (const roster_row& r : roster)
    if (r.slot == slot) return &r;
  return nullptr;
}

}  // namespace

// The player interface builds its own set first; then each slot but the plain one is emptied and
// filled from the table. A slot without a row, such as 2, ends up null, so users of the array have
// to expect gaps.
void hero_create_attacks(quellan_dvx_player_interface& hero) {
  player_interface& pi = hero;
  player_interface_create_attacks(pi);
  for (int32_t slot = 0; slot < static_cast<int32_t>(player_attack_slots); ++slot) {
    if (slot == roster_plain_slot) continue;  // the player interface's own
    delete pi.attacks[slot];
    // Set to null at once, because both continues below leave the slot as it is and would
    // otherwise leave a pointer to a deleted attack.
    pi.attacks[slot] = nullptr;
    const roster_row* r = row_for(slot);
    if (r == nullptr) continue;
    plr_combat_attack* a = nullptr;
    // The mash heap throws when it is out of room: the slot then stays empty.
    try {
      a = r->make();
    } catch (const std::bad_alloc&) {
      continue;
    }
    // An attack without a command gets a null control, and -1 is never looked up as a control
    // number.
    a->configure(r->command != no_command ? pi.get_logical_control(r->command) : nullptr, r->engages, r->mask,
                 r->min_distance, r->max_distance, r->cone, r->min_height, r->max_height, r->up_cone, r->flag_c,
                 r->prefer_on_tie);
    // The array owns the attack from here on; it is the pointer that the delete above frees when
    // the attacks are created again.
    pi.attacks[slot] = a;
  }
  // The reset comes last so that it covers the new attacks and not the ones they replaced.
  player_interface_reset_attacks(pi, true);
}

// A class needs its line here even when the roster table does not use it: the air, wall and pole
// swing attacks have no row there.
void bind_hero_attack_mash_classes() {
  mash_bind_class<quellan_dvx_grapple_attack>();
  mash_bind_class<quellan_dvx_air_attack>();
  mash_bind_class<quellan_dvx_air_jump_attack>();
  mash_bind_class<quellan_dvx_web_yank_attack>();
  mash_bind_class<quellan_dvx_melee_or_car_combat_attack>();
  mash_bind_class<quellan_dvx_momentum_attack>();
  mash_bind_class<quellan_dvx_civ_save_attack>();
  mash_bind_class<quellan_dvx_wall_attack>();
  mash_bind_class<quellan_dvx_pole_swing_attack>();
  mash_bind_class<quellan_dvx_swing_attack>();
  mash_bind_class<quellan_dvx_melee_or_car_combat_ground_attack>();
  mash_bind_class<quellan_dvx_special_attack>();
  mash_bind_class<quellan_dvx_special_x_attack>();
  mash_bind_class<quellan_dvx_special_y_attack>();
  mash_bind_class<quellan_dvx_special_b_attack>();
  mash_bind_class<quellan_dvx_counter_attack>();
  mash_bind_class<quellan_dvx_car_finish_attack>();
  mash_bind_class<quellan_dvx_throw_manip_attack>();
}
