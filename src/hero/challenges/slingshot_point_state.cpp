/*
 * Plays the slingshot as extra phases on top of the strength test: the base class runs the pull,
 * and this code adds the webs, the launch and the flight. Activation takes the request from the
 * player and saves what a flight will change. After a won pull, frame_advance either throws the
 * hero at a target and exits at once, or sets up a ballistic arc that fly follows until the hero
 * nears the landing point, touches something, drops too low or stops. Deactivation puts the saved
 * values back, so it must work from whichever phase the state is left in.
 */
#include "hero/challenges/slingshot_point_state.h"

#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/bases/state_bases.h"
#include "ai/names/state_exit_code.h"
#include "anim/als/als_variable_names.h"
#include "core/debug/debug.h"
#include "core/math/matrix4x4.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/measures/distance_clip_range.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_names.h"
#include "hero/challenges/detectors/controller_button_pattern_detector.h"
#include "hero/challenges/detectors/controller_button_pattern_detector_service.h"
#include "interfaces/player/face_button_system.h"
#include "hero/challenges/strength_test_record.h"
#include "hero/interface/hero_hud.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/webs/web_shooter.h"
#include "hero/states/hero_state_support.h"
#include "interfaces/physical/physical_interface.h"

using namespace hero_state;

namespace {

// Gives null for handle 0, for a handle that resolves to nothing and for an object that is not an
// entity_base. Callers resolve the handle again at each use instead of keeping the pointer.
entity_base* resolve_entity(uint32_t handle) {
  keld_base* k = handle != 0 ? entity_from_handle(handle) : nullptr;
  return k != nullptr && k->is_entity_base() ? static_cast<entity_base*>(k) : nullptr;
}

// A null entity reads as the world origin, so callers that care must check before asking.
vector3d position_of(entity_base* e) {
  vector3d p(0.0f, 0.0f, 0.0f);
  if (e != nullptr) e->get_abs_position(p);
  return p;
}

// The fallback is returned by name on failure, so the result does not depend on what a failed
// get_num left in v.
float num_property(entity_base* e, const char* name, float fallback) {
  float v = fallback;
  if (e == nullptr || !e->get_num(string_hash(name), v, 0)) return fallback;
  return v;
}

// The arc's peak and the hero's regain distance are data: a property that
// reads as no number at all keeps its default.
float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// Where the drag coefficient, gravity multiplier and the clip class go
// while the hero flies.
constexpr float flight_clip_distance = 251.0f;
constexpr uint32_t flight_clip_tag = 0xCBADF00Du;
constexpr uint32_t ai_flag_flying = 0x2;

}  // namespace

// V comes from fitting the rise to H and the fall to d.y into the horiz / speed seconds the
// crossing takes. For d = (300, 0, 400), H = 100 and speed 90, horiz is 500 and V is 36 * (1 + 1)
// = 72. Gravity must then be 72 * 72 / 200 = 25.92, a multiplier of about 2.64, and the hero is
// level again after 500 / 90 seconds.
slingshot_launch slingshot_ballistic_launch(const vector3d& d, float height, float speed) {
  // A NaN height also fails this comparison and takes the default.
  const float H = height > 0.0f ? height : slingshot_default_height;
  const float horiz = std::sqrt(d.x * d.x + d.z * d.z);
  slingshot_launch out{vector3d(0.0f, 0.0f, 0.0f), 1.0f};
  // Both formulas below divide by horiz, so near-vertical landings have to leave here.
  if (horiz < 0.01f) {
    // Straight up: no horizontal speed to time the arc by, so it rises at
    // the speed that peaks at H under normal gravity.
    out.velocity = vector3d(0.0f, std::sqrt(2.0f * 9.8f * H), 0.0f);
    out.gravity_multiplier = 1.0f;
    return out;
  }
  // A landing above the peak is taken as level with it, so the root stays
  // real.
  const float under = std::fmax(0.0f, 1.0f - d.y / H);
  const float V = (2.0f * speed * H / horiz) * (1.0f + std::sqrt(under));
  out.velocity = vector3d(speed * d.x / horiz, V, speed * d.z / horiz);
  // Peaking at H with launch speed V needs a gravity of V * V / 2H; dividing by 9.8 turns it into
  // a multiplier of normal gravity.
  out.gravity_multiplier = (V * V / (2.0f * H)) / 9.8f;
  return out;
}

plr_slingshot_point_state::plr_slingshot_point_state()
    : slingshot_request(nullptr),
      web_line{0, 0},
      launch_point(0.0f, 0.0f, 0.0f),
      regain_distance_squared(225.0f),
      saved_drag(0.0f),
      saved_gravity(1.0f),
      forced_region(0),
      saved_clip_class(0),
      saved_invulnerable(0) {}

void plr_slingshot_point_state::post_unmash() {
  plr_strength_test_state::post_unmash();
  slingshot_request = nullptr;
  web_line[0] = web_line[1] = 0;
  forced_region = 0;
}

// The anchor counts as an opponent only when it resolves to an actor; otherwise this is null.
actor* plr_slingshot_point_state::get_opponent() const {
  entity_base* anchor = slingshot_request != nullptr ? resolve_entity(slingshot_request->anchor) : nullptr;
  return anchor != nullptr && anchor->is_actor() ? static_cast<actor*>(anchor) : nullptr;
}

void plr_slingshot_point_state::register_state_id() {
  announce_hero_state_id(get_actor(), hero_state_slingshot_point, false);
}

// On failure starting_category keeps its previous value, so the caller has to look at the result.
bool plr_slingshot_point_state::read_animation_categories() {
  entity_base* anchor = slingshot_request != nullptr ? resolve_entity(slingshot_request->anchor) : nullptr;
  const char* text = nullptr;
  if (anchor == nullptr || !anchor->get_str(string_hash("PLAYER_BEGIN_CATEGORY"), text, 0) || text == nullptr)
    return false;
  starting_category = string_hash(text);
  return true;
}

string_hash plr_slingshot_point_state::get_start_sound_id() {
  entity_base* anchor = slingshot_request != nullptr ? resolve_entity(slingshot_request->anchor) : nullptr;
  const char* text = nullptr;
  if (anchor == nullptr || !anchor->get_str(string_hash("SLINGSHOT_TOS_SOUND_ID"), text, 0) || text == nullptr)
    return string_hash(0u);
  return string_hash(text);
}

// Only a missing record fails. A missing anchor still configures the test, since num_property then
// hands back each default.
bool plr_slingshot_point_state::read_test_settings() {
  if (record == nullptr) return false;
  entity_base* anchor = slingshot_request != nullptr ? resolve_entity(slingshot_request->anchor) : nullptr;
  const float timeout = num_property(anchor, "SLINGSHOT_POINT_NO_PRESS_TIME_OUT", 0.5f);
  const float modifier = num_property(anchor, "SLINGSHOT_POINT_DECREASE_MODIFIER", 0.02f);
  const float increase = num_property(anchor, "SLINGSHOT_POINT_INCREASE_DELTA", 0.1f);
  const float decrease = num_property(anchor, "SLINGSHOT_POINT_DECREASE_DELTA", 0.01f);
  // This is a squared distance, compared with a squared length in fly: the default 225 means 15
  // units. A NaN here would make that comparison false on every frame, and an infinity would end a
  // flight at once.
  regain_distance_squared =
      finite_or(num_property(anchor, "SLINGSHOT_POINT_DISTANCE_TO_TARGET_TO_REGAIN_CONTROL2", 225.0f), 225.0f);
  record->configure(hero_player(), challenge_detector_pull_back, 1.0f, timeout, modifier, increase, decrease, 0, 0, 0,
                    0, 14, 3, true, true);
  return true;
}

void plr_slingshot_point_state::attach_webs() {
  quellan_dvx_player_interface* pi = hero_player();
  // The starting phase calls this every frame; two nonzero handles mean both webs are out and
  // nothing more is fired.
  if ((web_line[0] != 0 && web_line[1] != 0) || pi == nullptr || slingshot_request == nullptr) return;
  web_shooter* shooter = pi->get_web_shooter();
  if (shooter == nullptr) return;
  actor* hero = get_actor();
  const vector3d at = position(hero);
  const uint32_t p1 = slingshot_request->attach_point_1;
  const uint32_t p2 = slingshot_request->attach_point_2;
  const vector3d a = vector3d_sub(position_of(resolve_entity(p1)), at);
  const vector3d b = vector3d_sub(position_of(resolve_entity(p2)), at);
  const vector3d mid = vector3d_scale(vector3d_add(a, b), 0.5f);
  // The sign tells on which side of the line to the midpoint the first attach point lies, so the
  // webs do not cross. With row 1 at (0, 1, 0), a = (-3, 0, 10) and b = (3, 0, 10), mid is (0, 0,
  // 10), the cross product is (-10, 0, 0) and side is 30, so hand 0 gets p1.
  const float side = vector3d_dot(vector3d_cross(mid, row(hero, 1)), a);
  const uint32_t hand_points[2] = {side > 0.0f ? p1 : p2, side > 0.0f ? p2 : p1};
  const vector3d zero(0.0f, 0.0f, 0.0f);
  for (uint32_t hand = 0; hand < 2; ++hand)
    web_line[hand] = shooter->run_fire_web(hand == 0, hand_points[hand], &zero, -1.0f, 30.0f, 30.0f, 0.01f, false);
}

// Zeroing each handle after its web is killed makes repeated calls harmless: the failure phase
// calls this every frame, and deactivate calls it again after a launch.
void plr_slingshot_point_state::release_webs() {
  quellan_dvx_player_interface* pi = hero_player();
  web_shooter* shooter = pi != nullptr ? pi->get_web_shooter() : nullptr;
  if (shooter == nullptr) return;
  for (uint32_t& line : web_line) {
    if (line == 0) continue;
    shooter->run_kill_web(line, -1.0f);
    line = 0;
  }
}

void plr_slingshot_point_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                         uint32_t arg) {
  // The request is taken first: the strength test's activation asks for the
  // anchor as its opponent.
  machine = m;
  quellan_dvx_player_interface* pi = player_for(*this);
  slingshot_request = pi != nullptr ? static_cast<hero_slingshot_test*>(pi->clear_slingshot_test()) : nullptr;
  plr_strength_test_state::activate(m, n, previous, arg);
  web_line[0] = web_line[1] = 0;
  forced_region = 0;
  // Saved here as well as at the launch, because deactivate writes these back even when the hero
  // never flew.
  if (physical_interface* ph = physical_for(*this)) {
    saved_drag = ph->drag_coefficient;
    saved_gravity = ph->gravity_multiplier;
  }
  if (actor* hero = get_actor()) {
    saved_clip_class = hero->get_distance_clip();
    // Only the one bit is kept, so deactivate can OR it back without touching the other flags.
    saved_invulnerable = hero->flags2 & entity_base::flags2_invulnerable;
  }
}

void plr_slingshot_point_state::restore_physics() {
  if (physical_interface* ph = physical_for(*this)) {
    ph->drag_coefficient = saved_drag;
    ph->gravity_multiplier = saved_gravity;
  }
}

// Clearing the hash pairs each force with one unforce, although both the landing and deactivate
// come through here.
void plr_slingshot_point_state::release_region() {
  if (forced_region == 0) return;
  hero_world().unforce_region(forced_region);
  forced_region = 0;
}

// The velocity is 47 along the direction to the target plus 42 straight up, so a level target
// gives 47 forward and 42 up. The pull's ratio plays no part, and drag and gravity stay as they
// are.
void plr_slingshot_point_state::launch_at_target(entity_base* target) {
  actor* hero = get_actor();
  const vector3d dir = vector3d_unit(vector3d_sub(position_of(target), position(hero)));
  if (physical_interface* ph = physical_for(*this))
    ph->set_velocity(vector3d(47.0f * dir.x, 47.0f * dir.y + 42.0f, 47.0f * dir.z));
  if (hero != nullptr) hero->raise_event(event_id::SLINGSHOT_BEGIN_FLY);
}

void plr_slingshot_point_state::ballistic_launch() {
  actor* hero = get_actor();
  physical_interface* ph = physical_for(*this);
  // Maps the ratio 0..1 onto 0.25..1: half a pull gives 0.625. Without a record the launch gets
  // the minimum quarter.
  const float pull = 0.25f + 0.75f * (record != nullptr ? record->get_progress_ratio() : 0.0f);
  if (ai_core* core = get_ai_core()) core->flags |= ai_flag_flying;
  // Taken again just before it is overwritten, so landing restores the value in force at launch,
  // not the one from activation. Drag is treated the same way below.
  if (ph != nullptr) saved_gravity = ph->gravity_multiplier;
  entity_base* anchor = slingshot_request != nullptr ? resolve_entity(slingshot_request->anchor) : nullptr;
  float height = slingshot_default_height;
  if (anchor != nullptr && anchor->is_actor())
    height = finite_or(num_property(anchor, "SLINGSHOT_POINT_MAX_RELATIVE_Y", height), height);
  launch_point = position(hero);
  // Without a request the landing is the launch point itself, which makes the launch go straight
  // up.
  const vector3d landing = slingshot_request != nullptr ? slingshot_request->landing_point : launch_point;
  const slingshot_launch launch =
      slingshot_ballistic_launch(vector3d_sub(landing, launch_point), height, slingshot_horizontal_speed);
  if (ph != nullptr) {
    // Old motion is cancelled before the launch is applied, otherwise it would add to the computed
    // arc.
    ph->cancel_velocity(vector3d(0.0f, 0.0f, 0.0f), true);
    ph->set_gravity_enabled(true);
    saved_drag = ph->drag_coefficient;
    ph->drag_coefficient = 0.0f;
    // Gravity is that of a full pull, while the velocity is scaled by the actual one, so weak
    // pulls fall short: at a quarter of the velocity, both the peak and the level range shrink to
    // a sixteenth.
    ph->gravity_multiplier = launch.gravity_multiplier;
  }
  if (record != nullptr) {
    if (record->detector != nullptr) record->detector->hide_prompts();
    const interfaces_ui_services& fb = interfaces_ui();
    if (fb.face_buttons_exist() && record->finisher_prompt_id >= 0 && fb.is_game_button_shown(record->finisher_prompt_id))
      fb.remove_game_button(record->finisher_prompt_id);
    // A negative id means no prompt is held, which the check above relies on.
    record->finisher_prompt_id = -1;
  }
  sync_animation_to(nullptr, false);
  if (ph != nullptr) ph->apply_force(vector3d_scale(launch.velocity, pull), true);
  if (hero != nullptr) {
    hero->raise_event(event_id::SLINGSHOT_BEGIN_FLY);
    hero->flags2 |= entity_base::flags2_invulnerable;
  }
  hero_hud().set_letterbox(1.0f, 95.0f);
  hero_world().set_slingshot_flag(true);
  // A hash of 0 means the landing lies in no district; then nothing is forced and release_region
  // has nothing to undo.
  if (const uint32_t region = hero_world().district_for_point(landing); region != 0) {
    hero_world().force_region(region);
    forced_region = region;
  }
  if (hero != nullptr) {
    const uint32_t clip = find_nearest_distance_clip(flight_clip_distance);
    // The clip class sits in its own bits of flags2, so the old class must be masked out before
    // the new one is ORed in.
    hero->flags2 = (hero->flags2 & ~entity_base::flags2_clip_class_mask) | clip;
    hero->set_distance_clip(clip, flight_clip_tag);
  }
  phase = phase_flight;
}

uint32_t plr_slingshot_point_state::fly(float) {
  actor* hero = get_actor();
  physical_interface* ph = physical_for(*this);
  const vector3d at = position(hero);
  const vector3d landing = slingshot_request != nullptr ? slingshot_request->landing_point : launch_point;
  const vector3d to_landing = vector3d_sub(landing, at);
  bool done = ph != nullptr && ph->has_surface_contact();
  // The first frame inside the regain distance ends the flight, before the hero actually reaches
  // the landing point.
  done = done || vector3d_dot(to_landing, to_landing) < regain_distance_squared;
  // Being below both heights is required, so a landing lower than the launch is not cut short.
  // Launched at 0 toward -50, the hero flies on at -20 and is stopped only under -50.
  done = done || (at.y < launch_point.y && at.y < landing.y);
  if (!done && ph != nullptr) {
    vector3d v(0.0f, 0.0f, 0.0f);
    ph->get_velocity(v);
    // Horizontal speed below 0.01, squared here, counts as no longer travelling.
    done = v.x * v.x + v.z * v.z < 0.0001f;
  }
  // Measured from the launch point, not the current position, so the heading stays fixed through
  // the flight. It is zero for a landing straight above or below, and the orientation is then left
  // alone.
  vector3d facing(landing.x - launch_point.x, 0.0f, landing.z - launch_point.z);
  if (vector3d_dot(facing, facing) > 0.0f && hero != nullptr) {
    facing = vector3d_unit(facing);
    matrix4x4 po;
    po.set_from_facing_up(facing, vector3d(0.0f, 1.0f, 0.0f), at);
    hero->set_abs_po(po);
    set_vector(als_for(*this), als_var::DESIRED_FORWARD_VECTOR, facing);
  }
  if (!done) return NO_EXIT;
  // From here on is the landing, run on the last flight frame only. Invulnerability and the clip
  // class are not restored here; they last until deactivate.
  restore_physics();
  if (hero != nullptr) hero->enable_collisions(1, 1);
  release_region();
  if (quellan_dvx_player_interface* pi = hero_player()) {
    pi->set_jump_kind(2);
    hero_world().set_web_aiming(*pi, true);
  }
  hero_hud().set_letterbox(1.0f, 0.0f);
  hero_world().set_slingshot_flag(false);
  if (ai_core* core = get_ai_core()) core->flags &= ~ai_flag_flying;
  if (hero != nullptr) hero->raise_event(event_id::SLINGSHOT_END_FLY);
  return EXIT_WITH_SUCCESS;
}

uint32_t plr_slingshot_point_state::frame_advance(float dt) {
  uint32_t exit = plr_strength_test_state::frame_advance(dt);
  // An exit or a cancel from the base class wins, so no slingshot phase runs on that frame.
  if (exit != NO_EXIT || cancelling != 0) return exit;
  quellan_dvx_player_interface* pi = hero_player();
  switch (phase) {
    case phase_starting:
      attach_webs();
      if (pi != nullptr) hero_world().set_web_aiming(*pi, false);
      break;
    case phase_success:
      // The launch itself happens on the next frame.
      phase = phase_launch;
      break;
    case phase_failure:
      release_webs();
      if (pi != nullptr) hero_world().set_web_aiming(*pi, true);
      break;
    case phase_launch: {
      release_webs();
      entity_base* target = slingshot_request != nullptr ? resolve_entity(slingshot_request->target) : nullptr;
      // A target handle that no longer resolves is handled like no target and gives the ballistic
      // launch.
      if (target != nullptr) {
        launch_at_target(target);
        if (pi != nullptr) hero_world().set_web_aiming(*pi, true);
        exit = EXIT_WITH_SUCCESS;
      } else {
        ballistic_launch();
      }
      break;
    }
    case phase_flight:
      exit = fly(dt);
      break;
    default:
      break;
  }
  return exit;
}

void plr_slingshot_point_state::deactivate(const state_graph_node* next) {
  plr_strength_test_state::deactivate(next);
  release_webs();
  // Resets the player's own record through the borrowed pointer. It comes after the base class's
  // deactivation, so get_opponent can still find the anchor during that call.
  if (slingshot_request != nullptr) *slingshot_request = hero_slingshot_test{};
  if (ai_core* core = get_ai_core()) core->flags &= ~ai_flag_flying;
  actor* hero = get_actor();
  if (hero != nullptr) hero->enable_collisions(1, 1);
  release_region();
  restore_physics();
  hero_hud().set_letterbox(0.0f, 0.0f);
  hero_world().set_slingshot_flag(false);
  if (hero != nullptr) {
    hero->flags2 = (hero->flags2 & ~entity_base::flags2_clip_class_mask) | saved_clip_class;
    hero->set_distance_clip(saved_clip_class, flight_clip_tag);
    // Restoring the saved bit, not just clearing it, leaves a hero who was already invulnerable on
    // entry invulnerable.
    hero->flags2 = (hero->flags2 & ~entity_base::flags2_invulnerable) | saved_invulnerable;
  }
}
