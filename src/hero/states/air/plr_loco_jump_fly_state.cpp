/*
 * Runs the hero's flight after a jump and picks the exit that ends it. activate binds the controls
 * and resets drag and gravity, and deactivate clears what the flight left on the hero. In between,
 * frame_advance runs the shared flight step, then the hold-to-rise or wall-following motion and
 * the steering, then the exit checks in a fixed order where the first yes wins. flight_time links
 * these parts: it times the hold-to-rise jump and the drag decay, and a ceiling hit or a double
 * jump rewrites it.
 */
#include "hero/states/air/plr_loco_jump_fly_state.h"

#include <algorithm>
#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/framework/states/state_factory.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/pathfinding/entity_orient.h"
#include "anim/als/frame/als_frame_registry.h"
#include "anim/als/machine/als_state_machine.h"
#include "core/math/matrix4x4.h"
#include "core/math/scalar/angles.h"
#include "core/math/scalar/fast_math.h"
#include "entity/actor/actor.h"
#include "hero/interface/hero_globals.h"
#include "hero/interface/targeting/hero_target_searches.h"
#include "hero/names/hero_names.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/attacks/attack_roster.h"
#include "hero/player_interface/carry_actions.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/player_interface_frame.h"
#include "hero/player_interface/player_jump_info.h"
#include "hero/player_interface/searches/interaction_searches.h"
#include "hero/interface/hero_world.h"
#include "hero/states/hero_state_support.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"

using namespace hero_state;

namespace {

// Kinds handed to ai_core::get_inode. The uses check the class with is_a before the cast, so a
// missing or different node is passed over.
constexpr uint32_t action_processor_kind = 0;
constexpr uint32_t carry_kind = 15;

constexpr float swing_drag_factor = 0.25f;
// The decay is counted per frame, not per second: from a drag of 0.003 to a default of 0.002 takes
// about 10 frames, starting once flight_time passes 1.5.
constexpr float drag_decay_start = 1.5f;
constexpr float drag_decay_step = 0.0001f;
constexpr float hop_up_push = 20.0f;
constexpr float steering_search_radius = 50.0f;
constexpr float splat_save_speed = -50.0f;
constexpr float zip_stick_dead_zone = 0.1f;

const vector3d world_up(0.0f, 1.0f, 0.0f);

uint32_t name(const char* text) { return string_hash(text).value; }

bool layer_plays(als_inode* als, uint32_t state) {
  if (als == nullptr) return false;
  string_hash now;
  als->get_state_name(&now, 0);
  return now.value == state;
}

// A permission by a named parameter of layer 0's current state: absent or
// 0 allows; negative forbids for the whole state; positive forbids until
// the layer has been that long in the state.
bool allowed_by(als::state_machine* layer, uint32_t param) {
  if (layer == nullptr) return true;
  bool found = false;
  const float v = layer->get_float_param_or_default(param, 0.0f, &found);
  if (!found) return true;
  if (v < 0.0f) return false;
  // With v = 0.5 the answer is no at an animation time of 0.3 and yes from 0.5 on.
  return !(v > 0.0f && v > layer->get_anim_time());
}

}  // namespace

plr_loco_jump_fly_state::plr_loco_jump_fly_state()
    : zip_command(nullptr),
      wall_sprint_command(nullptr),
      jump_command(nullptr),
      double_jump_command(nullptr),
      yoyo_command(nullptr),
      flight_time(0.0f),
      stuck_time(0.0f),
      last_position(0.0f, 0.0f, 0.0f),
      hold_distance_mark(0.0f),
      handles_attack(0),
      handles_dodge(0),
      handles_ranged_hit_switch(0),
      double_jump_used(0) {}

void plr_loco_jump_fly_state::post_unmash() {
  jump_fly_state::post_unmash();
  spare_line.reset();
  flight_time = 0.0f;
}

void plr_loco_jump_fly_state::unmash(mash_info& info, void* owner, uint32_t section) {
  jump_fly_state::unmash(info, owner, section);
}

void plr_loco_jump_fly_state::release_members() {
  spare_line.reset();
  jump_fly_state::release_members();
}

void plr_loco_jump_fly_state::collect_required_inodes(std::vector<uint32_t>& list) {
  jump_fly_state::collect_required_inodes(list);
  string_hash_list_add_unique(list, als_inode::mash_class_hash);
  string_hash_list_add_unique(list, ai_action_processor_inode::mash_class_hash);
}

// Read from the jump layer each time rather than cached, so the record swapped in by
// start_double_jump counts from the next call.
player_jump_info* plr_loco_jump_fly_state::jump_info() const { return layer_jump_info(get_ai_core()); }

// ---- activation ----

void plr_loco_jump_fly_state::set_player_state(actor* hero) { announce_hero_state_id(hero, hero_state_jump, false); }

// Leaves a running jump or double jump animation alone, so that it is not requested over again.
void plr_loco_jump_fly_state::request_air_animation() {
  als_inode* als = als_for(*this);
  if (als == nullptr) return;
  static const uint32_t jump = name("jump");
  static const uint32_t double_jump = hero_anim_hash(hero_anim::Double_Jump).value;
  if (layer_plays(als, jump) || layer_plays(als, double_jump)) return;
  als->request_state(string_hash(jump), 0, 0, false, false, 0);
}

// Resolves the controls once per activation. A null zip, wall sprint or yoyo command marks an exit
// the node does not route. Jump and double jump are bound without a route check, because holding
// the jump and double jumping happen inside the flight.
void plr_loco_jump_fly_state::bind_exit_commands(uint32_t) {
  quellan_dvx_player_interface* pi = player_for(*this);
  zip_command = handles_exit_code(EXIT_WITH_ZIP, false) ? command(pi, player_command_zip) : nullptr;
  wall_sprint_command =
      handles_exit_code(EXIT_WITH_WALL_SPRINT, false) ? command(pi, player_command_wall_sprint_attach) : nullptr;
  yoyo_command = handles_exit_code(EXIT_WITH_YOYO, false) ? command(pi, player_command_yoyo) : nullptr;
  jump_command = command(pi, player_command_jump);
  double_jump_command = command(pi, player_command_double_jump);
  handles_attack = handles_exit_code(EXIT_WITH_ATTACK, false) ? 1 : 0;
  handles_dodge = handles_exit_code(EXIT_WITH_DODGE, false) ? 1 : 0;
  handles_ranged_hit_switch = handles_exit_code(EXIT_WITH_RANGED_HIT_SWITCH, false) ? 1 : 0;
}

void plr_loco_jump_fly_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                       uint32_t arg) {
  jump_fly_state::activate(m, n, previous, arg);
  actor* a = get_actor();
  set_player_state(a);
  bind_exit_commands(0);
  quellan_dvx_player_interface* pi = player_for(*this);
  if (pi != nullptr && pi->previous_state_id == hero_state_combat) pi->set_loco_request_id(0);
  if (pi != nullptr) pi->set_surface_lost(false);
  double_jump_used = 0;
  // The flight starts one frame old, so a hold-to-rise jump looks up its first height at that time
  // and not at 0.
  flight_time = hero_world().clock_frame_time();
  stuck_time = 0.0f;
  last_position = position(a);
  spare_line.reset();
  const float default_drag = hero_global_values().default_drag_coefficient;
  // Coming from a swing, the flight keeps a quarter of the swing's drag; frame_advance later
  // lowers it to the default if it is higher.
  const float drag = pi != nullptr && pi->previous_state_id == hero_state_swing
                         ? pi->get_swing_drag() * swing_drag_factor
                         : default_drag;
  physical_interface* ph = physical_for(*this);
  if (ph != nullptr) {
    ph->drag_coefficient = drag;
    ph->drag_min_speed = 0.0f;
    ph->drag_horz_scale = 1.0f;
    ph->drag_up_scale = 1.0f;
    ph->drag_down_scale = 1.0f;
    ph->set_gravity_enabled(true);
    ph->gravity_direction = vector3d(0.0f, -1.0f, 0.0f);
  }
  if (pi != nullptr) {
    pi->reset_orientation_filters();
    // The distance of the launch just made counts as covered, so update_hold_jump adds only the
    // steps beyond it.
    hold_distance_mark = pi->get_hold_jump_distance();
  }
}

// Hands the hero on in a neutral condition: gravity down, no drag, no pendulums or web, and no
// jump record or kind that would steer the next flight. The loco request id is not cleared here,
// since frame_advance may just have set it for what follows. The base goes last.
void plr_loco_jump_fly_state::deactivate(const state_graph_node* next) {
  physical_interface* ph = physical_for(*this);
  if (ph != nullptr) ph->gravity_direction = vector3d(0.0f, -1.0f, 0.0f);
  standing_interface* si = standing_for(*this);
  if (si != nullptr) si->set_bit(standing_interface::flag_adv_standing, false);
  if (ph != nullptr) {
    ph->drag_coefficient = 0.0f;
    ph->drag_min_speed = 0.0f;
    ph->drag_horz_scale = 1.0f;
    ph->drag_up_scale = 1.0f;
    ph->drag_down_scale = 1.0f;
    ph->set_pendulum(2, nullptr);
    ph->set_pendulum(3, nullptr);
  }
  quellan_dvx_player_interface* pi = player_for(*this);
  if (pi != nullptr) {
    pi->break_web(0, true);
    pi->restore_air_thrust();
    set_air_turn_boost(*pi, false);
  }
  set_layer_jump_info(get_ai_core(), nullptr);
  if (pi != nullptr) pi->set_jump_kind(0);
  jump_fly_state::deactivate(next);
}

// ---- landing and surfaces ----

uint32_t plr_loco_jump_fly_state::on_landed(float fall_speed, uint32_t code) {
  const quellan_dvx_player_interface* pi = player_for(*this);
  // A slingshot point throws the hero on purpose: his landing is no fall.
  if (pi != nullptr && pi->previous_state_id == hero_state_slingshot_point) return code;
  return jump_fly_state::on_landed(fall_speed, code);
}

// Answers a hit with impact numbers for the animation, damage, the hit animation and, if that asks
// for it, a turn to face the wall. This is skipped while Fall_Hit_Surface already plays, so one
// impact is not charged twice. The given code comes back unless a wall splat replaces it.
uint32_t plr_loco_jump_fly_state::on_surface_hit(const vector3d& n, const vector3d& v, uint32_t code) {
  static const uint32_t hit_surface = name("Fall_Hit_Surface");
  als_inode* als = als_for(*this);
  if (!layer_plays(als, hit_surface)) {
    actor* a = get_actor();
    const float into = vector3d_dot(v, n);
    if (into < -0.0001f) {
      const float speed = -into;
      const vector3d u = vector3d_unit(vector3d(v.x, 0.75f * v.y, v.z));
      const float c = std::clamp(-vector3d_dot(u, n), -1.0f, 1.0f);
      // This is the angle between the path and the line straight into the surface: 0 head-on, near
      // 90 for a graze. With n = (0, 0, 1) and v = (3, 0, -4), speed is 4, c is 0.8 and the angle
      // about 37 degrees, positive because the side axis is (1, 0, 0).
      float angle = (half_pi - std::asin(c)) * degrees_per_radian;
      const vector3d side = vector3d_unit(vector3d_cross(world_up, n));
      if (vector3d_dot(u, side) < 0.0f) angle = -angle;
      set_float(als, als_param_id::COLLISION_LATERAL_SPEED, speed);
      set_float(als, als_param_id::COLLISION_LATERAL_ANGLE, angle);
      // In radians, unlike the lateral angle: 0 for an upright wall, half_pi for a level surface.
      set_float(als, als_param_id::COLLISION_VERTICAL_ANGLE, std::asin(std::min(1.0f, std::fabs(n.y))));
      // The damage call stands first, so it is made even where the node has no wall splat; the
      // route only decides whether the code changes.
      if (apply_impact_damage(a, speed, angle) && handles_exit_code(EXIT_WITH_WALL_SPLAT, false))
        code = EXIT_WITH_WALL_SPLAT;
      if (als != nullptr) {
        als->request_state(string_hash(hit_surface), 0, 0, false, false, 0);
        // The tiny forced step lets the request take hold now; otherwise the check below could
        // still see the old state and skip the facing.
        als_force_update(als->get_system(), 0.0001f, true);
        if (layer_plays(als, hit_surface)) {
          set_vector(als, als_param_id::DESIRED_FORWARD_VECTOR, vector3d_scale(n, -1.0f));
          set_vector(als, als_param_id::DESIRED_UP_VECTOR, world_up);
          static const uint32_t force_wall_face = name("force_wall_face");
          const vector3d across = vector3d_cross(n, world_up);
          // A surface facing almost straight up or down gives no usable direction to face, so the
          // normal must be clearly off the vertical. The hero also moves half his collision radius
          // toward the surface: a radius of 0.6 moves him 0.3.
          if (als_int_param(*this, force_wall_face, 0) != 0 && vector3d_dot(across, across) >= 0.01f &&
              vector3d_dot(n, n) > 0.0001f && a != nullptr) {
            const float half_radius = 0.5f * a->get_collision_radius();
            matrix4x4 m;
            m.set_from_facing_up(vector3d_scale(n, -1.0f), world_up, vector3d_add_scaled(position(a), n, -half_radius));
            a->set_abs_po(m);
          }
        }
      }
    }
  }
  // Runs even while Fall_Hit_Surface plays. update_hold_jump launches only while flight_time is
  // below the charge time, so raising it to that value stops the rise though the button stays
  // down.
  if (n.y < -0.7f) {
    // A ceiling ends the hold-to-rise jump.
    player_jump_info* info = jump_info();
    if (info != nullptr && info->is_rorev()) flight_time = info->get_max_charge_time();
  }
  return code;
}

// ---- the frame ----

bool plr_loco_jump_fly_state::can_crawl() { return handles_exit_code(EXIT_WITH_CRAWL, false); }

bool plr_loco_jump_fly_state::wants_wallplant() {
  return is_down(jump_command) && handles_exit_code(EXIT_WITH_WALLPLANT, false);
}

bool plr_loco_jump_fly_state::can_swing() {
  quellan_dvx_player_interface* pi = player_for(*this);
  return pi != nullptr && pi->try_start_swing();
}

// The interface's zip start with nothing forced: in the air a zip comes
// from a tap of ZIP, ZIP held on a live override anchor, or ZIP up just
// after a launch off a wall.
bool plr_loco_jump_fly_state::try_zip() {
  quellan_dvx_player_interface* pi = player_for(*this);
  return pi != nullptr && pi->try_zip(false, false);
}

// A code from the shared step other than a landing skips the flight's own work. A landing still
// passes through the jump input, which can turn it into a jump, and through the hold or wall
// motion before it leaves by the tail. The later checks stand in order of priority, and one that
// returns directly also skips the tail's push and JUMP_DIRECTION.
uint32_t plr_loco_jump_fly_state::frame_advance(float dt) {
  frame_refs_scope refs(*this);
  uint32_t code = jump_fly_state::frame_advance(dt);
  actor* a = get_actor();
  quellan_dvx_player_interface* pi = player_for(*this);
  physical_interface* ph = physical_for(*this);
  als_inode* als = als_for(*this);
  ai_core* core = get_ai_core();
  if (pi == nullptr) return code;
  int32_t kind = pi->get_jump_kind();

  if (code != NO_EXIT && code != EXIT_WITH_LAND) goto tail;

  // Where the node routes no jump, the charge is released and the flight goes on.
  if (pi->frame_input_query(dt)) {
    if (handles_exit_code(EXIT_WITH_JUMP, false))
      code = EXIT_WITH_JUMP;
    else
      pi->release_jump_charge(false);
  }
  {
    als::state_machine* layer = als_layer0_for(*this);
    static const uint32_t no_thrusters = hero_anim_hash(hero_anim::disable_flight_thrusters).value;
    static const uint32_t no_wall_grind = hero_anim_hash(hero_anim::disable_wall_grind).value;
    bool steering = allowed_by(layer, no_thrusters);
    const bool wall_grind_allowed = allowed_by(layer, no_wall_grind);

    player_jump_info* info = jump_info();
    // For a hold-to-rise jump the helper's answer replaces the animation's thruster permission,
    // and the helper moves flight_time itself.
    if (info != nullptr && info->is_rorev())
      steering = update_hold_jump(dt);
    else
      flight_time += dt;

    kind = pi->get_jump_kind();
    // These kinds fly along a wall. Losing it gives a fall, which leaves by the tail; a code
    // already set is kept.
    if (kind == jump_kind_wall_zip || kind == jump_kind_crawl || kind == jump_kind_crawl_lateral)
      code = follow_crawl_jump_wall(dt, code, true);
    if (code != NO_EXIT) goto tail;

    // Steering: under the stick, or, while the animation holds the
    // thrusters off, toward the nearest registered entity until the
    // animation's action moment.
    if (steering) {
      pi->air_control(dt, nullptr, false);
    } else {
      static const uint32_t anim_action = hero_anim_hash(hero_anim::ANIM_ACTION).value;
      if (als_float_param(*this, anim_action, 0.0f) <= 0.0f) {
        entity_base* near = hero_world().find_nearest_registered_entity(position(a), steering_search_radius);
        if (near != nullptr) pi->air_control(dt, near, false);
      }
    }

    // A flight from a swing starts with more drag; after a while it decays
    // a step a frame to the default.
    if (ph != nullptr) {
      const float default_drag = hero_global_values().default_drag_coefficient;
      if (ph->drag_coefficient > default_drag && flight_time > drag_decay_start)
        ph->drag_coefficient = std::max(default_drag, ph->drag_coefficient - drag_decay_step);
    }

    // No route check is made here: bind_exit_commands leaves wall_sprint_command null where the
    // node has none.
    if (pi->wants_wall_sprint(dt, wall_sprint_command, false)) return EXIT_WITH_WALL_SPRINT;
    if (handles_exit_code(EXIT_WITH_EVADE, false) && pi->wants_evade()) return EXIT_WITH_EVADE;

    // Onto a crawlable surface: the interface's own probes first, then,
    // with the crawl control down, a probe straight up (longer under a
    // ceiling he touches than while he rises).
    if (can_crawl()) {
      bool attached = pi->try_attach_crawl(0, nullptr, false, false, false);
      if (!attached && ph != nullptr && is_down(command(pi, player_command_crawl_attach))) {
        float length = 0.0f;
        if (ph->has_surface_contact() && ph->held_contact_normal.y < -0.7f)
          length = 3.0f;
        else if (ph->velocity.y > 0.0001f)
          length = 1.5f;
        // A hero who is not rising and touches no ceiling leaves length at 0 and gets no upward
        // probe.
        if (length > 0.0f) {
          line_info line;
          line.start = position(a);
          line.end = vector3d_add_scaled(line.start, world_up, length);
          attached = pi->try_attach_crawl(0, &line, false, false, false);
        }
      }
      if (attached) {
        code = EXIT_WITH_CRAWL;
        goto done;
      }
    }

    if (handles_ranged_hit_switch != 0 && player_interface_find_ranged_switch(*pi))
      return EXIT_WITH_RANGED_HIT_SWITCH;

    if (wall_grind_allowed && !carrying_for(*this)) {
      // Where the animation allows grinding and he carries nothing, a crawl jump becomes a plain
      // fall instead of looking for a wall to grind; a wall zip still looks. Going to the tail
      // keeps the push and the direction for that frame.
      if ((kind == jump_kind_crawl || kind == jump_kind_crawl_lateral) && handles_exit_code(EXIT_WITH_FALL, false)) {
        code = EXIT_WITH_FALL;
        goto tail;
      }
      if (handles_exit_code(EXIT_WITH_WALL_GRIND, false) && find_wall_grind()) return EXIT_WITH_WALL_GRIND;
    }

    // Pick-ups start from the air without ending the flight.
    if (player_interface_prepare_grab_civilian(*pi)) {
      player_interface_start_pick_up_civilian(*pi);
    } else if (player_interface_prepare_pick_up_object(*pi)) {
      if (ph != nullptr) {
        ph->cancel_velocity(ph->gravity_direction, true);
        ph->apply_force(vector3d_scale(world_up, hop_up_push), false);
      }
      player_interface_start_pick_up_object(*pi);
    }

    // Only the attack check further down uses this; a busy action processor does not hold back the
    // other exits.
    bool action_busy = false;
    if (core != nullptr) {
      info_node* module = core->get_inode(action_processor_kind);
      if (module != nullptr && module->is_a(ai_action_processor_inode::mash_class_hash))
        action_busy = static_cast<ai_action_processor_inode*>(module)->is_busy();
    }

    if (handles_exit_code(EXIT_WITH_SWING, false) && can_swing()) {
      if (pi->state_id == hero_state_wall_grind) {
        // Off a wall the swing starts as a jump away from the wall.
        matrix4x4 m;
        m.set_from_facing_up(row(a, 2), pi->get_line_record()->hit_normal, position(a));
        pi->set_aux_matrix(m);
        if (is_wall_grind_attached()) {
          pi->start_cooldown_1(-1.0f, false);
          pi->set_surface_launch(true);
        }
        pi->on_web_attached();
        // The exit is a jump, not a swing; the request id tells which kind of jump is wanted.
        pi->set_loco_request_id(jump_kind_wall_to_swing);
        pi->start_cooldown_3(0.3f, false);
        return EXIT_WITH_JUMP;
      }
      return EXIT_WITH_SWING;
    }
    if (handles_exit_code(EXIT_WITH_ZIP, false)) {
      if (try_zip()) {
        int32_t zip_kind = jump_kind_zip;
        entity_handle anchor = 0;
        pi->get_zip_override_anchor(&anchor);
        // The first match decides. A running cooldown 1 gives the wall zip; otherwise a stick
        // below 0.1 with neither focus target nor anchor gives jump_kind_air_zip_up. A stick of
        // 0.3, or a target, keeps the plain zip.
        if (pi->is_cooldown_1())
          zip_kind = jump_kind_wall_zip;
        else if (move_magnitude(pi) < zip_stick_dead_zone && pi->get_focus_target() == 0 && anchor == 0)
          zip_kind = jump_kind_air_zip_up;
        pi->set_loco_request_id(zip_kind);
        // Handed back for the next flight; double_jump_used still blocks a second double jump in
        // this one.
        pi->set_double_jump_available(true);
        return EXIT_WITH_ZIP;
      }
      // A fast fall is saved by a fresh double-jump press (not off a wall).
      if (pi->get_average_velocity()->y <= splat_save_speed && freshly_pressed(double_jump_command) &&
          pi->state_id != hero_state_wall_grind) {
        // Leaves by the zip exit with a kind of its own. The average fall speed must reach 50: a y
        // of -60 counts, -40 does not. can_double_jump refuses a flight of this kind.
        pi->set_loco_request_id(jump_kind_splat_save);
        pi->set_double_jump_available(true);
        return EXIT_WITH_ZIP;
      }
    }
    if (handles_dodge != 0 && hero_world().is_dodge_requested(*pi, dt)) return EXIT_WITH_DODGE;
    if (!action_busy && handles_attack != 0 && player_interface_has_chosen_attack(*pi)) return EXIT_WITH_ATTACK;
    if (handles_exit_code(EXIT_WITH_POLE_SWING, false) && pi->try_pole_swing(false))
      return EXIT_WITH_POLE_SWING;
    // The put-downs hop the hero up by 20 every frame they are asked; a node
    // without a follow-up would keep him in the flight and climbing, so
    // they are offered only where the node routes them.
    if (handles_exit_code(EXIT_WITH_PUT_DOWN_AI, false) && player_interface_prepare_put_down_civilian(*pi)) {
      pi->set_double_jump_available(true);
      if (ph != nullptr) {
        ph->cancel_velocity(ph->gravity_direction, true);
        ph->apply_force(vector3d_scale(world_up, hop_up_push), false);
        ph->flags |= physical_interface::flag_run_when_animation_driven;
      }
      return EXIT_WITH_PUT_DOWN_AI;
    }
    if (handles_exit_code(EXIT_WITH_PUT_DOWN_OBJ, false) && player_interface_prepare_put_down_object(*pi)) {
      pi->set_double_jump_available(true);
      if (ph != nullptr) {
        ph->cancel_velocity(ph->gravity_direction, true);
        ph->apply_force(vector3d_scale(world_up, hop_up_push), false);
      }
      return EXIT_WITH_PUT_DOWN_OBJ;
    }
    if (handles_exit_code(EXIT_WITH_WALLPLANT, false) && wants_wallplant() && pi->can_wallplant()) {
      pi->set_wall_plant_flag(true);
      if (a != nullptr) entity_orient_to(a, vector3d(0.0f, 0.0f, 0.0f), world_up, 0);
      return EXIT_WITH_WALLPLANT;
    }
    // A double jump stays in this flight and returns no exit, and the yoyo is not looked at in
    // that frame.
    if (can_double_jump() && freshly_pressed(double_jump_command)) {
      start_double_jump();
    } else if (yoyo_command != nullptr && freshly_pressed(yoyo_command) && pi->can_yoyo()) {
      bool holds_nothing = true;
      if (core != nullptr) {
        info_node* module = core->get_inode(carry_kind);
        if (module != nullptr && module->is_a(std_carry_inode::mash_class_hash))
          holds_nothing = static_cast<std_carry_inode*>(module)->carried_actors.empty();
      }
      if (holds_nothing) return EXIT_WITH_YOYO;
    }

    static const uint32_t hit_surface = name("Fall_Hit_Surface");
    if (ph != nullptr && layer_plays(als, hit_surface))
      set_vector(als, als_param_id::DESIRED_FORWARD_VECTOR, vector3d_scale(ph->held_contact_normal, -1.0f));
  }

tail:
  if (code == NO_EXIT || code == EXIT_WITH_FALL) {
    push_out_of_obstruction(dt);
    // The number follows the hero's tilt: 10 when his up axis is within about 45 degrees of
    // vertical, else 4 or 6 as his side axis dips or rises, and 9 when that axis is level. Tilted
    // over with a side axis y of -0.2, he gets 4.
    float direction = 9.0f;
    if (row(a, 1).y > 0.707f)
      direction = 10.0f;
    else if (row(a, 0).y < -0.0001f)
      direction = 4.0f;
    else if (row(a, 0).y > 0.0001f)
      direction = 6.0f;
    set_float(als, als_param_id::JUMP_DIRECTION, direction);
  }
done:
  if (code == EXIT_WITH_CRAWL) pi->block_armed = 0;
  return code;
}
