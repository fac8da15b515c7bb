#include "hero/states/wall/plr_loco_wallplant_state.h"

#include <cmath>

#include "ai/framework/states/bases/state_bases.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/pathfinding/entity_orient.h"
#include "anim/als/frame/als_frame_registry.h"
#include "anim/mocomp/mocomp_math.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"
#include "hero/names/hero_names.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/attacks/attack_roster.h"
#include "hero/player_interface/attacks/combo_move_tracker_hooks.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/states/hero_state_support.h"
#include "hero/states/safe_frame.h"
#include "hero/traversal/anchor_queries.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"
#include "physics/collision/queries/local_collision_query.h"

using namespace hero_state;

namespace {

const vector3d world_up(0.0f, 1.0f, 0.0f);

// The plant line runs this far into the wall from the hero's centre; the
// sphere that looks for the wall when it misses has the same radius.
constexpr float plant_reach = 2.5f;
// The hero hangs this far out from the wall's surface.
constexpr float wall_offset = 0.55f;
// Beyond this angle either way the wall is met head-on.
constexpr float head_on_degrees = 120.0f;
// The crawl off the plant is kept for a plant this long (never, in play).
constexpr float crawl_plant_time = 999999.0f;
constexpr float hold_switch_on = 0.0001f;
constexpr int32_t wallplant_jump_move = 2002;

constexpr float kind_head_on = 9.0f;
constexpr float kind_right = 4.0f;
constexpr float kind_left = 6.0f;

// The disable bits of a command control.
constexpr uint16_t control_disabled = game_control::flag_disabled | game_control::flag_disabled_2;

// The hero's centre: half his height up his own up axis.
vector3d hero_centre(const actor* a) {
  return vector3d_add_scaled(position(a), row(a, 1), 0.5f * render_scale_of(a).y);
}

}  // namespace

wallplant_timing* wallplant_timing_of(player_interface* pi) {
  void* block = pi != nullptr ? pi->get_wallplant_block() : nullptr;
  return static_cast<wallplant_timing*>(block);
}

plr_loco_wallplant_state::plr_loco_wallplant_state()
    : wall_normal(0.0f, 0.0f, 0.0f),
      to_wall_angle(0.0f),
      plant_timer(),
      released(0),
      pad_released_{},
      jump_control(nullptr) {}

void plr_loco_wallplant_state::post_unmash() {
  enhanced_state::post_unmash();
  plant_timer.reset();
}

void plr_loco_wallplant_state::release_members() { enhanced_state::release_members(); }

void plr_loco_wallplant_state::bind_jump_control(uint32_t) {
  jump_control = command(player_for(*this), player_command_jump);
}

void plr_loco_wallplant_state::register_state_id(actor* hero) {
  announce_hero_state_id(hero, hero_state_wall_plant, true);
}

float plr_loco_wallplant_state::plant_kind(float angle) {
  if (std::fabs(angle) > head_on_degrees) return kind_head_on;
  return angle >= 0.0f ? kind_right : kind_left;
}

void plr_loco_wallplant_state::activate(state_machine* m, const state_graph_node* n,
                                        const state_graph_node* previous, uint32_t arg) {
  enhanced_state::activate(m, n, previous, arg);
  actor* a = get_actor();
  register_state_id(a);
  bind_jump_control(0);
  plant_timer.remaining = 0.0f;
  released = 0;

  quellan_dvx_player_interface* pi = player_for(*this);
  physical_interface* ph = physical_for(*this);
  if (ph != nullptr) {
    ph->set_physics_enabled(true);
    ph->set_gravity_enabled(false);
    if (pi != nullptr) {
      pi->start_landing_recovery(2.0f, false);
      // The faster of the body's and the smoothed motion goes on to the
      // jump off the wall; the smoothed one wins a tie.
      const vector3d body = ph->velocity;
      const vector3d motion = pi->get_velocity();
      pi->set_carried_velocity(vector3d_length_squared(body) > vector3d_length_squared(motion) ? body : motion);
    }
    ph->cancel_velocity(vector3d(0.0f, -1.0f, 0.0f), true);
    ph->cancel_velocity(vector3d(0.0f, 0.0f, 0.0f), true);
  }

  // The plant line: from the hero's centre straight into the wall the
  // probe found. When it misses, a sphere round the hero looks for the
  // wall's entity; the probe's own hit stays the plant point either way (a
  // missed line holds no surface to plant on).
  line_info kept = pi != nullptr ? *pi->get_wall_sprint_record() : line_info();
  kept.remove_from_check_list();
  line_info line;
  const vector3d start = hero_centre(a);
  if (!probe(start, vector3d_add_scaled(start, kept.hit_normal, -plant_reach), &line)) {
    line = kept;
    line.start = start;
    line.end = vector3d_add_scaled(start, kept.hit_normal, -plant_reach);
    vector3d point, normal;
    entity_base* touched = nullptr;
    if (sphere_collision_check(position(a), plant_reach,
                               local_collision::shared_entfilter(local_collision::shared_entfilter_entity_no_capsules),
                               local_collision::shared_static_filter(local_collision::shared_static_filter_sphere_test),
                               point, normal, &touched))
      line.hit_entity = touched != nullptr ? touched->handle : 0;
    else
      line = kept;
  }
  line.remove_from_check_list();
  if (pi != nullptr) *pi->get_line_record() = line;
  wall_normal = line.hit_normal;

  to_wall_angle = -signed_angle_degrees(row(a, 2), row(a, 0), wall_normal);
  als_inode* als = als_for(*this);
  set_float(als, als_param_id::TO_WALL_ANGLE, to_wall_angle);

  if (a != nullptr) a->set_abs_position(vector3d_add_scaled(line.hit_position, wall_normal, wall_offset));

  // Along the wall: R runs across it, U up it. A wall normal along world up
  // (a floor probe) has no across; the hero's own side stands in.
  vector3d across = vector3d_cross(wall_normal, world_up);
  if (frame_is_degenerate(wall_normal, world_up)) across = row(a, 0);
  vector3d up = vector3d_unit(vector3d_cross(across, wall_normal));
  if (!(vector3d_length_squared(up) > 0.0001f)) up = row(a, 1);
  const float kind = plant_kind(to_wall_angle);
  vector3d facing;
  if (kind == kind_head_on)
    facing = vector3d_scale(wall_normal, -1.0f);
  else if (kind == kind_right)
    facing = vector3d_scale(across, -1.0f);
  else
    facing = across;
  if (a != nullptr) entity_orient_to(a, safe_forward(facing, up, row(a, 2)), up, false);
  set_float(als, als_param_id::JUMP_DIRECTION, kind);

  if (als != nullptr) {
    static const string_hash wallplant = hero_anim_hash(hero_anim::Wallplant);
    als->request_state(wallplant, 0, 1, false, true, 0);
    als_force_update(als->get_system(), 0.0001f, true);
  }
  // TODO(hero): player_interface::set_last_surface_normal(wall_normal): what
  // reads the last surface's normal is not known, so the interface keeps
  // none.
}

void plr_loco_wallplant_state::deactivate(const state_graph_node* next) {
  actor* a = get_actor();
  // Unparenting keeps his world transform.
  if (a != nullptr) a->set_parent_rel(nullptr);
  quellan_dvx_player_interface* pi = player_for(*this);
  if (pi != nullptr) {
    pi->set_double_jump_available(true);
    // No new plant for the release timer's default half second.
    pi->start_cooldown_7(-1.0f, false);
  }
  physical_interface* ph = physical_for(*this);
  if (ph != nullptr) ph->set_gravity_enabled(true);
  enhanced_state::deactivate(next);
}

uint32_t plr_loco_wallplant_state::exit_with_jump() {
  quellan_dvx_player_interface* pi = player_for(*this);
  if (pi != nullptr && pi->is_mode_locked()) return NO_EXIT;
  report_combo_move_b(wallplant_jump_move, 0.0f);
  return EXIT_WITH_JUMP;
}

uint32_t plr_loco_wallplant_state::exit_with_attack() {
  quellan_dvx_player_interface* pi = player_for(*this);
  if (pi != nullptr && pi->is_mode_locked()) return NO_EXIT;
  return EXIT_WITH_ATTACK;
}

uint32_t plr_loco_wallplant_state::frame_advance(float dt) {
  const frame_refs_scope refs(*this);
  const uint32_t exit = enhanced_state::frame_advance(dt);
  actor* a = get_actor();
  quellan_dvx_player_interface* pi = player_for(*this);
  set_float(als_for(*this), als_param_id::TO_WALL_ANGLE, to_wall_angle);
  plant_timer.remaining += dt;

  // Held on the wall; a wall that is an entity takes him with it.
  if (a != nullptr && a->parent == nullptr && pi != nullptr) {
    const line_info* wall = pi->get_line_record();
    a->set_abs_position(vector3d_add_scaled(wall->hit_position, wall->hit_normal, wall_offset));
    if (wall->hit_entity != 0) a->set_parent_rel(entity_base_from_handle(wall->hit_entity));
  }
  if (exit != NO_EXIT) return exit;

  if (released == 0) {
    const game_control* c = jump_control;
    const uint16_t flags = c != nullptr ? c->flags : 0;
    if (c == nullptr || !c->is_down(false) ||
        ((flags & control_disabled) == 0 && (flags & game_control::flag_released) != 0)) {
      released = 1;
    } else if (pi != nullptr) {
      const wallplant_timing* t = wallplant_timing_of(pi);
      if (t != nullptr && plant_timer.remaining > t->hold_release_time && t->hold_release_switch > hold_switch_on)
        released = 1;
    }
  }
  if (a != nullptr && !hero_world().play_area_contains(position(a))) released = 1;

  const wallplant_timing* t = wallplant_timing_of(pi);
  const float jump_delay = t != nullptr ? t->jump_delay : 0.0f;
  if (handles_exit_code(EXIT_WITH_JUMP, false) && released != 0 && plant_timer.remaining > jump_delay) {
    const uint32_t code = exit_with_jump();
    if (code != NO_EXIT) return code;
  }
  if (handles_exit_code(EXIT_WITH_CRAWL, false) && plant_timer.remaining > crawl_plant_time) {
    if (jump_control != nullptr) jump_control->flags |= game_control::flag_suppressed;
    return EXIT_WITH_CRAWL;
  }
  if (pi == nullptr) return exit;
  if (handles_exit_code(EXIT_WITH_ATTACK, false) && player_interface_has_chosen_attack(*pi))
    return exit_with_attack();
  if (handles_exit_code(EXIT_WITH_WALL_EVADE, false) && pi->wants_evade()) return EXIT_WITH_WALL_EVADE;
  if (handles_exit_code(EXIT_WITH_CRAWL, false) && pi->try_attach_crawl(0, nullptr, false, false, false))
    return EXIT_WITH_CRAWL;
  return exit;
}
