// The combat state's two target searches: the targets a new move aims at
// (scored and sorted) and the hit candidates inside the volume its strike
// points sweep. Both read one radius query of the damage system, whose
// victim list is shared by every fighter's job: they hold the damage lock
// while the query runs and its owners are copied, and run no script while
// they hold it (the lock order is in the header).

#include "ai/combat/targets/combat_target_search.h"

#include <algorithm>
#include <cmath>

#include "ai/combat/hits/attack_volume.h"
#include "ai/combat/moves/move_script.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/combat_state.h"
#include "ai/framework/combat/combat_state_internal.h"
#include "ai/framework/combat/combo_move_data.h"
#include "ai/locomotion/als_inode.h"
#include "ai/puppet/puppet_states.h"
#include "ai/behaviours/target_search/target_search.h"
#include "anim/als/machine/als_state_machine.h"
#include "ai/services/ai_script_services.h"
#include "ai/teams/ai_team_relations.h"
#include "ai/civilian/car/ai_car_inode.h"
#include "core/debug/debug.h"
#include "core/math/scalar/fast_math.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"
#include "interfaces/base/team_numbers.h"
#include "interfaces/damage/hits/damage_info.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_queries.h"
#include "interfaces/damage/damage_services.h"
#include "interfaces/player/player_interface.h"

using namespace combat_detail;

namespace {

constexpr float degrees_to_radians = 0.0174533f;

uint32_t h(const char* name) { return string_hash(name).value; }

vector3d row(const entity_base* e, int r, const vector3d& fallback) {
  if (e == nullptr || e->world_po == nullptr) return fallback;
  const auto& m = e->world_po->m;
  return vector3d(m[r][0], m[r][1], m[r][2]);
}

vector3d to_world(const entity_base* e, const vector3d& v) {
  if (e == nullptr || e->world_po == nullptr) return v;
  const auto& m = e->world_po->m;
  return vector3d(v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0], v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1],
                  v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2]);
}

bool is_hero(const entity_base* e) { return e != nullptr && e->is_hero(); }

// The damage lock ranks before the AI actor-list lock and the seat lock: a
// search asked for under either finds nothing rather than risk a deadlock.
bool damage_lock_may_be_taken(const char* who) {
  if (damage_lock_order_allows_entry()) return true;
  debug_printf("%s: target search under the AI actor-list or seat lock refused\n", who);
  return false;
}


// The owners the damage system's radius query finds, in its order. The
// victim list is shared by every thread's queries, so the damage lock is
// held for the query and the copy only: the tests each search makes of what
// was found read the AI and the entities, not the damage lists, and every
// fighter's job waits for that lock.
void owners_in_radius(const vector3d& centre, float radius, std::vector<entity_base*>& out) {
  out.clear();
  damage_lock_scope lock;
  if (damage_radius_query(centre, radius, combat_search_query_mask) == 0) return;
  for (damage_interface* di : damage_victim_list())
    if (di != nullptr && di->owner != nullptr) out.push_back(di->owner);
}

// The car rules shared by both searches: in car mode only occupants of cars
// (of the hero's fighting car, for the hero; off the driver's seat with
// seat-not-zero) are candidates; otherwise no occupant of a car seat is.
bool passes_car_rules(entity_base* self, entity_base* e, const ai_core* core, bool car_mode, bool seat_not_zero) {
  // Only an actor with an AI takes a seat.
  if (!car_mode) return core == nullptr || ai_get_car_seat(e) == -1;
  const ai_car_inode* car = ai_car_of(core);
  if (car == nullptr || car->in_car == 0) return false;
  if (seat_not_zero && car->seat == 0) return false;
  if (is_hero(self)) {
    const player_interface* pi = player_interface_of(self);
    if (pi != nullptr && car->car != pi->get_car_combat_vehicle()) return false;
  }
  return true;
}


}  // namespace

bool combat_run_vector_callback(combat_state& state, combat_callback::index callback, const combo_move_data* move,
                                vector3d& v) {
  if (state.callbacks[callback] < 0 || move_script_instance_of(&state) == nullptr) return false;
  // Checked before the call starts its thread: a refused call starts none.
  if (damage_lock_held()) {
    debug_printf("combat: move script callback %s refused under the damage lock\n",
                 move_script_signatures[callback]);
    return false;
  }
  move_script_call call(&state, callback);
  if (!call) return false;
  const float id = move != nullptr ? move->get_script_move_id() : -1.0f;
  return call.vector(v).number(id).targets().values().run_for_vector(&v);
}

combat_search_settings combat_search_settings_of(const combo_move_data* move) {
  combat_search_settings s{7.0f, -1.0f, 135.0f, -1.0f, vector3d(0.0f, 0.0f, 1.0f), -1.0f};
  if (move != nullptr) {
    static const uint32_t radius = h("auto_calc_targets_radius");
    static const uint32_t radius_focus = h("auto_calc_targets_radius_focus");
    static const uint32_t arc = h("auto_calc_targets_arc");
    static const uint32_t arc_focus = h("auto_calc_targets_arc_focus");
    const param_list& p = move->params();
    s.radius = p.get_float(radius, 7.0f, nullptr);
    s.radius_focus = p.get_float(radius_focus, -1.0f, nullptr);
    s.arc = p.get_float(arc, 135.0f, nullptr);
    s.arc_focus = p.get_float(arc_focus, -1.0f, nullptr);
    move->get_auto_calc_targets_dir(&s.dir);
    s.script_move_id = move->get_script_move_id();
  }
  if (s.radius_focus < 0.0f) s.radius_focus = s.radius;
  if (s.arc_focus < 0.0f) s.arc_focus = s.arc;
  return s;
}

uint32_t combat_search_filter_word(const combo_move_data* move) {
  namespace f = combat_search_filter;
  if (move == nullptr) return f::collect | f::dead_stay | f::always | f::primary | f::special_target;
  uint32_t word = move->flag(3, 29) ? 0u : f::collect;
  if (move->flag(3, 27)) word |= f::dead_stay;
  word |= f::always;
  if (move->flag(3, 24))
    word |= f::primary;
  else if (move->flag(3, 25))
    word |= f::secondary;
  if (move->flag(3, 31)) word |= f::special_target;
  return word;
}

int32_t combat_state::gather_move_targets(const combo_move_data* m, std::vector<target_hit_info>& out) {
  out.clear();
  if (custom_gather_targets(m, out)) return static_cast<int32_t>(out.size());
  actor* self = get_actor();
  if (self == nullptr) return 0;

  const combat_search_settings s = combat_search_settings_of(m);
  const uint32_t filter = combat_search_filter_word(m);
  const bool use_hero_direction = m == nullptr || m->flag(3, 28);
  const bool car_mode = move_flag(m, 3, 29);
  const bool seat_not_zero = move_flag(m, 3, 30);
  player_interface* pi = player_interface_of(self);

  // The scripts run before the damage lock is taken: a script may take the
  // combat lock, which ranks before it.
  vector3d p = position_of(self);
  if (m != nullptr) combat_run_vector_callback(*this, combat_callback::get_auto_calc_target_pos, m, p);
  vector3d d;
  if (use_hero_direction && pi != nullptr)
    d = *pi->get_movement_direction();
  else
    d = to_world(self, s.dir);
  d = vector3d_unit(d);
  if (m != nullptr && combat_run_vector_callback(*this, combat_callback::get_auto_calc_target_dir, m, d))
    d = vector3d_unit(d);

  const float cos_arc = fast_cos(s.arc * 0.5f * degrees_to_radians);
  const float cos_focus_arc = fast_cos(s.arc_focus * 0.5f * degrees_to_radians);
  const entity_handle focus = is_hero(self) && pi != nullptr ? pi->get_current_target() : 0;
  const vector3d at = position_of(self);
  const vector3d up = row(self, 1, vector3d(0.0f, 1.0f, 0.0f));

  if (!damage_lock_may_be_taken("gather_move_targets")) return 0;
  std::vector<entity_base*> found;
  owners_in_radius(p, std::max(s.radius, s.radius_focus), found);
  for (entity_base* e : found) {
    if (e == self || e->is_vehicle()) continue;
    const ai_core* core = ai_core_of(e);
    if (!passes_car_rules(self, e, core, car_mode, seat_not_zero)) continue;

    target_hit_info record(e->handle);
    uint32_t f = filter;
    float cosine_limit = cos_arc;
    float limit = s.radius;
    if (focus != 0 && e->handle == focus) {
      // Word 6 bit 11 spares only a focus held in a puppet's facing state.
      if (move_flag(m, 6, 8) || (move_flag(m, 6, 11) && ai_core_in_puppet_facing_state(core)))
        f &= ~combat_search_filter::primary;
      cosine_limit = cos_focus_arc;
      limit = s.radius_focus;
    }
    float score = target_search_results::collect(&record, self, at, d, up, 0.0f, limit, -limit, limit, cosine_limit,
                                                 -1.1f, f, nullptr, nullptr, 0, 20);
    if (score == -1.0f) continue;
    const bool has_ai = core != nullptr;
    if ((f & combat_search_filter::dead_stay) != 0 && !e->is_alive()) {
      if (!has_ai) continue;
      score = combat_reduced_score(score);
    } else if (!has_ai && (e->flags & 0x1000u) == 0) {
      score = combat_reduced_score(score);
    }
    record.value = score;
    // Its place in the query's order, for the sort below (flags are 0 in a
    // fresh record and are put back after it).
    record.flags = static_cast<uint32_t>(out.size());
    out.push_back(record);
  }
  // Equal values keep the query's order, so a search repeats: the order
  // breaks ties, and the sort needs no buffer of its own.
  if (out.size() > 1)
    std::sort(out.begin(), out.end(), [](const target_hit_info& a, const target_hit_info& b) {
      const int c = compare_target_hit_info_by_value(a, b);
      return c != 0 ? c < 0 : a.flags < b.flags;
    });
  for (target_hit_info& t : out) t.flags = 0;
  return static_cast<int32_t>(out.size());
}

int32_t combat_state::gather_hit_candidates(const combo_move_data* m, als_inode* als,
                                            std::vector<target_hit_info>& out) {
  out.clear();
  actor* self = get_actor();
  if (self == nullptr || m == nullptr) return 0;
  const combat_search_settings s = combat_search_settings_of(m);
  vector3d p = position_of(self);
  combat_run_vector_callback(*this, combat_callback::get_auto_calc_target_pos, m, p);
  float r = s.radius;

  // With strike points on layer 0, the one sphere around them and their
  // sweeps since the last attack frame.
  const als::state_machine* layer0 = als != nullptr ? als->get_layer_machine(0) : nullptr;
  const attack_volume_frame frame{layer0, attack_volume_count(layer0), strike_points, strike_points_prev,
                                  strike_points_prev_valid};
  vector3d centre;
  if (const float swept = attack_volume_sweep_sphere(frame, &centre); swept > 0.0f) {
    p = centre;
    r = swept;
  }

  const bool car_mode = m->flag(3, 29);
  const bool seat_not_zero = m->flag(3, 30);
  static const uint32_t allow_vehicle_damage = h("damage_allow_vehicle_damage");
  static const uint32_t ignore_hero_name = h("damage_ignore_hero");
  const int32_t allow_vehicles = als != nullptr ? als->get_int_param(allow_vehicle_damage, 0, 0, nullptr) : 0;
  const int32_t ignore_hero = als != nullptr ? als->get_int_param(ignore_hero_name, 0, 0, nullptr) : 0;
  const uint32_t my_team = ai_core_get_team(ai_core_of(self));
  const damage_interface* mine = damage_interface_of(self);
  const entity_handle last_attacker =
      mine != nullptr && mine->kept_damage != nullptr && !m->flag(6, 17) ? mine->kept_damage->attacker : 0;

  if (!damage_lock_may_be_taken("gather_hit_candidates")) return 0;
  std::vector<entity_base*> found;
  owners_in_radius(p, r, found);
  for (entity_base* e : found) {
    if (e == self) continue;
    const ai_core* core = ai_core_of(e);
    if (core != nullptr) {
      const uint32_t team = ai_core_get_team(core);
      if (my_team != no_team && team != no_team &&
          !((m->flag(6, 16) && ai_team_hates(my_team, team)) || (m->flag(5, 29) && ai_team_likes(my_team, team))))
        continue;
    }
    if (last_attacker != 0 && e->handle == last_attacker) continue;
    if (allow_vehicles == 0 && e->is_vehicle()) continue;
    if (!passes_car_rules(self, e, core, car_mode, seat_not_zero)) continue;
    if (is_hero(e) && ignore_hero != 0) continue;
    out.push_back(target_hit_info(e->handle));
  }
  return static_cast<int32_t>(out.size());
}
