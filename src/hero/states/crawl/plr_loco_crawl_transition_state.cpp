/*
 * Carries the hero from the surface he crawls on to the one held in the player interface's line
 * record, which supplies the attach point and normal. Entry registers a counting callback for the
 * arrival event, notes the offset to the attach point and decides how much velocity is carried on.
 * Each frame the base class advances first; once arrival is seen, the surface is probed again or
 * the hero is held in place, and then the exits are tested. The animation sync picks the follow-up
 * animation from the hero's orientation. Leaving removes the callback and turns gravity back on.
 */
#include "hero/states/crawl/plr_loco_crawl_transition_state.h"

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/bases/state_bases.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "anim/mocomp/movement/crawl_transition_target.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/events/event.h"
#include "entity/events/event_callback.h"
#include "entity/model/entity_names.h"
#include "entity/events/event_callback.h"
#include "hero/names/hero_names.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/attacks/attack_roster.h"
#include "hero/interface/hero_world.h"
#include "hero/states/hero_state_support.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/entities/entity_sound_event.h"
#include "physics/collision/queries/line_info.h"

using namespace hero_state;

namespace {

// Whether the hero is in water: his AI core counts a water box he is in.
bool in_water(const ai_core* core) { return core != nullptr && !core->water_boxes.empty(); }

// Request ids set just before the swing and zip exits in frame_advance; the swing leaves with the
// jump code, so its id is what marks it.
constexpr int32_t request_surface_to_swing = 40;
constexpr int32_t request_surface_to_zip = 37;
// The jump kinds whose velocity is not carried into a turn.
constexpr int32_t jump_kind_uncarried_a = 3;
constexpr int32_t jump_kind_uncarried_b = 4;
// The re-probe reaches this far past the arrival offset.
constexpr float arrival_probe_reach = 1.5f;
// The animation's turn type while the hero is held at the arrival point.
constexpr float held_at_arrival = 9.0f;
// Compared with the y of the hero's up axis: for a unit axis, 0.7 is a tilt of about 45 degrees
// from upright.
constexpr float floor_up_y = 0.7f;

// Enough for comparing two speeds, since squaring keeps their order and saves the square roots.
float length_squared(const vector3d& v) { return vector3d_dot(v, v); }

}  // namespace

plr_loco_crawl_transition_state::plr_loco_crawl_transition_state()
    : player_state_id_to_set(hero_state_crawl), destination_reached(0), pad_arrival_{0, 0, 0},
      surface_offset(0.0f, 0.0f, 0.0f) {}

void plr_loco_crawl_transition_state::post_unmash() {
  crawl_transition_state::post_unmash();
  anim_dest_reached_events = event_callback_ref();
}

// Removes the callback if deactivate has not: deactivate empties the handle, so the id test keeps
// it from being removed twice. The actor is fetched before the base class releases its members.
void plr_loco_crawl_transition_state::release_members() {
  actor* a = get_actor();
  if (a != nullptr && anim_dest_reached_events.callback_id != 0)
    anim_dest_reached_events.remove(a->handle, event_id::ANIM_DEST_REACHED);
  anim_dest_reached_events = event_callback_ref();
  crawl_transition_state::release_members();
}

// Read from the line record on each call, so a surface found by the re-probe in frame_advance
// shows here at once. Without a player the result is a zero vector.
vector3d plr_loco_crawl_transition_state::get_attach_normal() {
  quellan_dvx_player_interface* pi = player_for(*this);
  return pi != nullptr ? pi->get_line_record()->hit_normal : vector3d(0.0f, 0.0f, 0.0f);
}

vector3d plr_loco_crawl_transition_state::get_attach_point() {
  quellan_dvx_player_interface* pi = player_for(*this);
  return pi != nullptr ? pi->get_line_record()->hit_position : vector3d(0.0f, 0.0f, 0.0f);
}

bool plr_loco_crawl_transition_state::is_external() {
  quellan_dvx_player_interface* pi = player_for(*this);
  return pi != nullptr && pi->is_crawl_transition_1();
}

bool plr_loco_crawl_transition_state::is_second_surface() {
  quellan_dvx_player_interface* pi = player_for(*this);
  return pi != nullptr && pi->is_crawl_transition_2();
}

void plr_loco_crawl_transition_state::set_player_state(actor* hero) {
  announce_hero_state_id(hero, player_state_id_to_set, false);
}

// Stores an orientation with the surface normal as up and the hero's present facing kept as far as
// that allows. Only the player's aux matrix changes; the hero himself is not turned.
void plr_loco_crawl_transition_state::face_surface() {
  actor* a = get_actor();
  quellan_dvx_player_interface* pi = player_for(*this);
  if (a == nullptr || pi == nullptr) return;
  matrix4x4 m;
  m.set_from_facing_up(row(a, 2), pi->get_line_record()->hit_normal, position(a));
  pi->set_aux_matrix(m);
}

void plr_loco_crawl_transition_state::activate(state_machine* m, const state_graph_node* n,
                                               const state_graph_node* previous, uint32_t arg) {
  // The actor is the machine's until the base activation binds the state.
  actor* a = m != nullptr ? m->get_actor() : nullptr;
  quellan_dvx_player_interface* pi = player_of(a);
  if (pi != nullptr) pi->set_jump_press_taken(false);
  player_state_id_to_set = hero_state_crawl;
  set_player_state(a);
  if (pi != nullptr) pi->set_mode_flags(true, true);
  // Registered before the base activation, so an arrival raised during it is still counted and is
  // handled on the first frame.
  if (a != nullptr) {
    anim_dest_reached_events.add(a->handle, event_id::ANIM_DEST_REACHED, event_count_callback, 0);
    anim_dest_reached_events.count = 0;
  }
  crawl_transition_state::activate(m, n, previous, arg);
  destination_reached = 0;
  // Points from the hero to the surface: at x 9.5 with the attach point at x 10 it is 0.5 along x.
  // It is measured again on arrival.
  surface_offset = vector3d_sub(get_attach_point(), position(a));
  static const uint32_t use_standing = hero_anim_hash(hero_anim::use_standing).value;
  standing_interface* si = standing_of(a);
  // Asked only after the base activation has bound the state; an animation without the parameter
  // reads as 0 and leaves the flag alone.
  if (als_int_param(*this, use_standing, 0) != 0 && si != nullptr)
    si->set_bit(standing_interface::flag_allow_manage, true);
  static const uint32_t wall_attach = string_hash("wall_attach").value;
  if (a != nullptr) entity_post_sound_event(a, wall_attach);
  if (pi == nullptr) return;
  pi->set_timed_flag_b(false, 0.0f);
  pi->set_timed_flag_a(false, 0.0f);
  const int32_t before = pi->previous_state_id;
  const int32_t kind = pi->get_jump_kind();
  // These entries start the recovery with its flag set and carry no velocity; the early return
  // skips the speed comparison below.
  if (before == hero_state_combat || before == hero_state_wall_sprint ||
      (before == hero_state_jump && (kind == jump_kind_uncarried_a || kind == jump_kind_uncarried_b))) {
    pi->start_landing_recovery(0.0f, true);
    pi->set_carried_velocity(vector3d(0.0f, 0.0f, 0.0f));
    return;
  }
  pi->start_landing_recovery(0.0f, false);
  // TODO(hero): the jump-hold flag is cleared here before the velocity is
  // carried on, but which of the interface's bytes it is, and what reads
  // it, is not known.
  physical_interface* ph = physical_of(a);
  // The faster of the two is carried: a body speed of 5 against a smoothed 4 compares 25 with 16
  // and keeps the body's.
  const vector3d body = ph != nullptr ? ph->velocity : vector3d(0.0f, 0.0f, 0.0f);
  const vector3d motion = *pi->get_average_velocity();
  // The smoothed motion wins a tie.
  pi->set_carried_velocity(length_squared(body) > length_squared(motion) ? body : motion);
}

void plr_loco_crawl_transition_state::deactivate(const state_graph_node* next) {
  actor* a = get_actor();
  quellan_dvx_player_interface* pi = player_for(*this);
  if (pi != nullptr) {
    pi->set_mode_flags(false, false);
    pi->set_jump_press_taken(false);
    pi->set_surface_lost(false);
  }
  if (a != nullptr && anim_dest_reached_events.callback_id != 0)
    anim_dest_reached_events.remove(a->handle, event_id::ANIM_DEST_REACHED);
  anim_dest_reached_events = event_callback_ref();
  crawl_transition_state::deactivate(next);
  standing_interface* si = standing_of(a);
  if (si != nullptr) {
    si->set_bit(standing_interface::flag_adv_standing, false);
    si->set_bit(standing_interface::flag_allow_manage, true);
  }
  physical_interface* ph = physical_of(a);
  if (ph != nullptr) ph->set_gravity_enabled(true);
}

// The target is searched for before the next animation is requested. Water is tested first, so a
// hero in water with level facing gets Swimming even when upright. Out of water, an up y of 1 on a
// floor gives Idle_Walk_Run and 0 on a wall gives Crawling.
void plr_loco_crawl_transition_state::sync_als_vectors(als_inode* als) {
  crawl_transition_state::sync_als_vectors(als);
  actor* a = get_actor();
  crawl_transition_mocomp_find_target(a);
  if (als == nullptr) return;
  hero_anim next = hero_anim::Crawling;
  if (in_water(get_ai_core()) && row(a, 2).y <= 0.0f)
    next = hero_anim::Swimming;
  else if (row(a, 1).y > floor_up_y)
    next = hero_anim::Idle_Walk_Run;
  als->request_state(hero_anim_hash(next), 0, 0, false, false, 0);
}

uint32_t plr_loco_crawl_transition_state::frame_advance(float dt) {
  const frame_refs_scope refs(*this);
  const uint32_t code = crawl_transition_state::frame_advance(dt);
  actor* a = get_actor();
  quellan_dvx_player_interface* pi = player_for(*this);
  if (code == NO_EXIT) {
    if (a == nullptr || pi == nullptr) return NO_EXIT;
    // Several reports within one frame are one arrival.
    if (anim_dest_reached_events.count > 0) {
      surface_offset = vector3d_sub(get_attach_point(), position(a));
      destination_reached = 1;
      anim_dest_reached_events.count = 0;
    }
    // The flag stays set until the next activation, so the surface is probed on every later frame
    // that the base class reports no exit.
    if (destination_reached != 0) {
      const vector3d at = position(a);
      line_info line;
      // The reach is a factor on the offset, not a distance added: an offset of 0.5 probes 0.75
      // from the hero, 0.25 beyond the surface. A hit replaces the line record that the attach
      // point and normal come from.
      if (probe(at, vector3d_add_scaled(at, surface_offset, arrival_probe_reach), &line)) {
        *pi->get_line_record() = line;
      } else {
        // Held where he arrived until the turn ends.
        set_float(als_for(*this), als_param_id::CRAWL_TRANSITION_TYPE, held_at_arrival);
        // Undoes the offset: attach point x 10 less 0.5 puts him back at 9.5, where he arrived.
        a->set_abs_position(vector3d_sub(get_attach_point(), surface_offset));
      }
    }
    const hero_world_services& g = hero_world();
    // The first exit that applies wins. The route is tested before the request, so a check such as
    // try_bounce_jump, which can change the player, does not run for an exit the node lacks.
    if (handles_exit_code(EXIT_WITH_ATTACK, false) && player_interface_has_chosen_attack(*pi)) return EXIT_WITH_ATTACK;
    if (handles_exit_code(EXIT_WITH_FALL, false) && pi->is_surface_lost()) return EXIT_WITH_FALL;
    if (handles_exit_code(EXIT_WITH_DODGE, false) && g.is_dodge_requested(*pi, dt)) return EXIT_WITH_DODGE;
    // A hero who came from standing or a running grind gets no bounce.
    const bool from_ground =
        pi->previous_state_id == hero_state_standing || pi->previous_state_id == hero_state_running_grind;
    if (handles_exit_code(EXIT_WITH_JUMP, false) && !from_ground && pi->try_bounce_jump(false))
      return EXIT_WITH_JUMP;
    return NO_EXIT;
  }
  // A finished turn counts as success only if the motion target still exists; otherwise he falls,
  // whether or not the node routes a fall.
  if (code == EXIT_WITH_SUCCESS) return crawl_transition_mocomp_has_target(a) ? EXIT_WITH_SUCCESS : EXIT_WITH_FALL;
  if (pi == nullptr) return code;
  // Reached only when the base class ends the state with a code other than success. A swing or zip
  // that starts replaces that code. The test is for a swing route, but the code returned is the
  // jump's.
  if (handles_exit_code(EXIT_WITH_SWING, false) && pi->try_start_swing()) {
    face_surface();
    pi->set_loco_request_id(request_surface_to_swing);
    return EXIT_WITH_JUMP;
  }
  if (handles_exit_code(EXIT_WITH_ZIP, false) && pi->try_zip(false, false)) {
    face_surface();
    pi->start_cooldown_1(-1.0f, false);
    pi->set_loco_request_id(request_surface_to_zip);
    return EXIT_WITH_ZIP;
  }
  return code;
}
