/*
 * Runs the hero's time on the ground: it sets up the arrival, turns stick input into a run speed
 * for the animation, and answers each frame with an exit code or NO_EXIT to stay. Activation
 * resets the fields of the visit and notes which exits the graph handles. After that a frame goes
 * in a fixed order: queued move, base state, obstacle probe, blend, transition checks, speed and
 * obstacle exits, and the first exit found ends it. The obstacle fields and the run speed are
 * shared between these steps, and the run speed also lives on the player interface, so it outlasts
 * the state. Animation parameters come from a small per-thread cache that must be forgotten
 * whenever the state starts, stops or is released.
 */
#include "hero/states/ground/plr_loco_standing_state.h"

#include <algorithm>
#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/framework/states/bases/state_bases.h"
#include "ai/framework/states/state_factory.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/pathfinding/entity_orient.h"
#include "ai/pathfinding/probes/surface_probes.h"
#include "ai/data/state_graph.h"
#include "anim/als/frame/als_frame_registry.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/mocomp/movement/wallsprint_mocomp.h"
#include "core/math/scalar/fast_math.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "hero/names/hero_names.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/attacks/attack_roster.h"
#include "hero/player_interface/carry_actions.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/searches/interaction_searches.h"
#include "hero/player_interface/controls/player_interface_controls.h"
#include "hero/player_interface/player_interface_frame.h"
#include "hero/player_interface/tricks/trick_events.h"
#include "hero/interface/hero_world.h"
#include "hero/states/hero_state_support.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/queries/line_info.h"

using namespace hero_state;

namespace {

// Queued moves on arrival.
constexpr int32_t queued_plain_landing = 1;
constexpr int32_t queued_crawl_attach = 2;
constexpr int32_t queued_swing = 3;
constexpr int32_t queued_fall = 4;
constexpr int32_t queued_jump = 5;
constexpr int32_t queued_wall_sprint = 7;
constexpr int32_t queued_yoyo = 11;

// Jump kinds the zip request picks.
constexpr int32_t jump_idle = 0;
constexpr int32_t jump_run = 2;
// These two go with an accepted zip, while jump_idle and jump_run serve the jump made when no zip
// target is found. In each pair the first is taken with the stick below 0.1.
constexpr int32_t jump_ground_zip_up = 19;
constexpr int32_t jump_ground_zip_move = 20;

// Seconds of recovery after a dash runs out, during which DASH_ACTIVE is -1.
constexpr float dash_run_out = 0.75f;
// Seconds of unbroken head-on pushing into a wall before the timed crawl may attach.
constexpr float timed_crawl_push = 0.35f;

uint32_t name(const char* text) { return string_hash(text).value; }

// The wall-sprint exit: the transition when the wall sprint inode has set up
// one of the named kinds, else the sprint itself.
uint32_t wall_sprint_exit(actor* a, bool also_12) {
  wall_sprint_inode* inode = a != nullptr ? als_owner().find_inode(a) : nullptr;
  if (inode != nullptr) {
    const int32_t kind = als_owner().get_transition_type(inode);
    // Kind 11 counts for both callers. Kind 12 counts only for check_input_exits(), since
    // fall_exits() passes false for it.
    if (kind == 11 || (also_12 && kind == 12)) return EXIT_WITH_TRANSITION;
  }
  return EXIT_WITH_WALL_SPRINT;
}

// The named parameters the frame reads from the current animation state
// of ALS layer 0 (the fallbacks without the module, the layer, the state or
// the parameter). A state's parameters are part of the loaded animation data
// and fixed while it plays, so they are read again only when the layer's
// machine or its current state is another than at the last read. The state
// class's layout is fixed, so the values are kept per thread (the hero's
// states run on his AI job's thread), for the one state that read them last;
// that state forgets them at each activation, deactivation and release.
struct anim_state_params {
  // Owner, machine and state form the cache key. They are only compared, never followed, so an old
  // pointer here cannot be read through, but it could match a new object at the same address,
  // which is why the owner has to forget its entry.
  const void* owner = nullptr;
  const void* machine = nullptr;
  const void* state = nullptr;
  // -1 stands for "not set" in all five floats. Readers test for >= 0, so a parameter of 0 is a
  // real value and takes effect.
  float min_velocity = -1.0f;
  float max_velocity = -1.0f;
  float force_run_speed_pct = -1.0f;
  float force_run_speed_pct_min = -1.0f;
  float force_run_speed_pct_max = -1.0f;
  // Both delays count frames at 30 per second; readers divide by 30 to get seconds.
  int32_t delay_blending_frames = 0;
  int32_t meta_type_collide = 0;
  int32_t delay_standing_frames = 0;  // 0 also while the layer plays no state
};
thread_local anim_state_params kept_params;

void forget_anim_params(const void* owner) {
  // Only the entry's own state may clear it, so one state shutting down does not throw away the
  // values another has just read.
  if (kept_params.owner == owner) kept_params = anim_state_params();
}

// The result refers to the thread's single slot, and the next call for another state or animation
// overwrites it. Copy it, or read the field at once, rather than holding the reference.
const anim_state_params& anim_params(const enhanced_state& owner) {
  const als::state_machine* layer = als_layer0_for(owner);
  const void* playing = layer != nullptr ? layer->get_current_state() : nullptr;
  anim_state_params& p = kept_params;
  // A missing layer gives null for both machine and state, and that matches too, so the defaults
  // are also served from the cache.
  if (p.owner == &owner && p.machine == layer && p.state == playing) return p;
  static const uint32_t min_velocity = hero_anim_hash(hero_anim::min_velocity).value;
  static const uint32_t max_velocity = hero_anim_hash(hero_anim::max_velocity).value;
  static const uint32_t pct = hero_anim_hash(hero_anim::force_run_speed_pct).value;
  static const uint32_t pct_min = hero_anim_hash(hero_anim::force_run_speed_pct_min).value;
  static const uint32_t pct_max = hero_anim_hash(hero_anim::force_run_speed_pct_max).value;
  static const uint32_t delay_blending = hero_anim_hash(hero_anim::delay_blending_frames).value;
  static const uint32_t collide = hero_anim_hash(hero_anim::meta_type_collide).value;
  static const uint32_t delay_standing = hero_anim_hash(hero_anim::delay_standing_frames).value;
  // Back to the defaults before filling, so values of the previous animation cannot survive when
  // there is no layer.
  p = anim_state_params();
  p.owner = &owner;
  p.machine = layer;
  p.state = playing;
  if (layer != nullptr) {
    p.min_velocity = layer->get_float_param_or_default(min_velocity, -1.0f, nullptr);
    p.max_velocity = layer->get_float_param_or_default(max_velocity, -1.0f, nullptr);
    p.force_run_speed_pct = layer->get_float_param_or_default(pct, -1.0f, nullptr);
    p.force_run_speed_pct_min = layer->get_float_param_or_default(pct_min, -1.0f, nullptr);
    p.force_run_speed_pct_max = layer->get_float_param_or_default(pct_max, -1.0f, nullptr);
    p.delay_blending_frames = layer->get_int_param_or_default(delay_blending, 0, nullptr);
    p.meta_type_collide = layer->get_int_param_or_default(collide, 0, nullptr);
    if (playing != nullptr) p.delay_standing_frames = layer->get_int_param_or_default(delay_standing, 0, nullptr);
  }
  return p;
}

}  // namespace

// The command pointers start null. bind_exit_commands() fills them at each activation and leaves
// null wherever the graph does not handle the exit.
plr_loco_standing_state::plr_loco_standing_state()
    : entry_motion(0.0f, 0.0f, 0.0f),
      run_speed_pct(0.0f),
      dash_recover_time(0.0f),
      dash_time(0.0f),
      sprint_hold_time(0.0f),
      handles_pick_up(0),
      handles_attack(0),
      handles_dodge(0),
      handles_hit_switch(0),
      handles_ranged_hit_switch(0),
      handles_crawl(0),
      started(0),
      fresh_start(0),
      landing(0),
      obstacle_engaged(0),
      process_queued_move(0),
      pad_standing_(0),
      obstacle_kind(0),
      obstacle_angle(0.0f),
      approach_side(0),
      exit_counter(0),
      airborne_frames(0),
      zip_command(nullptr),
      wall_sprint_command(nullptr),
      yoyo_command(nullptr) {}

void plr_loco_standing_state::post_unmash() {
  attack_enabled_state::post_unmash();
  // The cache is keyed by address, and a freshly loaded state may sit where an earlier one was.
  forget_anim_params(this);
  wall_angle_spring.reset();
  obstacle_time.reset();
  facing_wall_time.reset();
}

void plr_loco_standing_state::release_members() {
  forget_anim_params(this);
  attack_enabled_state::release_members();
}

void plr_loco_standing_state::unmash(mash_info& info, void* owner, uint32_t section) {
  // The spring and the timers have nothing of their own to fix up.
  attack_enabled_state::unmash(info, owner, section);
}

void plr_loco_standing_state::collect_required_inodes(std::vector<uint32_t>& list) {
  // Asks for the two inodes this state works with. The code that uses them still copes with either
  // being absent.
  string_hash_list_add_unique(list, als_inode::mash_class_hash);
  string_hash_list_add_unique(list, ai_action_processor_inode::mash_class_hash);
}

// ---- activation ----

void plr_loco_standing_state::set_player_state(actor* hero) {
  announce_hero_state_id(hero, hero_state_standing, false);
}

bool plr_loco_standing_state::is_landing_entry() {
  // Airborne states always count as a landing. Combat can end on the ground or in the air, so
  // there the standing flags decide: the hero must be standing now and before to count as already
  // grounded. With flag_standing set but flag_was_standing clear he has only just touched down,
  // and the answer is true.
  quellan_dvx_player_interface* pi = player_for(*this);
  if (pi == nullptr) return false;
  switch (pi->previous_state_id) {
    case hero_state_swing:
    case hero_state_falling:
    case hero_state_jump:
    case hero_state_wall_grind:
    case hero_state_trick:
      return true;
    case hero_state_combat: {
      const standing_interface* si = standing_for(*this);
      if (si == nullptr || (si->flags & standing_interface::flag_allow_manage) == 0) return false;
      const uint32_t firm = standing_interface::flag_standing | standing_interface::flag_was_standing;
      return (si->flags & firm) != firm;
    }
    default:
      return false;
  }
}

string_hash plr_loco_standing_state::get_entry_anim() {
  static const string_hash fall_land("Fall_Land");
  static const string_hash idle_walk_run = hero_anim_hash(hero_anim::Idle_Walk_Run);
  // Reads the landing field, so activate() has to settle that field before asking for the entry
  // animation.
  return landing != 0 ? fall_land : idle_walk_run;
}

void plr_loco_standing_state::bind_exit_commands(uint32_t) {
  quellan_dvx_player_interface* pi = player_for(*this);
  // A null command means that the exit is not handled here. The answers hold for the whole visit,
  // which spares the frame from asking the graph again.
  zip_command = handles_exit_code(EXIT_WITH_ZIP, false) ? command(pi, player_command_zip) : nullptr;
  wall_sprint_command =
      handles_exit_code(EXIT_WITH_WALL_SPRINT, false) ? command(pi, player_command_wall_sprint_attach) : nullptr;
  yoyo_command = handles_exit_code(EXIT_WITH_YOYO, false) ? command(pi, player_command_yoyo) : nullptr;
  handles_attack = handles_exit_code(EXIT_WITH_ATTACK, false) ? 1 : 0;
  handles_dodge = handles_exit_code(EXIT_WITH_DODGE, false) ? 1 : 0;
  handles_hit_switch = handles_exit_code(EXIT_WITH_HIT_SWITCH, false) ? 1 : 0;
  handles_ranged_hit_switch = handles_exit_code(EXIT_WITH_RANGED_HIT_SWITCH, false) ? 1 : 0;
  handles_crawl = handles_exit_code(EXIT_WITH_CRAWL, false) ? 1 : 0;
  // Needs both exits: being able to pick someone up without being able to put him down leaves this
  // 0.
  handles_pick_up =
      handles_exit_code(EXIT_WITH_PICK_UP_AI, false) && handles_exit_code(EXIT_WITH_PUT_DOWN_AI, false) ? 1 : 0;
}

void plr_loco_standing_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                       uint32_t arg) {
  attack_enabled_state::activate(m, n, previous, arg);
  // A new visit must read the parameters afresh, even if the layer seems to play the same state as
  // last time.
  forget_anim_params(this);
  wall_angle_spring.value = 0.0f;
  wall_angle_spring.target = 0.0f;
  wall_angle_spring.velocity = 0.0f;
  actor* a = get_actor();
  // Comes before any use of previous_state_id, so the reads below and in is_landing_entry() see
  // the id as it is after this announcement.
  set_player_state(a);
  bind_exit_commands(0);
  started = 0;
  fresh_start = previous == nullptr ? 1 : 0;
  // The move queued for the hero's arrival is carried out only when the
  // machine starts here afresh (no state led here).
  process_queued_move = fresh_start;
  physical_interface* ph = physical_for(*this);
  // The landing's speed: the velocity of the last physics step, before the
  // contact took its downward part away.
  entry_motion = ph != nullptr ? ph->last_velocity : vector3d(0.0f, 0.0f, 0.0f);
  obstacle_time.reset();
  facing_wall_time.reset();
  quellan_dvx_player_interface* pi = player_for(*this);
  const int32_t previous_id = pi != nullptr ? pi->previous_state_id : 0;
  // Coming from standing itself leaves the two timed flags running; any other way in clears them.
  if (pi != nullptr && previous_id != hero_state_standing) {
    pi->set_timed_flag_a(false, 0.0f);
    pi->set_timed_flag_b(false, 0.0f);
  }
  // Takes up the speed last published on the interface, so a hero returning at 0.6 goes on from
  // 0.6 instead of building up from rest.
  run_speed_pct = pi != nullptr ? pi->get_run_speed_pct() : 0.0f;
  dash_time = 0.0f;
  dash_recover_time = 0.0f;
  // A sprint control already held on entry counts as held for one frame at 30 per second. The
  // value must be above zero because update_dash() only extends a hold that has begun.
  sprint_hold_time = is_down(command(pi, player_command_sprint)) ? 1.0f / 30.0f : 0.0f;
  exit_counter = 0;
  // A fresh start is never a landing, whatever id the interface still holds.
  landing = fresh_start == 0 && is_landing_entry() ? 1 : 0;
  obstacle_engaged = 0;
  obstacle_kind = 0;
  approach_side = 0;
  airborne_frames = 0;
  if (pi != nullptr) {
    // After these states the hero keeps his arrival velocity as carried velocity. From anywhere
    // else it is set to zero, so no old motion leaks into the ground movement.
    if ((previous_id >= 1 && previous_id <= 5) || previous_id == hero_state_evade) {
      pi->start_landing_recovery(-1.0f, false);
      pi->set_carried_velocity(entry_motion);
    } else {
      pi->start_landing_recovery(0.0f, true);
      pi->set_carried_velocity(vector3d(0.0f, 0.0f, 0.0f));
    }
  }
  ai_core* core = get_ai_core();
  if (core != nullptr && core->idle_type == 2) core->idle_type = 0;
  als_inode* als = als_for(*this);
  const string_hash entry = get_entry_anim();
  if (als != nullptr) {
    als->request_state(entry, 0, 1, false, fresh_start != 0, fresh_start);
    string_hash current;
    als->get_state_name(&current, 0);
    // The request did not take effect at once, so the layer is updated right here and the entry
    // animation is in place before the first frame. update_blend(0.0f) goes first because a zero
    // step writes the neutral weights without moving the spring. A fresh start skips this.
    if (current != entry && fresh_start == 0) {
      update_blend(0.0f);
      als_force_update(als->get_system(), hero_world().clock_frame_time(), true);
    }
  }
  crawl_check_time.reset();
}

void plr_loco_standing_state::deactivate(const state_graph_node* next) {
  quellan_dvx_player_interface* pi = player_for(*this);
  if (pi != nullptr) pi->set_dash_active(false);
  // Leaves the dash phase for whatever plays next: 1 while dashing, -1 while recovering, 0
  // otherwise.
  set_float(als_for(*this), als_param_id::DASH_ACTIVE,
            dash_time > 0.0f ? 1.0f : (dash_recover_time > 0.0f ? -1.0f : 0.0f));
  physical_interface* ph = physical_for(*this);
  if (ph != nullptr) ph->set_blur_speeds(-1.0f, -1.0f);
  forget_anim_params(this);
  attack_enabled_state::deactivate(next);
}

// ---- speed ----

void plr_loco_standing_state::update_dash(float dt) {
  quellan_dvx_player_interface* pi = player_for(*this);
  // A hold only grows from a value above zero, which activate() seeds. Letting go sets it to 0,
  // and it stays there until the next activation.
  if (sprint_hold_time > 0.0f) sprint_hold_time = is_down(command(pi, player_command_sprint)) ? sprint_hold_time + dt : 0.0f;
  if (dash_time > 0.0f) {
    dash_time -= dt;
    if (dash_time < 0.0f) {
      dash_time = 0.0f;
      dash_recover_time = dash_run_out;
    }
  } else if (dash_recover_time > 0.0f) {
    dash_recover_time = std::max(0.0f, dash_recover_time - dt);
  } else if (run_speed_pct > 0.0f && freshly_pressed(command(pi, player_command_sprint), false)) {
    // A fresh sprint press at speed would start the dash here; its length
    // is 0, so none begins (kept as the data has it).
    dash_time = 0.0f;
  }
  // Runs after the timers have moved, because it publishes DASH_ACTIVE from them.
  update_run_speed(dt);
}

void plr_loco_standing_state::update_run_speed(float dt) {
  actor* a = get_actor();
  quellan_dvx_player_interface* pi = player_for(*this);
  als_inode* als = als_for(*this);
  // Kind 1 stops the hero from any side and kind 2 never does, so he can keep pushing against it
  // for the wall exits. Other kinds stop him only on a head-on approach.
  const bool blocked = obstacle_kind == 1 || (obstacle_kind != 2 && approach_side == 1);
  const float m = move_magnitude(pi);
  const vector3d d = move_direction(pi);
  // Half pi minus the arcsine is the arccosine, so this is the angle in radians between the stick
  // direction and row 2 of the hero's matrix. The clamp keeps rounding from pushing the dot
  // product outside the arcsine's range.
  const float angle = 1.5707964f - fast_asin(std::clamp(vector3d_dot(d, row(a, 2)), -1.0f, 1.0f));
  // Full strength up to 45 degrees off, half at 90 and none from 135 on.
  const float turn = std::clamp((2.3561945f - angle) / 1.5707963f, 0.0f, 1.0f);
  float target = 0.0f;
  // Below 0.05 the stick counts as released and the target stays 0.
  if (!(m < 0.05f) && !blocked) {
    const float s = std::clamp((m - 0.2f) / 0.75f, 0.0f, 1.0f);
    // Any accepted push gives at least 0.1. With m = 0.5, s is 0.4 and the target 0.46. As that is
    // above 0.4, it becomes m * turn with a floor of 0.4: 0.5 when going straight, but 0.4 at a 90
    // degree turn, where m * turn is only 0.25.
    target = s + (1.0f - s) * 0.1f;
    if (target > 0.4f) target = std::max(m * turn, 0.4f);
  }
  const anim_state_params params = anim_params(*this);
  const float force_min = params.force_run_speed_pct_min;
  const float force_max = params.force_run_speed_pct_max;
  const float force = params.force_run_speed_pct;
  // The forced speed replaces the target only when the hero is to move at all, while the minimum
  // below also applies at rest. The maximum comes last and so wins over a larger minimum: 0.5
  // against a maximum of 0.3 gives 0.3.
  if (target > 0.0001f && force >= 0.0f) target = force;
  if (force_min >= 0.0f && force_min > target) target = force_min;
  if (force_max >= 0.0f && force_max < target) target = force_max;
  if (target > run_speed_pct) {
    // Going from 0 to 1 takes 1.5 seconds, about 0.022 per frame at 30 frames per second. From
    // rest the first step is lifted to 0.1, so the hero does not creep off.
    const float step = dt / 1.5f;
    if (step > target - run_speed_pct) {
      run_speed_pct = target;
    } else {
      run_speed_pct += step;
      if (target > 0.0f) run_speed_pct = std::max(run_speed_pct, 0.1f);
    }
  } else if (target < run_speed_pct) {
    // Slowing down is all but immediate: the full range takes 0.01 seconds, so a frame of 1/60
    // second allows a step of 1.67 and lands straight on the target.
    const float step = dt / 0.01f;
    run_speed_pct = step > run_speed_pct - target ? target : run_speed_pct - step;
  }
  if (dash_time > 0.0f) {
    if (pi != nullptr) pi->set_dash_active(true);
    set_float(als, als_param_id::DASH_ACTIVE, 1.0f);
  } else {
    if (pi != nullptr) pi->set_dash_active(false);
    set_float(als, als_param_id::DASH_ACTIVE, dash_recover_time > 0.0f ? -1.0f : 0.0f);
  }
  const float vmin = params.min_velocity;
  const float vmax = params.max_velocity;
  // Needs both ends of the range; without them DESIRED_SPEED is left as it was. With 2 and 8, a
  // speed of 0.25 gives 3.5, but exactly 0 gives 0 and not the minimum of 2.
  if (vmin >= 0.0f && vmax >= 0.0f) {
    set_float(als, als_param_id::DESIRED_SPEED,
              run_speed_pct == 0.0f ? 0.0f : (1.0f - run_speed_pct) * vmin + run_speed_pct * vmax);
  }
  set_float(als, als_param_id::DESIRED_SPEED_PCT, run_speed_pct);
  // Published for other readers and for the next activate(), which starts from this value.
  if (pi != nullptr) pi->set_run_speed_pct(run_speed_pct);
}

void plr_loco_standing_state::update_blend(float dt) {
  als_inode* als = als_for(*this);
  const anim_state_params params = anim_params(*this);
  const int32_t frames = params.delay_blending_frames;
  // Holds both weights at the neutral 0.5 until the animation's delay has passed, for example 0.5
  // seconds for 15 frames. The spring does not move meanwhile. The zero step is the call from
  // activate().
  if (time_in_state < static_cast<float>(frames) / 30.0f || dt == 0.0f) {
    set_float(als, als_param_id::META_LINEAR_BLEND_AMOUNT, 0.5f);
    set_float(als, als_param_id::META_LINEAR_BLEND_AMOUNT_4, 0.5f);
    return;
  }
  // The obstacle angle is in degrees and its sign does not matter: 1 up to 20 degrees, 0.5 at 55,
  // 0 from 90 on.
  const float w = std::clamp((90.0f - std::fabs(obstacle_angle)) / 70.0f, 0.0f, 1.0f);
  const bool collide_type = params.meta_type_collide != 0;
  // An animation with a collide type pins the first weight to the middle; otherwise it follows the
  // run speed.
  const float amount = collide_type ? 0.5f : run_speed_pct;
  wall_angle_spring.stiffness = 70.0f;
  wall_angle_spring.damping = 10.0f;
  wall_angle_spring.friction = 10.0f;
  // The spring eases the second weight towards w, so a sudden change of the obstacle angle does
  // not snap the pose. It starts each activation from 0.
  wall_angle_spring.update(dt, w);
  set_float(als, als_param_id::META_LINEAR_BLEND_AMOUNT, amount);
  set_float(als, als_param_id::META_LINEAR_BLEND_AMOUNT_4, wall_angle_spring.value);
}

// ---- the frame ----

inline bool plr_loco_standing_state::handles(uint32_t code) {
  // One bit per exit code, 32 to a word: code 37 is bit 5 of word 1.
  const uint32_t word = code >> 5;
  const uint32_t bit = 1u << (code & 31);
  // known_codes tells whether an answer is stored and handled_codes what it is, so a clear bit in
  // the second means "no" only when the first is set. The range test must stay in front, as it
  // guards the array reads.
  if (code < NO_EXIT && (known_codes[word] & bit) != 0) return (handled_codes[word] & bit) != 0;
  return handles_exit_code(code, false);
}

uint32_t plr_loco_standing_state::finish(uint32_t code) {
  // Leaving through here throws away the push time gathered for the timed crawl, so the pushing
  // has to be unbroken: 0.3 seconds followed by one frame off the wall starts again at 0.
  crawl_check_time.reset();
  if (code == EXIT_WITH_CRAWL) {
    quellan_dvx_player_interface* pi = player_for(*this);
    if (pi != nullptr) pi->set_crawl_entry_flag(false);
  }
  return code;
}

uint32_t plr_loco_standing_state::run_queued_move() {
  actor* a = get_actor();
  quellan_dvx_player_interface* pi = player_for(*this);
  if (pi == nullptr) return NO_EXIT;
  int32_t move = pi->get_queued_move();
  // No queued move is treated as a plain landing.
  if (move == 0) move = queued_plain_landing;
  uint32_t code = NO_EXIT;
  if (move == queued_plain_landing) {
    // Every control back to its rest state, so nothing held through the
    // arrival counts as pressed on the ground.
    if (pi->override_mode == 0 && pi->base_controls != nullptr && pi->logical_controls != nullptr)
      player_interface_controls_reset(pi->base_controls, pi->logical_controls);
    standing_interface* si = standing_for(*this);
    if (si != nullptr) si->set_bit(standing_interface::flag_allow_swimming, false);
    ai_core* core = get_ai_core();
    if (core != nullptr) {
      hero_world().clear_pending_buffer(core);
      const machine_id react(hero_graph_hash(hero_graph::sync_controlled_combat_react).value,
                             state_graph_resource_type);
      if (core->find_machine(react) != nullptr) core->pop_base_machine(react, true);
    }
    // A plain landing returns before the ground check at the end, so it never answers with a fall
    // here.
    return NO_EXIT;
  }
  // A move whose exit is not handled, or whose condition fails, leaves code at NO_EXIT and goes on
  // to the ground check.
  switch (move) {
    case queued_crawl_attach:
    case queued_wall_sprint: {
      const bool crawl = move == queued_crawl_attach;
      if (crawl ? handles_crawl == 0 : !handles(EXIT_WITH_WALL_SPRINT)) break;
      line_info surface;
      // The nearest surface within 5, looking up first.
      const bool found = find_best_surface_pos(position(a), 5.0f, &surface, vector3d(0.0f, 1.0f, 0.0f), false, false);
      // A normal with y up to 0.7 leans at least about 45 degrees from straight up, so walls and
      // ceilings pass and floors do not. A locked mode accepts any surface that was found.
      if (!found || !(surface.hit_normal.y <= 0.7f || pi->is_mode_locked())) break;
      if (crawl) {
        als_inode* als = als_for(*this);
        vector3d scale3(1.0f, 1.0f, 1.0f);
        a->get_render_scale(scale3);
        set_float(als, als_param_id::CRAWL_TYPE, 0.0f);
        set_float(als, als_param_id::CRAWL_TRANSITION_TYPE, 4.0f);
        set_vector(als, als_param_id::ATTACH_NORMAL, surface.hit_normal);
        set_vector(als, als_param_id::ATTACH_POINT, surface.hit_position);
        // The distance kept from the surface follows the hero's size: half of his z scale, so 0.5
        // at scale 1.
        set_float(als, als_param_id::DESIRED_DISTANCE, scale3.z * 0.5f);
        *pi->get_line_record() = surface;
        for (int32_t which = 0; which < 3; ++which) pi->set_transition_request(which, false);
        code = EXIT_WITH_CRAWL;
      } else {
        pi->start_cooldown_6(-1.0f, false);
        pi->set_transition_request(0, false);
        pi->set_transition_request(1, false);
        pi->set_wall_sprint_record(surface);
        pi->set_transition_request(2, false);
        code = EXIT_WITH_WALL_SPRINT;
      }
      break;
    }
    case queued_swing:
      // The graph is asked first, so the swing is not even tried when there is no exit for it.
      if (handles(EXIT_WITH_SWING) && pi->try_swing()) code = EXIT_WITH_SWING;
      break;
    case queued_fall:
      if (handles(EXIT_WITH_FALL)) code = EXIT_WITH_FALL;
      break;
    case queued_jump:
      if (handles(EXIT_WITH_JUMP)) code = EXIT_WITH_JUMP;
      break;
    case queued_yoyo:
      if (handles(EXIT_WITH_YOYO) && pi->can_yoyo()) code = EXIT_WITH_YOYO;
      break;
    default:
      break;  // 6, 8 to 10 and above 11 ask nothing
  }
  if (code != NO_EXIT) return code;
  // The ground check: settle the hero on the floor now, and fall when there
  // is none.
  standing_interface* si = standing_for(*this);
  physical_interface* ph = physical_for(*this);
  const bool biped = ph != nullptr && (ph->flags & physical_interface::flag_biped_running) != 0;
  if (si != nullptr && (si->flags & standing_interface::flag_allow_manage) != 0 && !biped) {
    // The flag is forced on for this one update and then put back as it was, so the normal
    // management of the hero's standing is not changed by the check.
    const bool held = (si->flags & standing_interface::flag_manage_animation_driven) != 0;
    si->set_bit(standing_interface::flag_manage_animation_driven, true);
    standing_update_fixed_step(si, true, 0.25f);
    si->set_bit(standing_interface::flag_manage_animation_driven, held);
  }
  // Without a fall exit the hero stays in this state even with no floor below him.
  if (handles(EXIT_WITH_FALL)) {
    if (si != nullptr && (si->flags & standing_interface::flag_standing) == 0) return EXIT_WITH_FALL;
    // biped is true only when ph exists, so the pointer needs no test of its own here.
    if (biped && !ph->is_biped_physics_settled(false)) return EXIT_WITH_FALL;
  }
  return NO_EXIT;
}

uint32_t plr_loco_standing_state::frame_advance(float dt) {
  const frame_refs_scope refs(*this);
  actor* a = get_actor();
  quellan_dvx_player_interface* pi = player_for(*this);
  uint32_t code = NO_EXIT;
  if (process_queued_move != 0) {
    code = run_queued_move();
    // Cleared whatever the outcome, so the queued move gets one try per fresh start.
    process_queued_move = 0;
    // Arriving without a way out: the cameras and states see a standing
    // state entered anew (previous id 0).
    if (code == NO_EXIT) {
      announce_hero_state_id(a, hero_state_none, false);
      announce_hero_state_id(a, hero_state_standing, false);
    }
  }
  // Has to follow run_queued_move(), which reads the value. It runs in every frame, so a move
  // queued while the hero stands here is dropped and not kept for a later arrival.
  if (pi != nullptr) pi->set_queued_move(0);
  if (code != NO_EXIT) return finish(code);
  code = attack_enabled_state::frame_advance(dt);
  // A fall reported by the base class is not final: fall_exits() first looks for a wall to sprint
  // on or crawl onto. Other codes leave directly.
  if (code == EXIT_WITH_FALL) return finish(fall_exits(dt));
  if (code != NO_EXIT) return finish(code);
  probe_obstacles(dt);
  update_blend(dt);
  check_ledge_idle(dt);
  // Set-up done once per activation, in the first frame that gets this far. A frame that exits
  // earlier leaves it undone.
  if (started == 0) {
    started = 1;
    entity_orient_to(a, vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 1.0f, 0.0f), 0);
    // The sign is turned so that falling is positive: a vertical velocity of -12 is passed on as
    // 12.
    if (landing != 0) set_float(als_for(*this), als_param_id::FALL_SPEED, -entry_motion.y);
    standing_interface* si = standing_for(*this);
    if (si != nullptr) {
      const uint32_t both = standing_interface::flag_manage_animation_driven | standing_interface::flag_allow_manage;
      // Remembers just these two flags. They are forced on for a single standing update and then
      // restored, while changes the update makes to other flags are kept.
      const uint32_t kept = si->flags & both;
      si->flags |= both;
      si->manage_standing(0.01f, true, 1.0f);
      si->flags = (si->flags & ~both) | kept;
    }
  }
  code = check_transitions(dt);
  // An exit at this point skips update_dash(), so the run speed published in the previous frame is
  // the one the next state finds.
  if (code != NO_EXIT) return finish(code);
  update_dash(dt);
  return obstacle_exits(dt);
}

uint32_t plr_loco_standing_state::fall_exits(float dt) {
  actor* a = get_actor();
  quellan_dvx_player_interface* pi = player_for(*this);
  if (pi == nullptr) return EXIT_WITH_FALL;
  // The wall sprint is tried before the crawl, so it wins when both are possible. Falling is what
  // remains when neither is.
  if (pi->wants_wall_sprint(dt, wall_sprint_command, false)) return wall_sprint_exit(a, false);
  if (handles_crawl != 0 && pi->try_attach_crawl(0, nullptr, false, false, false)) return EXIT_WITH_CRAWL;
  return EXIT_WITH_FALL;
}

uint32_t plr_loco_standing_state::obstacle_exits(float dt) {
  actor* a = get_actor();
  quellan_dvx_player_interface* pi = player_for(*this);
  als_inode* als = als_for(*this);
  standing_interface* si = standing_for(*this);
  if (als != nullptr) {
    const int32_t frames = anim_params(*this).delay_standing_frames;
    // While such an animation plays, the hold timer is set again each frame, for example to 0.5
    // seconds for 15 frames, so it runs down only after the animation has changed.
    if (frames != 0 && si != nullptr) {
      si->set_bit(standing_interface::flag_allow_manage, true);
      si->set_hold_timer(static_cast<float>(frames) / 30.0f);
    }
  }
  if (pi == nullptr) return finish(NO_EXIT);
  // Wall grind from the ground: the graph is asked about the transition,
  // the wall grind is what leaves.
  if (handles(EXIT_WITH_TRANSITION) && obstacle_kind == 2 &&
      freshly_pressed(command(pi, player_command_crawl_attach)) && !carrying_for(*this)) {
    // Only a head-on approach looks at the space above: anything hit within 10 units straight up
    // refuses the wall grind, and the checks below go on. From other sides the grind needs no such
    // probe.
    bool covered = false;
    if (approach_side == 1) {
      const vector3d p = position(a);
      covered = probe(p, vector3d_add(p, vector3d(0.0f, 10.0f, 0.0f)), nullptr);
    }
    if (!covered) return finish(EXIT_WITH_WALL_GRIND);
  }
  // The hop, the avoid and the timed crawl all need a head-on approach
  // (carrying or not).
  if (approach_side != 1) return finish(NO_EXIT);
  if (!carrying_for(*this)) {
    // A hop obstacle pushed against for its 0.75 s (or by its control)
    // starts the avoid when the obstacle can take its part.
    if (obstacle_kind == 5 && pi->update_obstacle_hop(dt)) {
      if (handles(EXIT_WITH_SYNC_OBSTACLE_AVOID) && pi->start_sync_obstacle_avoid(false))
        return finish(EXIT_WITH_SYNC_OBSTACLE_AVOID);
    } else if (handles(EXIT_WITH_OBSTACLE_HOP) && obstacle_kind == 4) {
      const line_info* record = pi->get_obstacle_hop_line();
      // The hop is only for a recorded hit whose handle leads to no entity.
      if (entity_from_handle(record->hit_entity) == nullptr) return finish(EXIT_WITH_OBSTACLE_HOP);
    }
  }
  // The timed crawl attach: pushing head-on into a wall long enough climbs
  // it. Its own returns keep the push timer.
  if (!(approach_side == 1 && obstacle_kind == 2 && handles(EXIT_WITH_CRAWL))) return finish(NO_EXIT);
  // Despite its name the value counts up here. At 30 frames per second the limit of 0.35 is passed
  // in the 11th frame.
  crawl_check_time.remaining += dt;
  // A refused attach leaves the timer above the limit, so it is tried again in each further frame
  // of pushing.
  if (crawl_check_time.remaining > timed_crawl_push && pi->try_attach_crawl(0, nullptr, true, false, false)) {
    // This return goes past finish(), so the flag that finish() would clear for a crawl is cleared
    // here.
    pi->set_crawl_entry_flag(false);
    return EXIT_WITH_CRAWL;
  }
  return NO_EXIT;
}

uint32_t plr_loco_standing_state::check_input_exits(float dt) {
  actor* a = get_actor();
  quellan_dvx_player_interface* pi = player_for(*this);
  if (pi == nullptr) return NO_EXIT;
  // The order of the checks from here on is their priority: the first one that holds decides the
  // exit, and the later ones are not asked in that frame.
  ++exit_counter;
  ai_core* core = get_ai_core();
  // Asked once, when a check first needs it. A hero without an action
  // processor is never busy.
  int8_t busy_answer = -1;
  auto busy = [core, &busy_answer] {
    if (busy_answer < 0) {
      info_node* processor = core != nullptr ? core->get_inode(0) : nullptr;
      busy_answer = processor != nullptr && static_cast<ai_action_processor_inode*>(processor)->is_busy() ? 1 : 0;
    }
    return busy_answer != 0;
  };
  const standing_interface* si = standing_for(*this);
  if (si != nullptr && (si->flags & standing_interface::flag_standing) == 0)
    ++airborne_frames;
  else
    airborne_frames = 0;
  const hero_world_services& g = hero_world();
  if (pi->wants_wall_sprint(dt, wall_sprint_command, false)) {
    // Against an obstacle of kind 2 the same wish becomes a wall grind, provided the hero carries
    // nothing and the graph handles that exit.
    if (handles(EXIT_WITH_WALL_GRIND) && obstacle_kind == 2 && !carrying_for(*this)) {
      pi->set_timed_flag_b(true, 0.0f);
      return EXIT_WITH_WALL_GRIND;
    }
    return wall_sprint_exit(a, true);
  }
  // The crawl press answers the wall grind (kept as the data has it).
  if (handles_crawl != 0 && freshly_pressed(command(pi, player_command_crawl_attach)) && pi->try_attach_crawl(0, nullptr, false, false, false))
    return EXIT_WITH_WALL_GRIND;
  // A single frame off the ground is forgiven, as on a small bump or step; the second in a row
  // falls.
  if (airborne_frames > 1 && handles(EXIT_WITH_FALL)) return EXIT_WITH_FALL;
  // The carry requests ask the interface alone.
  if (player_interface_prepare_grab_civilian(*pi)) return EXIT_WITH_PICK_UP_AI;
  if (player_interface_prepare_put_down_civilian(*pi)) return EXIT_WITH_PUT_DOWN_AI;
  if (player_interface_prepare_pick_up_object(*pi)) return EXIT_WITH_PICK_UP_OBJ;
  if (player_interface_prepare_put_down_object(*pi)) return EXIT_WITH_PUT_DOWN_OBJ;
  // The near switch is looked for first, so it wins over a ranged one. A busy action processor
  // holds back both.
  if ((handles_hit_switch != 0 || handles_ranged_hit_switch != 0) && !busy()) {
    if (handles_hit_switch != 0 && player_interface_find_near_switch(*pi)) return EXIT_WITH_HIT_SWITCH;
    if (handles_ranged_hit_switch != 0 && player_interface_find_ranged_switch(*pi)) return EXIT_WITH_RANGED_HIT_SWITCH;
  }
  if (g.has_strength_test_request(*pi) && !g.strength_test_request_is_named(*pi) &&
      handles(EXIT_WITH_STRENGTH_TEST))
    return EXIT_WITH_STRENGTH_TEST;
  if (freshly_pressed(command(pi, player_command_prop_throw)) && !busy() && pi->find_prop_throw_target())
    return EXIT_WITH_PROP_THROW;
  // Dodging does not wait for the action processor, while the attack below does.
  if (handles_dodge != 0 && g.is_dodge_requested(*pi, dt)) return EXIT_WITH_DODGE;
  if (handles_attack != 0 && !busy() && player_interface_has_chosen_attack(*pi)) return EXIT_WITH_ATTACK;
  if (handles(EXIT_WITH_JUMP) && pi->try_bounce_jump(false)) {
    player_interface_set_trick_latch(*pi, trick_latch_kind::ground_bounce);
    return EXIT_WITH_JUMP;
  }
  if (handles(EXIT_WITH_EVADE) && pi->wants_ground_evade()) return EXIT_WITH_EVADE;
  if (handles(EXIT_WITH_BLOCK) && pi->wants_block(0.0f)) return EXIT_WITH_BLOCK;
  // The query stands first on purpose: it is given every frame that gets this far, even when the
  // jump exit is not handled.
  if (pi->frame_input_query(dt) && handles(EXIT_WITH_JUMP)) return EXIT_WITH_JUMP;
  // The zip lockout is the interface's second cooldown.
  if (handles(EXIT_WITH_ZIP) && zip_command != nullptr && is_down(zip_command) && !pi->is_cooldown_2()) {
    // Read before the zip is tried, so both outcomes choose their jump kind from the same stick
    // position.
    const bool still = move_magnitude(pi) < 0.1f;
    if (pi->try_zip(true, false)) {
      pi->set_jump_kind(still ? jump_ground_zip_up : jump_ground_zip_move);
      return EXIT_WITH_ZIP;
    }
    // No zip target: a jump at full charge instead.
    pi->set_jump_charge_fraction(1.0f);
    pi->set_jump_kind(still ? jump_idle : jump_run);
    return EXIT_WITH_JUMP;
  }
  // A jump charged to half or more is a jump on its way, not a yoyo.
  if (freshly_pressed(yoyo_command, false) && !(pi->get_jump_charge_fraction() >= 0.5f) && pi->can_yoyo()) {
    info_node* module = core != nullptr ? core->get_inode(15) : nullptr;
    // The module counts as a carry only if its type says so; anything else is treated as carrying
    // nobody, and the yoyo goes ahead.
    std_carry_inode* carry = module != nullptr && module->is_a(std_carry_inode::mash_class_hash)
                                 ? static_cast<std_carry_inode*>(module)
                                 : nullptr;
    if (carry == nullptr || carry->carried_actors.empty()) return EXIT_WITH_YOYO;
    // Carrying someone, the yoyo press puts him down.
    static const uint32_t allow_putdown = name("allow_putdown");
    // Kept so that the search can put it back when none of the carried may be put down. In that
    // case the press does nothing, not even a yoyo.
    std_carry_inode* kept = carry->target_actor;
    carry->target_actor = nullptr;
    for (std_carry_inode* carried : carry->carried_actors) {
      const ai_core* c = carried != nullptr ? ai_core_of(carried->get_actor()) : nullptr;
      // Without the parameter the default of 1 allows it; only an explicit 0 refuses. The first
      // carried actor that may be put down becomes the target.
      if (c != nullptr && c->params.get_int(allow_putdown, 1, nullptr) != 0) {
        carry->target_actor = carried;
        return EXIT_WITH_PUT_DOWN_AI;
      }
    }
    carry->target_actor = kept;
  }
  return NO_EXIT;
}
