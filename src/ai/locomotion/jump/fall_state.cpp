/*
 * Runs an actor's fall from entry to exit, plus a variant that throws him at a zip target along an
 * arc. Entry saves the actor's gravity and standing settings and overrides them for the fall, and
 * deactivation puts the saved ones back. Each frame asks in a fixed order whether to zip, recover,
 * land or react to a struck surface; a landing sets a flag that keeps later frames waiting for the
 * landing to finish. The zip variant runs the whole fall frame first and adds its launch and
 * gravity scaling when the fall has not ended. Both steer by the animation state that is playing,
 * so the state names they request and compare must match.
 */
#include "ai/locomotion/jump/fall_state.h"

#include <algorithm>
#include <initializer_list>
#include <limits>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/cpu_combat_inode.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/jump/jump_layer_inode.h"
#include "ai/locomotion/loco_inode.h"
#include "ai/modules/ai_root_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/pathfinding/entity_orient.h"
#include "ai/states/generic_sync_states.h"
#include "ai/transitions/transition_bindings.h"
#include "anim/als/frame/als_frame_registry.h"
#include "anim/als/machine/als_state_machine.h"
#include "core/math/scalar/fast_math.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_names.h"
#include "interfaces/physical/launch_arcs.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/queries/line_info.h"
#include "resources/classes/mash_name_hash.h"

namespace {

// Both kinds are keys for ai_core::get_inode; a lookup can come back null, so the results are
// tested before use.
constexpr uint32_t cpu_combat_module_kind = 3;
constexpr uint32_t slim_actor_module_kind = 36;

constexpr uint32_t p_fall_with_player_gravity = mash_name_hash("fall_with_player_gravity");
// The slim actor's "land at once" switch, known by its hash alone.
constexpr uint32_t p_land_at_once = 0xF047ACC7u;

// A scene animation holds the actor (second flag word).
constexpr uint32_t flags2_scene_animation = 1u << 18;

constexpr float hit_cooldown_at_start = 0.25f;
constexpr float hit_cooldown_after_hit = 0.5f;
constexpr float landing_longest = 3.0f;
constexpr float recovery_delay = 3.0f;
// Rising at least this fast holds the recovery timer.
constexpr float rising_speed = 1.0f;
// Squared so that no root is needed: 4 stands for a speed of 2, and a speed of exactly 2 does not
// count as a hit.
constexpr float surface_hit_least_speed_sq = 4.0f;
// For a unit normal, y above 0.7 means a surface tilted less than about 45 degrees from level.
constexpr float floor_normal_y = 0.7f;
// The two rest times grade the evidence: past the short one, standing or nearby ground is still
// needed, while past the long one rest alone counts as landed.
constexpr float biped_rest_short = 0.5f;
constexpr float biped_rest_long = 2.0f;
constexpr float landed_probe_depth = 2.0f;
constexpr float landing_probe_depth = 1.0f;
constexpr float recovery_aim_least = 0.01f;
constexpr float recovery_aim_speed = 20.0f;

const vector3d world_up(0.0f, 1.0f, 0.0f);

// Fills the caller's object and returns that same pointer, so a call can be dereferenced inside a
// larger expression. The pointer lives as long as the caller's string_hash.
string_hash* answer_name(string_hash* out, uint32_t hash) {
  *out = string_hash(hash);
  return out;
}

// Stops at exactly zero, so a finished timer stays finished under further calls: 0.01 left with dt
// 0.03 gives 0, not -0.02.
void count_down(countdown_timer& t, float dt) {
  t.remaining -= dt;
  if (t.remaining < 0.0f) t.remaining = 0.0f;
}

bool biped_physics_on(const physical_interface* ph) {
  return ph != nullptr && (ph->flags & physical_interface::flag_biped_running) != 0;
}

bool standing_on_floor(const standing_interface* si) {
  return si != nullptr && (si->flags & standing_interface::flag_standing) != 0;
}

bool manages_standing(const standing_interface* si) {
  return si != nullptr && (si->flags & standing_interface::flag_allow_manage) != 0;
}

// Gives the world origin for a null actor, so callers that need to tell the two apart must test
// the actor themselves.
vector3d position_of(const actor* a) {
  vector3d at(0.0f, 0.0f, 0.0f);
  if (a != nullptr) a->entity_base::get_abs_position(at);
  return at;
}

// Something lies within `depth` straight below the actor.
bool ground_below(const actor* a, float depth) {
  const vector3d from = position_of(a);
  return line_check_hits(from, vector3d(from.x, from.y - depth, from.z), nullptr);
}

}  // namespace

// These are neutral values only; activate sets up the timers, flags and saved settings that a fall
// relies on.
fall_state::fall_state()
    : surface_hit_cooldown(),
      land_timer(),
      saved_gravity_scale(0.0f),
      recovery_timer(),
      landing(0),
      saved_gravity_enabled(0),
      saved_manage_standing(0),
      recovery_aim_set(0),
      manage_standing_watched(0),
      pad_fall_{},
      recovery_aim_point(0.0f, 0.0f, 0.0f) {}

void fall_state::post_unmash() {
  attack_enabled_state::post_unmash();
  surface_hit_cooldown.reset();
  land_timer.reset();
  recovery_timer.reset();
}

string_hash* fall_state::get_fall_anim_state(string_hash* out) const {
  return answer_name(out, mash_name_hash("Falling"));
}
string_hash* fall_state::get_land_anim_state(string_hash* out) const {
  return answer_name(out, mash_name_hash("Fall_Land"));
}
string_hash* fall_state::get_hit_surface_anim_state(string_hash* out) const {
  return answer_name(out, mash_name_hash("Fall_Hit_Surface"));
}

void fall_state::collect_required_inodes(std::vector<uint32_t>& list) {
  jump_fly_state::collect_required_inodes(list);
  string_hash_list_add_unique(list, als_inode::mash_class_hash);
  string_hash_list_add_unique(list, jump_layer_inode::mash_class_hash);
}

// Turns the actor with a zero direction and world up, then requests the fall animation. The forced
// update steps the animation system by a tiny time right after the request, rather than leaving
// that to its next regular update.
void fall_state::request_air_animation() {
  actor* a = get_actor();
  if (a != nullptr) entity_orient_to(a, vector3d(0.0f, 0.0f, 0.0f), world_up, false);
  als_inode* als = ai_core_als_of(get_ai_core());
  if (als == nullptr) return;
  string_hash name;
  get_fall_anim_state(&name);
  als->request_state(name, 0, 0, false, false, 0);
  als::als_force_update(als->get_system(), 0.0001f, true);
}

// Prepares the fall in an order that matters: each setting is saved before it is overridden, since
// deactivate writes the saved values back.
void fall_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                          uint32_t arg) {
  jump_fly_state::activate(m, n, previous, arg);
  recovery_aim_set = 0;
  actor* a = get_actor();
  ai_core* core = get_ai_core();

  standing_interface* si = a != nullptr ? find_standing_interface(a) : nullptr;
  // Must be read before the flag is forced on below, or deactivate would leave it on for an actor
  // who came in with it off.
  saved_manage_standing = manages_standing(si) ? 1 : 0;
  if (si != nullptr) {
    si->clear_standing();
    si->set_bit(standing_interface::flag_allow_manage, true);
  }
  // Keeps the first quarter second free of surface hits, so contact with whatever the actor has
  // just left does not start the hit reaction.
  surface_hit_cooldown.remaining = hit_cooldown_at_start;
  landing = 0;
  recovery_timer.remaining = recovery_delay;

  physical_interface* ph = a != nullptr ? find_physical_interface(a) : nullptr;
  if (ph != nullptr) {
    saved_gravity_scale = ph->gravity_multiplier;
    // Defaults to on: a missing core counts as yes, and 1 is passed as the parameter's default.
    const bool player_gravity =
        core == nullptr || core->params.get_int(p_fall_with_player_gravity, 1, nullptr) != 0;
    if (player_gravity) ph->gravity_multiplier = ragdoll_gravity_floor();
    saved_gravity_enabled = (ph->flags & physical_interface::flag_gravity) != 0 ? 1 : 0;
    ph->set_gravity_enabled(true);
  } else {
    // Placeholders for an actor without physics; deactivate uses the saved gravity only if it
    // finds a physical interface.
    saved_gravity_scale = 1.0f;
    saved_gravity_enabled = 0;
  }

  // A fall the behaviour machine runs ends whatever goto the actor had, and
  // takes him out of the combat pie's movement.
  if (core != nullptr && m != core->locomotion_machine) {
    core->stop_locomotion();
    info_node* combat = core->get_inode(cpu_combat_module_kind);
    if (combat != nullptr && combat->is_a(cpu_combat_inode::mash_class_hash))
      static_cast<cpu_combat_inode*>(combat)->state_word &= ~cpu_combat_state_bits::pie_movement;
  }

  // A fall has no rising part: it starts and peaks where the actor is.
  const vector3d at = position_of(a);
  set_jump_points(at, at);
  // Read back after the flag was set above, so it is 1 whenever the actor has a standing interface
  // that took the flag. frame_advance then treats a cleared flag as a takeover by other code.
  manage_standing_watched = manages_standing(si) ? 1 : 0;
}

// Undoes the gravity and manage-standing overrides made by activate. The standing that activate
// cleared is not put back, as it has to come from the actor's new footing.
void fall_state::deactivate(const state_graph_node* next) {
  actor* a = get_actor();
  if (physical_interface* ph = a != nullptr ? find_physical_interface(a) : nullptr) {
    ph->gravity_multiplier = saved_gravity_scale;
    ph->set_gravity_enabled(saved_gravity_enabled != 0);
  }
  if (standing_interface* si = a != nullptr ? find_standing_interface(a) : nullptr)
    si->set_bit(standing_interface::flag_allow_manage, saved_manage_standing != 0);
  attack_enabled_state::deactivate(next);
}

// Weighs several signs of landing. The slim actor's switch wins outright. Standing counts at once
// without running biped physics, but with it the body must also have rested over 0.5 or be
// settled. Failing that, only a biped body can land, by being settled, by resting over 2, or by
// resting over 0.5 with ground within 2 units below. For example, rest 0.8 with a floor 1.5 below
// is a landing, while rest 0.3 and unsettled is not, even when standing.
bool fall_state::has_landed(float) {
  actor* a = get_actor();
  ai_core* core = get_ai_core();
  info_node* slim = core != nullptr ? core->get_inode(slim_actor_module_kind) : nullptr;
  ai_root_inode* root = as_root_inode(slim);
  if (root != nullptr && root->get_int_param(p_land_at_once) != 0) return true;

  physical_interface* ph = a != nullptr ? find_physical_interface(a) : nullptr;
  const bool biped = biped_physics_on(ph);
  const bool settled = biped && ph->is_biped_physics_settled(true);
  if (standing_on_floor(a != nullptr ? find_standing_interface(a) : nullptr) &&
      (ph == nullptr || !biped || ph->rest_timer > biped_rest_short || settled))
    return true;
  if (!biped) return false;
  if (ph->rest_timer > biped_rest_long || settled) return true;
  return ph->rest_timer > biped_rest_short && ground_below(a, landed_probe_depth);
}

// A true answer also restarts the cooldown, so asking is not free of effect: a second call in the
// same frame would return false. The cooldown itself is counted down in frame_advance.
bool fall_state::has_hit_surface(float) {
  if (surface_hit_cooldown.remaining > 0.0f) return false;
  actor* a = get_actor();
  physical_interface* ph = a != nullptr ? find_physical_interface(a) : nullptr;
  if (ph == nullptr) return false;
  vector3d v;
  ph->get_velocity(v);
  if (v.length_squared() <= surface_hit_least_speed_sq || !ph->has_surface_contact()) return false;
  surface_hit_cooldown.remaining = hit_cooldown_after_hit;
  return true;
}

// Counts the landing timer down on each call, so it should be asked once per frame. The landing
// ends when the animation layer is leaving the landing state, when the timer runs out after 3, or,
// with biped physics running, when the body is settled or has ground within 1 unit.
bool fall_state::is_landing_done(float dt) {
  count_down(land_timer, dt);
  if (als_inode* als = ai_core_als_of(get_ai_core())) {
    string_hash name;
    get_land_anim_state(&name);
    if (als->layer_leaving_state(name, 0, false, false)) return true;
  }
  if (land_timer.remaining <= 0.0f) return true;
  actor* a = get_actor();
  physical_interface* ph = a != nullptr ? find_physical_interface(a) : nullptr;
  if (!biped_physics_on(ph)) return false;
  if (ph->is_biped_physics_settled(true)) return true;
  return ground_below(a, landing_probe_depth);
}

// Applies only to actors whose locomotion layer flies. The timer starts at 3 on entry and runs
// while the actor is not rising at 1 or faster: a vertical speed of 0.9 counts down, 1.0 holds.
// Time already counted is kept through a rise, and a timer that has run out still answers true
// while rising.
bool fall_state::should_recover(float dt) {
  ai_core* core = get_ai_core();
  const loco_inode* layer = core != nullptr ? core->locomotion_layer : nullptr;
  if (layer == nullptr || !layer->flies()) return false;
  actor* a = get_actor();
  if (physical_interface* ph = a != nullptr ? find_physical_interface(a) : nullptr) {
    vector3d v;
    ph->get_velocity(v);
    // Still rising: the timer waits.
    if (v.y >= rising_speed) return recovery_timer.remaining <= 0.0f;
  }
  count_down(recovery_timer, dt);
  return recovery_timer.remaining <= 0.0f;
}

bool fall_state::wants_zip(float) { return state_zip_requested(this); }

namespace {

// The landing's way out: the first code of the list the node routes.
uint32_t first_handled(enhanced_state& s, std::initializer_list<uint32_t> codes) {
  for (uint32_t c : codes)
    if (s.handles_exit_code(c, false)) return c;
  return EXIT_WITH_SUCCESS;
}

}  // namespace

// The order of the tests decides which exit wins when several apply in one frame: scene animation,
// running landing, zip, recovery, new landing, surface hit, loss of standing control. The base
// class goes first, and any exit it gives ends the frame here.
uint32_t fall_state::frame_advance(float dt) {
  const uint32_t r = attack_enabled_state::frame_advance(dt);
  if (r != NO_EXIT) return r;
  ai_core* core = get_ai_core();
  // No goto runs while the actor falls.
  if (core != nullptr) core->stop_locomotion();
  actor* a = get_actor();

  if (a != nullptr && (a->flags2 & flags2_scene_animation) != 0)
    return first_handled(*this, {EXIT_WITH_LAND, EXIT_WITH_STAND, EXIT_WITH_RECOVER});

  // Once landing is set, the tests further down are skipped, so a landing actor can neither zip
  // nor recover, and on_landed is not called a second time for the same fall.
  if (landing != 0) {
    if (!is_landing_done(dt)) return NO_EXIT;
    // Death is checked after the landing has finished, so a dead actor still plays it out; without
    // a route for death he leaves like a living one.
    if (a != nullptr && !a->is_alive() && handles_exit_code(EXIT_WITH_DEATH, false)) return EXIT_WITH_DEATH;
    return first_handled(*this, {EXIT_WITH_LAND, EXIT_WITH_STAND, EXIT_WITH_RECOVER, EXIT_WITH_FALL});
  }

  count_down(surface_hit_cooldown, dt);
  if (wants_zip(dt)) return EXIT_WITH_ZIP;

  physical_interface* ph = a != nullptr ? find_physical_interface(a) : nullptr;
  if (should_recover(dt)) {
    // An elapsed recovery ends the fall even if the node has no recover route: it leaves as a fall
    // if that is routed, otherwise as a success.
    if (!handles_exit_code(EXIT_WITH_RECOVER, false)) return first_handled(*this, {EXIT_WITH_FALL});
    player_interface* pi = a != nullptr ? player_interface_of(a) : nullptr;
    if (pi != nullptr && recovery_aim_set != 0) {
      const vector3d d = vector3d_sub(recovery_aim_point, position_of(a));
      // Both lengths are tested so that no near-zero vector is normalized. A point straight above
      // or below passes the first test but fails the second, and then facing and velocity stay as
      // they are.
      if (d.length() > recovery_aim_least) {
        vector3d level(d.x, 0.0f, d.z);  // d without its part along world up
        if (level.length() > recovery_aim_least) {
          level.normalize();
          entity_orient_to(a, level, world_up, false);
          // Replaces the whole velocity, so the downward speed of the fall is dropped: the actor
          // moves level at 20 towards the aim point.
          if (ph != nullptr) ph->set_velocity(vector3d_scale(level, recovery_aim_speed));
        }
      }
      // The hero's wall-attach request: his combat state turns it into a
      // crawl back onto the wall.
      pi->set_timed_flag_a(true, 0.0f);
    }
    return EXIT_WITH_RECOVER;
  }

  // The landing tests below pass the negated y, which makes downward speed positive: a last
  // velocity of -12 in y is reported as 12.
  const vector3d contact_velocity = ph != nullptr ? ph->last_velocity : vector3d(0.0f, 0.0f, 0.0f);
  als_inode* als = ai_core_als_of(core);
  if (has_landed(dt)) {
    // If on_landed gives NO_EXIT, the state lives on and the landing branch above takes over from
    // the next frame. Any other code leaves at once, though the landing animation has been
    // requested by then.
    const uint32_t code = on_landed(-contact_velocity.y, NO_EXIT);
    string_hash name;
    if (als != nullptr) als->request_state(*get_land_anim_state(&name), 0, 0, false, false, 0);
    land_timer.remaining = landing_longest;
    landing = 1;
    return code;
  }
  if (has_hit_surface(dt)) {
    // Unlike a landing, this leaves the landing flag at 0, so the fall goes on testing for
    // landings and further hits after the animation request.
    string_hash name;
    if (als != nullptr) als->request_state(*get_hit_surface_anim_state(&name), 0, 0, false, false, 0);
    // A floor met on the way down hurts as a landing would, without the
    // landing animation.
    if (ph != nullptr && ph->has_surface_contact() && ph->held_contact_normal.y > floor_normal_y)
      return on_landed(-contact_velocity.y, NO_EXIT);
    return NO_EXIT;
  }

  // Someone else took over the actor's standing.
  standing_interface* si = a != nullptr ? find_standing_interface(a) : nullptr;
  if (manage_standing_watched != 0 && si != nullptr && !manages_standing(si)) return EXIT_WITH_SUCCESS;
  return NO_EXIT;
}

// ---- zip_fall_state ----

namespace {

// The landing point is sought no further away than this; a longer line is cut to this length.
constexpr float zip_landing_reach = 95.0f;
constexpr float zip_drop_case = -2.0f;  // a target further below flies the tilted arc
constexpr float zip_drop_arc_height = 10.0f;
constexpr float zip_tilt = 0.174533f;  // ten degrees upward
constexpr float zip_apex_share = 0.3f;
constexpr float zip_apex_most = 10.0f;
constexpr float zip_least_rescaled_speed = 0.0001f;
// The actor keeps a quarter of his entry velocity until the launch: 20 on entry becomes 5.
constexpr float zip_entry_velocity_share = 0.25f;

// The slim actor's stand-off, least and greatest launch speed, and the
// variable that receives the landing point, known by their hashes alone.
constexpr uint32_t p_zip_stand_off = 0x27C45146u;
constexpr uint32_t p_zip_least_speed = 0x4C3BC157u;
constexpr uint32_t p_zip_greatest_speed = 0x4C3BC059u;
constexpr uint32_t v_zip_landing_point = 0xA10C31BEu;

const vector3d gravity_down(0.0f, -1.0f, 0.0f);

ai_root_inode* slim_actor_of(ai_core* core) {
  return core != nullptr ? as_root_inode(core->get_inode(slim_actor_module_kind)) : nullptr;
}

}  // namespace

string_hash* zip_fall_state::get_zip_state_name(string_hash* out) const {
  return answer_name(out, mash_name_hash("Zip_Fly"));
}

void zip_fall_state::request_air_animation() {
  als_inode* als = ai_core_als_of(get_ai_core());
  if (als == nullptr) return;
  string_hash name;
  als->request_state(*get_zip_state_name(&name), 0, 0, false, false, 0);
}

// The base entry comes first because it changes the gravity multiplier; gravity is read into
// zip_gravity after that, so the arc and the filter build on the fall's gravity and not on the one
// the actor came in with.
void zip_fall_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                              uint32_t arg) {
  fall_state::activate(m, n, previous, arg);
  actor* a = get_actor();
  if (standing_interface* si = a != nullptr ? find_standing_interface(a) : nullptr) si->clear_standing();
  if (a != nullptr) entity_orient_to(a, vector3d(0.0f, 0.0f, 0.0f), world_up, false);
  if (physical_interface* ph = a != nullptr ? find_physical_interface(a) : nullptr) {
    zip_gravity = ph->get_gravity();
    vector3d v;
    ph->get_velocity(v);
    ph->set_velocity(vector3d_scale(v, zip_entry_velocity_share));
  } else {
    zip_gravity = 1.0f;
  }
  request_air_animation();
  launched = 0;
  landing_chosen = 0;
  choose_landing_point();
}

// Works once per activation: the flag is set only after a point was found, so a call without a
// slim actor leaves the choice open. The point is where a line to the target first hits something,
// or the end of the line. It is stored and passed to the slim actor, while launch_zip aims at the
// zip target itself.
void zip_fall_state::choose_landing_point() {
  if (landing_chosen != 0) return;
  ai_core* core = get_ai_core();
  ai_root_inode* slim = slim_actor_of(core);
  // A slim actor implies a core, because slim_actor_of returns null for a null core, so reading
  // core->zip_target below needs no test of its own.
  if (slim == nullptr) return;
  const vector3d from = position_of(get_actor());
  vector3d to = core->zip_target;
  const vector3d d = vector3d_sub(to, from);
  const float reach = d.length();
  // Scales the offset rather than normalizing it: for a target 190 away the factor is 0.5, which
  // puts the end 95 away. The branch also keeps a zero reach out of the division.
  if (reach > zip_landing_reach) to = vector3d_add_scaled(from, d, zip_landing_reach / reach);
  line_info line;
  landing_point = line_check_hits(from, to, &line) ? line.hit_position : to;
  landing_chosen = 1;
  slim->set_vector3d_param(v_zip_landing_point, landing_point);
}

// Called each frame until it sets launched. It waits for the zip animation to play on layer 0 and
// for its action event to fall within this frame, which ties the throw to the animation.
void zip_fall_state::launch_zip(float dt) {
  ai_core* core = get_ai_core();
  als_inode* als = ai_core_als_of(core);
  actor* a = get_actor();
  physical_interface* ph = a != nullptr ? find_physical_interface(a) : nullptr;
  // Without physics there is nothing to throw.
  if (als == nullptr || ph == nullptr) return;
  string_hash playing, zip;
  als->get_state_name(&playing, 0);
  if (playing.value != get_zip_state_name(&zip)->value) return;
  const als::state_machine* base = als->get_layer_machine(0);
  bool found = false;
  // With no layer machine the 0 looks like an event due now, but found stays false and the test
  // below still waits. With dt 0.033, an event 0.02 ahead launches now and one 0.05 ahead waits.
  const float ahead = base != nullptr ? base->get_time_to_event(event_id::ANIM_ACTION, &found, true, nullptr) : 0.0f;
  if (!found || ahead > dt) return;

  vector3d d = vector3d_sub(core->zip_target, position_of(a));
  // Taken before the stand-off changes d. Despite the name it is positive when the target is above
  // the actor.
  const float drop = d.y;
  float stand_off = 0.0f;
  float least = 0.0f;
  // Together with a least speed of 0, this makes the limits below do nothing when there is no slim
  // actor.
  float greatest = std::numeric_limits<float>::max();
  if (ai_root_inode* slim = slim_actor_of(core)) {
    if (core->zip_target_kind == 1) stand_off = slim->get_float_param(p_zip_stand_off);
    least = slim->get_float_param(p_zip_least_speed);
    greatest = slim->get_float_param(p_zip_greatest_speed);
  }
  const vector3d level(d.x, 0.0f, d.z);
  const float across = level.length();
  const vector3d heading = vector3d_unit(level);
  if (across > stand_off) d = vector3d_add_scaled(d, heading, -stand_off);

  vector3d v;
  if (drop < zip_drop_case) {
    vector3d arc;
    calc_jump_arc(arc, heading, zip_drop_arc_height, across, zip_gravity, gravity_down, 0.0f, 0.0f);
    const float speed = arc.length();
    // Takes just the speed from the arc and re-aims it at the target, tilted upward. At speed 30
    // that is about 29.5 towards the target plus 5.2 straight up.
    v = vector3d_add(vector3d_scale(vector3d_unit(d), speed * fast_cos(zip_tilt)),
                     vector3d_scale(world_up, speed * fast_sin(zip_tilt)));
  } else {
    // The arc rises above the target by 0.3 of the level distance, at most 10. With 20 across and
    // a target 3 above, the apex share is 6 and the height passed on is 9; with 50 across, 15 is
    // cut to 10.
    const float apex = std::min(zip_apex_share * across, zip_apex_most);
    calc_jump_arc(v, heading, drop + apex, across, zip_gravity, gravity_down, 0.0f, 0.0f);
  }

  const float speed = v.length();
  // Rescales the length and keeps the direction: speed 50 with a greatest of 40 is multiplied by
  // 0.8. The least speed is tested first, so it wins if the two limits cross. A near-zero speed is
  // left alone, which keeps the division sound.
  if (least > speed && speed > zip_least_rescaled_speed)
    v = vector3d_scale(v, least / speed);
  else if (speed > greatest && speed > zip_least_rescaled_speed)
    v = vector3d_scale(v, greatest / speed);

  launched = 1;
  // Leftover motion from entry and falling is cancelled before the launch is applied; in the other
  // order the cancel would take the launch with it.
  ph->cancel_velocity(vector3d(0.0f, 0.0f, 0.0f), true);
  ph->apply_force(v, false);
}

// Multiplies the gravity kept from entry, not the current multiplier, so factors do not pile up
// from frame to frame. Where the animation state gives no filter, the multiplier keeps its last
// value.
void zip_fall_state::apply_gravity_filter(float) {
  als_inode* als = ai_core_als_of(get_ai_core());
  actor* a = get_actor();
  physical_interface* ph = a != nullptr ? find_physical_interface(a) : nullptr;
  if (als == nullptr || ph == nullptr) return;
  vector3d v;
  ph->get_velocity(v);
  float f = 1.0f;
  if (als_gravity_filter(als, v.y, &f)) ph->gravity_multiplier = zip_gravity * f;
}

// Looks for a filter for the direction of travel first and falls back to the general one. A
// vertical speed of exactly 0 counts as going down. When nothing is found it returns false and
// leaves *factor untouched, so the caller's own default stands.
bool als_gravity_filter(const als_inode* als, float vertical_speed, float* factor) {
  if (als == nullptr) return false;
  bool found = false;
  float f = 1.0f;
  if (vertical_speed <= 0.0f)
    f = als->get_state_float_param(mash_name_hash("gravity_filter_down_only"), 0, 1.0f, &found, 0);
  if (!found && vertical_speed > 0.0f)
    f = als->get_state_float_param(mash_name_hash("gravity_filter_up_only"), 0, 1.0f, &found, 0);
  if (!found) f = als->get_state_float_param(mash_name_hash("gravity_filter"), 0, 1.0f, &found, 0);
  if (found) *factor = f;
  return found;
}

// Any exit from the fall, a landing included, comes before the zip's own work. After that the
// state lasts as long as layer 0 plays the zip animation; another state there ends it with
// success. Without an animation node there is no launch and no such check, and the fall's own
// exits decide.
uint32_t zip_fall_state::frame_advance(float dt) {
  const uint32_t r = fall_state::frame_advance(dt);
  if (r != NO_EXIT) return r;
  if (launched == 0) launch_zip(dt);
  apply_gravity_filter(dt);
  if (als_inode* als = ai_core_als_of(get_ai_core())) {
    string_hash playing, zip;
    als->get_state_name(&playing, 0);
    if (playing.value != get_zip_state_name(&zip)->value) return EXIT_WITH_SUCCESS;
  }
  return r;
}

// The base call has to come last: it writes the gravity scale and switch saved at the start of the
// fall over the values set here.
void zip_fall_state::deactivate(const state_graph_node* next) {
  actor* a = get_actor();
  if (physical_interface* ph = a != nullptr ? find_physical_interface(a) : nullptr) {
    ph->gravity_multiplier = zip_gravity;
    ph->set_gravity_enabled(true);
  }
  fall_state::deactivate(next);
}
