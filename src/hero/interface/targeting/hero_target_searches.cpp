// The hero's target searches over the AI list: the lock-on's focus, lock and
// side targets, and the air targets.
#include "hero/interface/targeting/hero_target_searches.h"

#include <algorithm>
#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "core/base/stub_log.h"
#include "core/locks/recursive_lock.h"
#include "core/math/matrix4x4.h"
#include "core/math/scalar/angles.h"
#include "core/math/scalar/fast_math.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"
#include "entity/model/measures/entity_position.h"
#include "hero/cameras/game_axis.h"
#include "hero/interface/targeting/hero_air_control.h"
#include "hero/interface/hero_shared_utilities.h"
#include "hero/interface/targeting/hero_target_records.h"
#include "hero/player/hero_targets.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/carry_actions.h"
#include "hero/player_interface/searches/target_list_search.h"
#include "hero/traversal/anchor_queries.h"
#include "hero/traversal/swing_anchor_finder.h"
#include "interfaces/physical/physical_interface.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"

namespace {

// Each search takes the hero's position and a heading from his body, move stick or travel, asks
// the best-target query for one actor within a band of distance, height and cone, and writes the
// result to the hero interface's target slots. The landing search instead asks the world services
// about a predicted point. The AI list's lock is held around each query, and choose_side_targets
// runs choose_lock_target inside its own hold, since the lock target must be settled before side
// targets are filtered against it. A search with no result may clear its slot or leave it, so
// callers must go by each method's own rule.
constexpr uint32_t any_team = 20;
constexpr float earth_gravity = 9.8f;
constexpr float stick_threshold = 0.0001f;
const vector3d world_up{0.0f, 1.0f, 0.0f};

float cos_deg(float degrees) { return std::cos(degrees * (pi / 180.0f)); }

// The landing search.
constexpr float landing_min_speed = 5.0f;
// A world height, not a height above the ground: the descent time and the landing point both use y
// = 2.
constexpr float landing_height = 2.0f;
constexpr float landing_shortening = 5.0f;
constexpr float landing_radius = 10.0f;
// The focus search's band: from 5 to 30, the far end growing by up to 20
// with the speed along the search (full at 30); the current target stays
// while within 5 past the far end and not behind (cos 135).
constexpr float focus_near = 5.0f;
constexpr float focus_far = 30.0f;
constexpr float focus_far_growth = 20.0f;
constexpr float focus_keep_margin = 5.0f;

// Rows 1 and 2 of the world matrix are the up and forward axes. The fallback answers for a null
// entity or one without a matrix, so callers need no check of their own.
vector3d axis_of(const entity_base* e, int row, const vector3d& fallback) {
  if (e == nullptr || e->world_po == nullptr) return fallback;
  return vector3d{e->world_po->m[row][0], e->world_po->m[row][1], e->world_po->m[row][2]};
}

vector3d unit(const vector3d& v) { return vector3d_unit_or_zero(v, 0.0f); }

// An entity without a physical interface counts as standing still, which makes the landing search
// give up and leaves the focus search at its base range.
vector3d velocity_of(entity_base* e) {
  vector3d v{0.0f, 0.0f, 0.0f};
  if (physical_interface* p = e != nullptr ? find_physical_interface(e) : nullptr) p->get_velocity(v);
  return v;
}

bool is_live(const entity_base* e) { return e != nullptr && e->is_alive(); }

// The move stick's direction when it is pushed, else the fallback.
vector3d stick_or(const quellan_dvx_player_interface& q, const vector3d& fallback) {
  const player_axis_control* stick = q.axis_controls[0];
  return axis_magnitude(stick) > stick_threshold ? stick->ground_direction : fallback;
}

// The cone is a cosine, so a smaller value is a wider cone: cos_deg(90) admits the half space
// ahead and -1 admits every direction.
target_list_search_args numbers(float near_end, float far_end, float low, float high, float cone, float elevation,
                                uint32_t flags) {
  target_list_search_args a;
  a.min_distance = near_end;
  a.max_distance = far_end;
  a.min_height = low;
  a.max_height = high;
  a.cone_cosine = cone;
  a.elevation_limit = elevation;
  a.flags = flags;
  return a;
}

// The caller must already hold the AI list's lock, as it is not taken here. A null filter adds no
// test of the hero's own, and null comes back when no candidate qualifies.
actor* best_actor(entity_base* hero, const target_list_search_args& a, best_target_filter filter,
                  const vector3d& from, const vector3d& direction) {
  // The hero's filters take his player interface from here, not per candidate.
  hero_target_filter_scope one_lookup(hero);
  ai_core* core = find_best_target(hero, a, filter, from, direction, any_team);
  return core != nullptr ? core->get_actor() : nullptr;
}

// Gives the sphere test the signature of a query filter. It reads the hero's guard spheres, so the
// jump assist must rebuild them before it searches with this.
bool inside_guard_spheres(entity_base* searcher, entity_base* candidate) {
  return hero_spheres_contain(searcher, candidate);
}

}  // namespace

// Nothing in the game keeps what these answer: their defaults are its answer.
const service_default_declared hero_search_world_find_nearest_registered_entity_declared{
    hero_world, "find_nearest_registered_entity", "what enters the registered-entity list is not known"};
const service_default_declared hero_search_world_find_best_registered_entity_declared{
    hero_world, "find_best_registered_entity", "what enters the registered-entity list is not known"};

const service_default_declared search_pole_midpoint_declared{hero_world, "find_pole_midpoint",
                                                             "the hero's own pole search"};

bool quellan_dvx_player_interface::find_air_target_a() {
  if (owner == nullptr) return false;
  const vector3d forward = axis_of(owner, 2, vector3d{0.0f, 0.0f, 1.0f});
  const vector3d up = axis_of(owner, 1, world_up);
  // A level heading plus the up axis aims 45 degrees upward. With the 40 degree cone, an actor
  // straight ahead qualifies from about 5 to 85 degrees of elevation; one at (0, 8, 8) from a hero
  // facing +z lies exactly on the aim.
  const vector3d d = unit(vector3d_add(stick_or(*this, forward), up));
  actor* found = nullptr;
  {
    recursive_lock_guard hold(ai_global_lock());
    found = best_actor(owner, numbers(5.0f, 20.0f, -20.0f, 20.0f, cos_deg(40.0f), -1.0f, hero_air_target_flags),
                       nullptr, entity_abs_position(owner), d);
  }
  if (found == nullptr) {
    clear_target_slot_1();
    return false;
  }
  set_air_target_a_entity(found, 2);
  return true;
}

bool quellan_dvx_player_interface::find_landing_target() {
  if (owner == nullptr) return false;
  physical_interface* physical = find_physical_interface(owner);
  const vector3d v = velocity_of(owner);
  const float speed = v.length();
  // A slow hero, or one with no descent time below, returns before any lookup and keeps the
  // landing target he had. Only a search that ran and found nothing clears the slot.
  if (speed < landing_min_speed) return false;
  const vector3d at = entity_abs_position(owner);
  const float t = time_to_descend(hero_prediction_gravity(physical), at.y - landing_height, v.y);
  if (t < 0.0f) return false;
  // The point short of the whole flight by the shortening, at the landing
  // height; a flight shorter than that lands where the hero is.
  vector3d landing{at.x, landing_height, at.z};
  const float flight = speed * t;
  // Besides shortening the flight, this test keeps k from going negative and the division from
  // meeting a zero flight. Level at 10 from y = 12 with gravity 31.85, t is about 0.79 and the
  // flight 7.9, so k is about 0.29 and the point lies 2.9 ahead.
  if (flight >= landing_shortening) {
    const float k = t * (flight - landing_shortening) / flight;
    landing.x += v.x * k;
    landing.z += v.z * k;
  }
  const hero_world_services& world = hero_world();
  // A registered entity wins over a pole: the pole search is asked only when none is near the
  // landing point.
  if (entity_base* e = world.find_nearest_registered_entity(landing, landing_radius)) {
    set_air_target_b_entity(e, 3);
    return true;
  }
  vector3d midpoint;
  if (world.find_pole_midpoint(owner, landing, landing_radius, &midpoint)) {
    set_target_slot_2_point(&midpoint, 1);
    return true;
  }
  clear_target_slot_2();
  return false;
}

// Works in two stages: it settles a heading and hangs the guard spheres along it, then looks for a
// target inside them. The spheres are rewritten even when no target is found, while a false return
// leaves the web target untouched.
bool quellan_dvx_player_interface::find_jump_assist_target() {
  if (owner == nullptr || player_interface_is_carrying(*this)) return false;
  physical_interface* physical = find_physical_interface(owner);
  const vector3d v = velocity_of(owner);
  const vector3d g = physical != nullptr
                         ? vector3d_scale(physical->gravity_direction, earth_gravity * ragdoll_gravity_floor())
                         : vector3d{0.0f, 0.0f, 0.0f};
  const vector3d at = entity_abs_position(owner);
  // Where the hero will be a moment ahead, short of anything in the way.
  vector3d ahead = vector3d_add_scaled(vector3d_add_scaled(at, v, 0.5f), g, 0.05f);
  {
    line_info line(at, ahead);
    if (line.check_collision(local_collision::shared_entfilter(local_collision::shared_entfilter_entity_no_capsules),
                             local_collision::shared_static_filter(
                                 local_collision::shared_static_filter_line_segment_test)))
      ahead = line.hit_position;
    line.remove_from_check_list();
  }

  const vector3d forward = axis_of(owner, 2, vector3d{0.0f, 0.0f, 1.0f});
  vector3d d{forward.x, 0.0f, forward.z};
  if (const player_axis_control* stick = axis_controls[0]) {
    const vector3d s{stick->ground_direction.x, 0.0f, stick->ground_direction.z};
    // The limit is on the squared length, so the level part of the stick's direction must be
    // longer than 0.5 to replace the body's heading.
    if (vector3d_length_squared(s) > 0.25f) d = s;
  }
  d = unit(d);

  // Held to the end of the method, so both queries and the test of the current target run under
  // one hold.
  recursive_lock_guard hold(ai_global_lock());
  // This nearer search only turns the heading toward an actor within 40; that actor is not yet the
  // target and must still pass the sphere test below.
  if (actor* toward = best_actor(owner, numbers(0.0f, 40.0f, -40.0f, 40.0f, cos_deg(45.0f), -1.0f,
                                                hero_jump_assist_flags),
                                 nullptr, at, d)) {
    const vector3d to = vector3d_sub(entity_abs_position(toward), at);
    d = unit(vector3d{to.x, 0.0f, to.z});
  }
  // Three guard spheres fanned below the heading from the point ahead: the
  // near point 35 and the far point 75 along each fan direction.
  for (int i = 0; i < 3; ++i) {
    const float a = (25.0f + 18.0f * static_cast<float>(i)) * radians_per_degree;
    // For a unit heading the length of u is sqrt(2 - 2 sin a). The angles 25, 43 and 61 degrees
    // give lengths of about 1.07, 0.80 and 0.50. The first direction leans about 32.5 degrees
    // down.
    const vector3d u = vector3d_add_scaled(vector3d_scale(d, std::cos(a)), world_up, std::sin(a) - 1.0f);
    // The centre lies midway between 35 and 75, and the radius is half that gap, both scaled by
    // the length of u: radii of about 21.5, 16 and 10. The loop writes the first three entries
    // only.
    anchor_vectors[i] = vector3d_add_scaled(ahead, u, 55.0f);
    anchor_values[i] = 20.0f * u.length();
  }
  entity_base* current = current_target != 0 ? entity_base_from_handle(current_target) : nullptr;
  // A live current target inside the spheres wins without a query, whatever its distance or angle
  // from the heading.
  if (is_live(current) && current->is_actor() && hero_spheres_contain(owner, current)) {
    if (current->is_vehicle())
      set_web_target_predicted(current, 3, 2.5f);
    else
      set_web_target_predicted(current, 2, 1.0f);
    return true;
  }
  actor* found = best_actor(owner, numbers(10.0f, 150.0f, -150.0f, 150.0f, cos_deg(30.0f), -1.0f,
                                           hero_jump_assist_flags),
                            inside_guard_spheres, at, d);
  if (found == nullptr) return false;
  set_web_target_predicted(found, 2, 1.0f);
  return true;
}

// Keeps the current target while it passes a looser test than a new one must, so it may stay
// focused well outside the 50 degree search cone. With no keeper and no find, the focus becomes 0.
void quellan_dvx_player_interface::choose_focus_target(uint32_t) {
  if (owner == nullptr) return;
  const vector3d forward = axis_of(owner, 2, vector3d{0.0f, 0.0f, 1.0f});
  const vector3d flat = unit(vector3d{forward.x, 0.0f, forward.z});
  const vector3d d = unit(stick_or(*this, flat));
  const float s = vector3d_dot(velocity_of(owner), d);
  // Moving at 15 along the search direction is half of full speed, so the far end is 30 + 20 * 0.5
  // = 40, and a current target is kept out to 45. Moving away never shortens the range below 30.
  const float far_end = s <= 0.0f ? focus_far : focus_far + focus_far_growth * std::clamp(s / 30.0f, 0.0f, 1.0f);
  const vector3d at = entity_abs_position(owner);

  entity_base* current = current_target != 0 ? entity_base_from_handle(current_target) : nullptr;
  if (is_live(current)) {
    const vector3d to = vector3d_sub(entity_abs_position(current), at);
    const float distance = to.length();
    // The cosine between the search direction and the target; a target at the hero's own position
    // gets 1 to avoid dividing by zero, and then fails the near limit anyway.
    const float facing = distance > 0.0f ? vector3d_dot(to, d) / distance : 1.0f;
    if (distance >= focus_near && distance <= far_end + focus_keep_margin && facing >= cos_deg(135.0f)) {
      set_focus_target(current_target);
      return;
    }
  }
  actor* found = nullptr;
  {
    recursive_lock_guard hold(ai_global_lock());
    found = best_actor(owner, numbers(focus_near, far_end, -far_end, far_end, cos_deg(50.0f), cos_deg(30.0f),
                                      hero_lock_on_flags),
                       nullptr, at, d);
  }
  set_focus_target(found != nullptr ? found->handle : 0);
}

// Tries three sources in order and stops at the first that answers: the current target if it
// passes the lock test, the webcast target under camera hint 7, then a search of actors and
// registered entities.
void quellan_dvx_player_interface::choose_lock_target(float) {
  if (owner == nullptr) return;
  const vector3d forward = axis_of(owner, 2, vector3d{0.0f, 0.0f, 1.0f});
  if (test_lock_target(current_target, stick_or(*this, forward), 0, 40.0f, pi)) {
    set_lock_target(current_target);
    return;
  }
  if (get_cam_hint_7() && get_webcast_target() != 0) {
    set_lock_target(get_webcast_target());
    return;
  }
  vector3d heading;
  get_travel_heading(&heading);
  const bool all_round = get_cam_hint_6();
  const vector3d at = entity_abs_position(owner);

  // The registered-entity lookup takes its own lock inside, after this one.
  recursive_lock_guard hold(ai_global_lock());
  actor* found = best_actor(owner, numbers(0.0f, 35.0f, -35.0f, 35.0f, all_round ? -1.0f : cos_deg(75.0f), -1.0f,
                                           hero_lock_on_flags),
                            hero_target_filter, at, heading);
  entity_handle chosen = found != nullptr ? found->handle : 0;
  // The same order as the arguments of numbers(): near, far, low, high, cone, elevation. The cone
  // is 100 degrees here against 75 for actors, unless hint 6 opens both all round.
  const float registered_numbers[6] = {0.0f, 35.0f, -35.0f, 35.0f, all_round ? -1.0f : cos_deg(100.0f), -1.0f};
  const entity_handle other = hero_world().find_best_registered_entity(owner, registered_numbers, 0, heading);
  entity_base* registered = other != 0 ? entity_base_from_handle(other) : nullptr;
  // The registered entity replaces the actor only when strictly nearer, so a tie goes to the
  // actor. With no actor found, a live one is taken at once, and the null test also guards the
  // distance below.
  if (is_live(registered) &&
      (found == nullptr ||
       vector3d_sub(entity_abs_position(registered), at).length() <
           vector3d_sub(entity_abs_position(found), at).length()))
    chosen = other;
  // Stores 0 when neither search found anyone, dropping the earlier lock target.
  set_lock_target(chosen);
}

void quellan_dvx_player_interface::choose_side_targets(float dt) {
  // Both slots are emptied first, so an early return or a chain that stops short leaves 0 rather
  // than last time's handles.
  side_targets[0] = side_targets[1] = 0;
  if (owner == nullptr) return;
  recursive_lock_guard hold(ai_global_lock());
  // The lock search is skipped only when the timer has at least 0.003 left and there is a lock to
  // keep. It must come before the loop, whose filter excludes the lock target. It takes the AI
  // list's lock again, which works because that lock is recursive.
  if (!(attack_timer_b >= hero_lock_keep_attack_time && lock_target != 0)) choose_lock_target(dt);
  vector3d from = entity_abs_position(owner);
  vector3d along = axis_of(owner, 2, vector3d{0.0f, 0.0f, 1.0f});
  for (entity_handle& slot : side_targets) {
    // With actors at 12, 25 and 40 ahead and the first locked, the hero's search finds 25 and the
    // search from there finds 40. The near limit of 10 keeps an actor from being found again from
    // its own position.
    actor* found = best_actor(owner, numbers(10.0f, 50.0f, -50.0f, 50.0f, cos_deg(90.0f), -1.0f,
                                             hero_side_target_flags),
                              hero_target_filter_not_lock_target, from, along);
    if (!is_live(found)) break;
    slot = found->handle;
    // The next search goes on from this one; an actor standing at the
    // search position leaves no direction (the zero vector).
    const vector3d next = entity_abs_position(found);
    // Must be worked out before the search position moves on. The next 90 degree cone then opens
    // away from the previous position, so the chain does not double back.
    along = unit(vector3d_sub(next, from));
    from = next;
  }
}
