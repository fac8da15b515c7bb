// The velocity changes of combat moves and the small per-move side effects
// beside them: the landing's damage, the jump attack's launch, connect push
// and slow-down, the target's exit push, the wall probe of moves that run
// along walls, the move's weapons drawn and holstered, and the strength
// test's disposal.
//
// Every velocity change goes through the physical interface's apply_force,
// so the physics step carries it out with whatever else pushes the body this
// frame. A fighter standing on a floor is released first: a push that lifts
// it would otherwise be eaten by the next floor snap.

#include <cmath>

#include "ai/combat/targets/combat_target_search.h"
#include "ai/combat/moves/strength_test_start.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/combat_state.h"
#include "ai/framework/combat/combat_state_internal.h"
#include "ai/framework/combat/combo_move_data.h"
#include "ai/framework/states/bases/ai_damage_services.h"
#include "ai/framework/states/bases/state_bases.h"
#include "ai/locomotion/als_inode.h"
#include "anim/als/rules/als_rule_sources.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/als_variable_names.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/physical/launch_arcs.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"

using namespace combat_detail;

namespace {

// The apex of a launch toward a point: an absolute height, so the arc
// rises to it wherever the jump starts.
constexpr float launch_apex_height = 1000.0f;
// A point at or above the apex has no arc that peaks there and comes down
// through it: such a launch takes the other paths.
constexpr float launch_apex_margin = 0.001f;

// A direction of the fighter's own frame turned into the world by the
// rotation rows of its transform (no translation).
vector3d to_world(const entity_base* e, const vector3d& v) {
  if (e == nullptr || e->world_po == nullptr) return v;
  const auto& m = e->world_po->m;
  return vector3d(v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0], v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1],
                  v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2]);
}

vector3d row(const entity_base* e, int r, const vector3d& fallback) {
  if (e == nullptr || e->world_po == nullptr) return fallback;
  const auto& m = e->world_po->m;
  return vector3d(m[r][0], m[r][1], m[r][2]);
}

vector3d velocity_of(physical_interface* ph) {
  vector3d v;
  ph->get_velocity(v);
  return v;
}

// Lets a standing fighter leave the floor: one standing update settles it
// where it stands (its velocity kept), then standing is cleared.
void release_standing(entity_base* e) {
  standing_interface* si = e != nullptr ? find_standing_interface(e) : nullptr;
  if (si == nullptr) return;
  if ((si->flags & standing_interface::flag_allow_manage) != 0) {
    physical_interface* ph = find_physical_interface(e);
    vector3d kept(0.0f, 0.0f, 0.0f);
    if (ph != nullptr) ph->get_velocity(kept);
    si->manage_standing(0.01f, true, 0.0f);
    if (ph != nullptr) ph->set_velocity(kept);
  }
  si->clear_standing();
}

bool differs(const vector3d& a, const vector3d& b) { return a.x != b.x || a.y != b.y || a.z != b.z; }
bool is_zero(const vector3d& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

float move_float(const combo_move_data* move, const char* name, float fallback) {
  return move != nullptr ? move->params().get_float(string_hash(name).value, fallback, nullptr) : fallback;
}

}  // namespace

bool combat_state::apply_landing_damage(float fall_speed) {
  actor* self = get_actor();
  bool splat = false;
  // The damage interface owns the fall damage curve and its threshold.
  if (self != nullptr && damage_interface_of(self) != nullptr)
    splat = ai_damage().landing_fall_damage(self, fall_speed);
  // The animation reads the speed of every landing, hurtful or not.
  if (als_inode* als = als_of_core(get_ai_core())) als->set_float_param(als_var::FALL_SPEED, fall_speed, 0);
  return splat;
}

bool combat_state::apply_jump_connect_force(const combo_move_data* m) {
  actor* self = get_actor();
  physical_interface* ph = self != nullptr ? find_physical_interface(self) : nullptr;
  if (ph == nullptr) return false;
  vector3d n(0.0f, 1.0f, 0.0f);
  if (m != nullptr) m->get_jump_connect_vector(&n);
  n = vector3d_unit(n);
  const float force = move_float(m, "jump_connect_force", 0.0f);
  release_standing(self);
  const vector3d w = move_flag(m, 3, 14) ? velocity_of(ph) : vector3d(0.0f, 0.0f, 0.0f);
  ph->apply_force(vector3d_sub(vector3d_scale(to_world(self, n), force), w), false);
  return true;
}

bool combat_state::launch_jump(const combo_move_data* m) {
  actor* self = get_actor();
  physical_interface* ph = self != nullptr ? find_physical_interface(self) : nullptr;
  if (ph == nullptr) return false;
  const vector3d at = position_of(self);
  vector3d l;
  if (move_flag(m, 5, 3) && !is_zero(last_als_position) && differs(last_als_position, at) &&
      last_als_position.y < launch_apex_height - launch_apex_margin) {
    calc_launch_vector(l, at, last_als_position, launch_apex_height, ph->get_gravity());
  } else if (move_flag(m, 6, 3)) {
    l = launch_offset;
  } else {
    vector3d v(0.0f, 1.0f, 0.0f);
    if (m != nullptr) m->get_jump_launch_vector(&v);
    l = vector3d_scale(vector3d_unit(to_world(self, vector3d_unit(v))), move_float(m, "jump_launch_force", 0.0f));
  }
  // The script's answer replaces the engine's launch.
  combat_run_vector_callback(*this, combat_callback::get_jump_launch_vector, m, l);
  release_standing(self);
  const vector3d w = move_flag(m, 3, 13) ? velocity_of(ph) : vector3d(0.0f, 0.0f, 0.0f);
  ph->apply_force(vector3d_sub(l, w), false);
  return true;
}

bool combat_state::apply_jump_attack_slowdown(const combo_move_data* m, float) {
  actor* self = get_actor();
  if (m == nullptr) return false;
  physical_interface* ph = self != nullptr ? find_physical_interface(self) : nullptr;
  if (ph == nullptr) return false;
  const float s = move_float(m, "jump_attack_speed", 0.0f);
  const float p = move_float(m, "jump_attack_slowdown_pct", 0.0f);
  const float q = move_float(m, "jump_attack_slowdown_speed", 0.0f);
  if (std::fabs(s) < 0.0001f && std::fabs(p) < 0.0001f && std::fabs(q) < 0.0001f) return false;
  const vector3d v = velocity_of(ph);
  vector3d f(0.0f, 0.0f, 0.0f);
  if (std::fabs(s) > 0.0001f) {
    vector3d d;
    m->get_jump_attack_vector(&d);
    f = vector3d_add(f, vector3d_scale(vector3d_unit(to_world(self, vector3d_unit(d))), s));
  }
  if (std::fabs(p) > 0.0001f) f = vector3d_sub(f, vector3d_scale(v, p));
  if (std::fabs(q) > 0.0001f) f = vector3d_sub(f, vector3d_scale(vector3d_unit(v), q));
  release_standing(self);
  ph->apply_force(f, false);
  return true;
}

bool combat_state::push_target_exit(uint32_t target) {
  entity_base* t = resolve(target);
  physical_interface* ph = t != nullptr ? find_physical_interface(t) : nullptr;
  if (ph == nullptr) return false;
  target_exit_direction = vector3d_unit(target_exit_direction);
  const vector3d d = vector3d_scale(vector3d_unit(to_world(get_actor(), target_exit_direction)), target_exit_speed);
  if (standing_interface* si = find_standing_interface(t)) si->clear_standing();
  if (keep_target_velocity_on_exit == 0) ph->cancel_velocity(vector3d(0.0f, 0.0f, 0.0f), true);
  ph->apply_force(d, false);
  return true;
}

void combat_state::check_wall_ahead(float, const combo_move_data* m, als_inode* als, info_node*) {
  actor* self = get_actor();
  if (!move_flag(m, 4, 23) || als == nullptr || self == nullptr || find_physical_interface(self) == nullptr) return;
  const vector3d p = position_of(self);
  const vector3d f = row(self, 2, vector3d(0.0f, 0.0f, 1.0f));
  const vector3d u = row(self, 1, vector3d(0.0f, 1.0f, 0.0f));
  const float h = als::als_rule_variable_value(als->get_layer_machine(0), als->get_system(), als_var::HEIGHT_ABOVE_GROUND);
  // At least 1 unit above the floor: a fighter lying on it probes over it.
  const vector3d c = h < 1.0f ? vector3d(p.x, p.y + (1.0f - h), p.z) : p;
  line_info line(vector3d_sub(c, f), vector3d_add_scaled(c, f, 3.0f));
  const bool hit =
      line.check_collision(local_collision::shared_entfilter(local_collision::shared_entfilter_entity_no_capsules),
                           local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test));
  // A wall, not a floor or a ceiling.
  if (hit && std::fabs(vector3d_dot(u, line.hit_normal)) < 0.1f) {
    als->set_float_param(als_var::HAD_WALL_COLLISION, 1.0f, 0);
    als->set_vector_param(als_var::DESIRED_FORWARD_VECTOR, line.hit_normal, 0);
    als->set_vector_param(als_var::DESIRED_DESTINATION, line.hit_position, 0);
    als->set_vector_param(als_var::DESIRED_UP_VECTOR, vector3d(0.0f, 1.0f, 0.0f), 0);
  } else {
    als->set_float_param(als_var::HAD_WALL_COLLISION, 0.0f, 0);
  }
}

void combat_state::draw_pending_weapons(const combo_move_data*) {
  // TODO(ai): the weapon module (kind 32) finds the pair's two items by name
  // and draws them; that module's record is not known, so the pending draw
  // is only let go.
  draw_weapons_pending = 0;
}

void combat_state::holster_pending_weapons(const combo_move_data*) {
  // TODO(ai): the weapon module's holster of the pair's two items (the
  // module's record is not known).
  holster_weapons_pending = 0;
}

void combat_state::clear_strength_test() {
  // Its button prompts leave the HUD with it.
  if (strength_test != nullptr) combat_hero().destroy(strength_test);
  strength_test = nullptr;
  strength_test_timer.reset();
}
