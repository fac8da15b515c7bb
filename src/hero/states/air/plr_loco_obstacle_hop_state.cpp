/*
 * Carries the hero over an obstacle along a short spline. Activation reads the line record kept by
 * the player interface, then measures either an entity, whose points are stored in its own frame,
 * or static geometry, whose points stay in world space. Each frame advances the elapsed time,
 * matches the animation rate to the time left on the path, places the hero and then decides on an
 * exit. Obstacle handle, path, duration and exit choice are shared by these steps, so activation
 * resets them before measuring. Deactivation undoes the gravity, standing, event and parent
 * changes that activation made.
 */
#include "hero/states/air/plr_loco_obstacle_hop_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/bases/state_bases.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/pathfinding/entity_orient.h"
#include "anim/als/frame/als_frame_registry.h"
#include "anim/als/machine/als_state_machine.h"
#include "core/math/matrix4x4.h"
#include "core/math/geometry/spline.h"
#include "core/math/scalar/angles.h"
#include "entity/actor/actor.h"
#include "entity/events/event_callback.h"
#include "entity/model/entity_names.h"
#include "entity/handles/entity_handle.h"
#include "hero/names/hero_names.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/states/hero_state_support.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/queries/line_info.h"

using namespace hero_state;

namespace {

constexpr float speed_factor = 1.4f;
// Together with the factor above this bounds the hop: 3 gives 4.2 and is raised to 5, 5 gives 7,
// and 7 gives 9.8 and is cut to 8.5.
constexpr float min_hop_speed = 5.0f;
constexpr float max_hop_speed = 8.5f;
// The entity probes: how far above a point they start, how far past the
// contact the far side is looked for and where it is assumed at most.
constexpr float entity_probe_height = 25.0f;
// Moves the top and end probes inward from the two faces, so they come down on the obstacle's top
// and not on its edge.
constexpr float entity_probe_inset = 0.15f;
constexpr float far_probe_length = 25.0f;
constexpr float far_limit = 10.0f;
// The static probes.
constexpr float clearance_reach = 3.5f;
constexpr float static_probe_inset = 0.1f;
// Added along the hero's up axis to the top found on static geometry; unlike the probe heights
// there, it does not grow with the render scale.
constexpr float top_lift = 0.8f;
constexpr float landing_depth = 1.5f;
// The hero rides a movable obstacle's path this high over it.
constexpr float entity_path_lift = 0.65f;
constexpr float finished_time = 0.0001f;
// The counter is tested before it is raised, so six finished frames without a chosen exit are let
// through and the seventh ends the hop.
constexpr int32_t finished_grace_frames = 5;

const vector3d world_up(0.0f, 1.0f, 0.0f);

// An exact comparison, meant for a value that was never written or was set to zero, not for small
// vectors.
bool is_zero(const vector3d& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// One line check with the given filters; the hit (when there is one) in *out.
bool check(const vector3d& from, const vector3d& to, const local_collision::entfilter_base* ef,
           const local_collision::static_colgeom_filter_base* sf, vector3d* out) {
  line_info line(from, to);
  // On a miss *out keeps its old value, so callers read it only when the result is true.
  if (!line.check_collision(ef, sf)) return false;
  *out = line.hit_position;
  return true;
}

uint32_t als_hash(hero_anim a) { return hero_anim_hash(a).value; }

// A hop's path lives from its activation to its deactivation; the last one
// freed on this thread is kept with its storage for the next hop to build
// in, so a hop allocates nothing once the first has run.
thread_local std::unique_ptr<spline_path> spare_path;

// Ownership passes to the caller, who hands the path back through give_back_path. The reset
// matters because a spare path still holds the points of the hop before.
spline_path* take_path() {
  spline_path* p = spare_path != nullptr ? spare_path.release() : new spline_path();
  p->reset();
  return p;
}

void give_back_path(spline_path* p) {
  if (p == nullptr) return;
  // One spare is kept per thread; when two paths are alive at once, the second one returned is
  // deleted.
  if (spare_path == nullptr)
    spare_path.reset(p);
  else
    delete p;
}

}  // namespace

// Joins two names with an underscore and hashes the result, so texts "A" and "B" give the hash of
// "A_B". With no second hash the first is used as it is, without a trip through text.
string_hash hop_obstacle_type_name(uint32_t h1, uint32_t h2) {
  if (h2 == 0) return string_hash(h1);
  // to_string answers one shared buffer: the first text is copied out
  // before the second call overwrites it.
  char first[16];
  // Holds fifteen characters and the terminator; a longer first name is cut there, which changes
  // the resulting hash.
  std::snprintf(first, sizeof first, "%s", string_hash(h1).to_string());
  char text[40];
  std::snprintf(text, sizeof text, "%s_%s", first, string_hash(h2).to_string());
  return string_hash(text);
}

// Picks the hash the animation graph receives for the obstacle. Null, and an entity that is
// neither vehicle, conglomerate nor actor, give the default hash.
string_hash hop_obstacle_skeleton_type(entity_base* e) {
  if (e == nullptr) return string_hash();
  // Tested first, because a vehicle that also passed the test below would get the one-part name
  // without its vehicle record.
  if (e->is_vehicle()) {
    const uint32_t h1 = record_name_hash(static_cast<actor*>(e));
    return hop_obstacle_type_name(h1, hero_world().vehicle_record_name(e));
  }
  if (e->is_conglomerate() || e->is_actor()) return string_hash(record_name_hash(static_cast<actor*>(e)));
  return string_hash();
}

// ---- construction and loading ----

plr_loco_obstacle_hop_state::~plr_loco_obstacle_hop_state() {
  // Covers a state destroyed in mid-hop. After a normal deactivation the pointer is already null
  // and this does nothing.
  free_path();
  clear_default_transitions();
}

void plr_loco_obstacle_hop_state::post_unmash() {
  enhanced_state::post_unmash();
  destination_reached = event_callback_ref();
  // The loaded image's path pointer is no path of this run.
  path = nullptr;
}

void plr_loco_obstacle_hop_state::release_members() { enhanced_state::release_members(); }

void plr_loco_obstacle_hop_state::collect_required_inodes(std::vector<uint32_t>& list) {
  enhanced_state::collect_required_inodes(list);
  // The state drives the animation through this inode, so it is asked for here; the add-unique
  // call keeps a list that already has it free of duplicates.
  string_hash_list_add_unique(list, als_inode::mash_class_hash);
}

void plr_loco_obstacle_hop_state::register_state_id() {
  // The hero's player interface as this frame's look-ups already hold it;
  // an actor with another kind of player interface is looked up afresh.
  if (quellan_dvx_player_interface* pi = player_for(*this))
    announce_hero_state_id(static_cast<player_interface*>(pi), hero_state_obstacle_hop, true);
  else
    announce_hero_state_id(get_actor(), hero_state_obstacle_hop, true);
}

float plr_loco_obstacle_hop_state::hop_speed(float smoothed_speed) {
  return std::clamp(smoothed_speed * speed_factor, min_hop_speed, max_hop_speed);
}

// Maps time to the 0 to 1 range of the path: 0.5 s of 2 s gives 0.25. A zero, negative or NaN
// total fails the test and gives 1, which puts the hero at the path's end instead of dividing by
// zero.
float plr_loco_obstacle_hop_state::path_parameter(float elapsed_time, float total) {
  if (!(total > 0.0f)) return 1.0f;
  return std::clamp(elapsed_time / total, 0.0f, 1.0f);
}

// ---- frames ----

vector3d plr_loco_obstacle_hop_state::to_local(const vector3d& q) {
  entity_base* e = obstacle != 0 ? entity_base_from_handle(obstacle) : nullptr;
  if (e == nullptr || e->world_po == nullptr) return vector3d(0.0f, 0.0f, 0.0f);
  const float(*m)[4] = e->world_po->m;
  const vector3d d = vector3d_sub(q, vector3d(m[3][0], m[3][1], m[3][2]));
  return vector3d(vector3d_dot(d, vector3d(m[0][0], m[0][1], m[0][2])),
                  vector3d_dot(d, vector3d(m[1][0], m[1][1], m[1][2])),
                  vector3d_dot(d, vector3d(m[2][0], m[2][1], m[2][2])));
}

vector3d plr_loco_obstacle_hop_state::to_world(const vector3d& q) {
  entity_base* e = obstacle != 0 ? entity_base_from_handle(obstacle) : nullptr;
  if (e == nullptr || e->world_po == nullptr) return vector3d(0.0f, 0.0f, 0.0f);
  const float(*m)[4] = e->world_po->m;
  vector3d w(m[3][0], m[3][1], m[3][2]);
  w = vector3d_add_scaled(w, vector3d(m[0][0], m[0][1], m[0][2]), q.x);
  w = vector3d_add_scaled(w, vector3d(m[1][0], m[1][1], m[1][2]), q.y);
  return vector3d_add_scaled(w, vector3d(m[2][0], m[2][1], m[2][2]), q.z);
}

// A hop over static geometry has no handle and so can't lose its obstacle; only a handle that no
// longer resolves, or an entity without a world matrix, counts.
bool plr_loco_obstacle_hop_state::obstacle_lost() {
  if (obstacle == 0) return false;
  entity_base* e = entity_base_from_handle(obstacle);
  return e == nullptr || e->world_po == nullptr;
}

void plr_loco_obstacle_hop_state::attach_to_obstacle(entity_base* parent) {
  actor* a = get_actor();
  if (a != nullptr) a->set_parent_rel(parent);
}

// Clearing the pointer makes a second call harmless, which matters since frame_advance may free
// the path before deactivate does.
void plr_loco_obstacle_hop_state::free_path() {
  give_back_path(path);
  path = nullptr;
}

// ---- measuring ----

void plr_loco_obstacle_hop_state::measure_entity(entity_base* e, const vector3d& up, const vector3d& contact) {
  const vector3d p = position(get_actor());
  // Must be set before the first to_local call, which resolves the frame through this handle.
  obstacle = e->handle;
  als_inode* als = als_for(*this);
  if (als != nullptr) als->set_hash_param(als_param_id::HOP_OBJECT_SKELETON_TYPE, hop_obstacle_skeleton_type(e), 0);
  set_vector(als, als_param_id::HOP_OBJECT_REL_COLLISION_POINT, to_local(contact));

  path = take_path();
  path->set_kind(spline_mode_catmull_rom);

  // The horizontal part, for the hero, of the way into the obstacle (not
  // made unit: the probes step along it as it is).
  const line_info* record = player_for(*this)->get_obstacle_hop_line();
  const vector3d n = record->hit_normal;
  // Removes the part of the normal along up and turns the rest around. With up (0, 1, 0) a normal
  // of (0, 0.6, -0.8) gives (0, 0, 0.8), so on a sloped face the probe distances below shrink by
  // the same 0.8.
  const vector3d d = vector3d_scale(vector3d_add_scaled(n, up, -vector3d_dot(n, up)), -1.0f);
  hop_direction = d;

  // The entity filter is built around this obstacle and paired with one that rejects static
  // geometry, so the ground or a wall nearby does not answer for it.
  const hoppable_static_entfilter_t only(e);
  const local_collision::static_colgeom_filter_reject_all_t no_statics;
  vector3d hit;

  const vector3d q_top = vector3d_add_scaled(contact, d, entity_probe_inset);
  top_point = check(vector3d_add_scaled(q_top, up, entity_probe_height), q_top, &only, &no_statics, &hit) ? hit : contact;

  vector3d far(0.0f, 0.0f, 0.0f);
  // Cast backwards, from beyond the obstacle towards the contact, so that the first surface met is
  // the far side.
  if (check(vector3d_add_scaled(contact, d, far_probe_length), contact, &only, &no_statics, &hit)) far = hit;
  // A hit reported at the origin itself is taken as none.
  if (is_zero(far) || vector3d_distance(far, contact) > far_limit) far = vector3d_add_scaled(contact, d, far_limit);

  const vector3d q_end = vector3d_add_scaled(far, d, -entity_probe_inset);
  end_point = check(vector3d_add_scaled(q_end, up, entity_probe_height), q_end, &only, &no_statics, &hit) ? hit : far;

  // A raised centre lifts the path over it; when the probe misses, the plain halfway point serves.
  const vector3d m = vector3d_add_scaled(top_point, vector3d_sub(end_point, top_point), 0.5f);
  middle_point = check(vector3d_add_scaled(m, up, entity_probe_height), m, &only, &no_statics, &hit) ? hit : m;

  // The probes needed world positions, so the conversion waits until all three points are known.
  top_point = to_local(top_point);
  middle_point = to_local(middle_point);
  end_point = to_local(end_point);
  // The start is point 0, followed by top, middle and end as 1, 2 and 3. update_play_rate relies
  // on this order when it asks for the fraction of point k + 1.
  path->add_point(to_local(p));
  path->add_point(top_point);
  path->add_point(middle_point);
  path->add_point(end_point);
  const float speed = hop_velocity.length();
  // A path 14 long at speed 7 takes 2 seconds. Zero speed gives a zero duration, which
  // path_parameter turns into the end of the path.
  duration = speed > 0.0f ? spline_length(*path, -1.0f) / speed : 0.0f;
  // The animation chooses the end through "exit_type".
}

// Measures world geometry from the hero's position and facing and keeps the points in world space,
// as there is no entity frame to follow. Unlike measure_entity it settles the exit itself: land,
// jump, or plain success when there is no room beyond.
void plr_loco_obstacle_hop_state::measure_static(const vector3d& up, const vector3d& contact) {
  actor* a = get_actor();
  const vector3d p = position(a);
  als_inode* als = als_for(*this);
  static const string_hash geometry("Geometry");
  if (als != nullptr) als->set_hash_param(als_param_id::HOP_OBJECT_SKELETON_TYPE, geometry, 0);
  set_vector(als, als_param_id::HOP_OBJECT_REL_COLLISION_POINT, vector3d_sub(contact, p));

  path = take_path();
  path->set_kind(spline_mode_catmull_rom);
  path->add_point(p);
  // The fallback when the downward probe below finds no top.
  top_point = contact;
  const vector3d d = row(a, 2);
  hop_direction = d;

  const float dist = vector3d_distance(contact, p);
  vector3d scale(1.0f, 1.0f, 1.0f);
  if (a != nullptr) a->get_render_scale(scale);
  // Vertical scale of the hero, 1 when there is no actor; it stretches the probe heights and the
  // floor offset alike.
  const float h = scale.y;
  standing_interface* si = standing_for(*this);
  // The physical interface the frame's look-ups hold is the owner's own.
  const float floor = si != nullptr ? si->get_floor_offset(physical_for(*this)) * h : 0.0f;

  line_info hit;
  // Starts the forward probe at h less the floor offset above the hero's position, to see how far
  // the way ahead is open.
  const vector3d s = vector3d_add_scaled(p, up, h - floor);
  const float clearance =
      probe(s, vector3d_add_scaled(s, d, clearance_reach), &hit) ? vector3d_distance(hit.hit_position, p) : clearance_reach;

  const vector3d q = vector3d_add_scaled(contact, d, static_probe_inset);
  if (probe(vector3d_add_scaled(q, up, h), q, &hit)) top_point = vector3d_add_scaled(hit.hit_position, up, top_lift);
  path->add_point(top_point);

  // The exit code keeps the success value set by activate, and since the exit is marked chosen
  // below, frame_advance returns that value once the animation ends.
  if (clearance <= dist) {
    // No room beyond the obstacle: the hop ends on its top.
    middle_point = end_point = top_point;
  } else {
    const vector3d t = vector3d_add_scaled(p, d, clearance);
    // Searches for ground from one scaled height above the landing spot to one and a half below
    // it: for h = 1, from +1 to -1.5.
    if (probe(vector3d_add_scaled(t, up, h), vector3d_add_scaled(t, up, -landing_depth * h), &hit)) {
      end_point = vector3d_add_scaled(hit.hit_position, up, floor);
      exit_code = EXIT_WITH_LAND;
    } else {
      // Nothing to land on, so the path stays level from the top. With the contact 1 away and a
      // clearance of 3.5, it ends 2.5 beyond the top.
      end_point = vector3d_add_scaled(top_point, d, clearance - dist);
      exit_code = EXIT_WITH_JUMP;
    }
    // Whatever blocks the straight line from top to end lifts the middle point by the floor offset
    // above the hit; otherwise the middle is halfway.
    middle_point = probe(top_point, end_point, &hit) ? vector3d_add_scaled(hit.hit_position, up, floor)
                                                     : vector3d_add_scaled(top_point, vector3d_sub(end_point, top_point), 0.5f);
  }
  path->add_point(middle_point);
  path->add_point(end_point);
  exit_chosen = 1;
  const float speed = hop_velocity.length();
  duration = speed > 0.0f ? spline_length(*path, -1.0f) / speed : 0.0f;
}

// ---- activation ----

void plr_loco_obstacle_hop_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                           uint32_t arg) {
  enhanced_state::activate(m, n, previous, arg);
  const frame_refs_scope refs(*this);
  register_state_id();
  actor* a = get_actor();
  quellan_dvx_player_interface* pi = player_for(*this);
  physical_interface* ph = physical_for(*this);
  standing_interface* si = standing_for(*this);
  als_inode* als = als_for(*this);

  const vector3d v = pi != nullptr ? pi->get_velocity() : vector3d(0.0f, 0.0f, 0.0f);
  // Keeps the direction the hero was moving in and replaces only the speed; the measuring
  // functions divide by this vector's length, so it comes before them.
  hop_velocity = vector3d_scale(vector3d_unit(v), hop_speed(v.length()));

  obstacle = 0;
  exit_code = EXIT_WITH_SUCCESS;
  exit_chosen = 0;
  finished_frames = 0;
  path = nullptr;
  duration = 0.0f;
  elapsed = 0.0f;
  // A hop that measures nothing must not carry the last hop's points.
  top_point = middle_point = end_point = vector3d(0.0f, 0.0f, 0.0f);
  hop_direction = row(a, 2);
  if (a != nullptr) destination_reached.add(a->handle, event_id::ANIM_DEST_REACHED, event_count_callback, 0);
  // Starts the count at zero for this hop, whatever an earlier one left in it.
  destination_reached.count = 0;
  if (ph != nullptr) ph->set_gravity_enabled(false);
  if (als != nullptr) als->set_hash_param(als_param_id::HOP_OBJECT_SKELETON_TYPE, string_hash(), 0);
  set_vector(als, als_param_id::HOP_OBJECT_REL_COLLISION_POINT, vector3d(0.0f, 0.0f, 0.0f));

  if (pi != nullptr && a != nullptr) {
    // Whoever enters this state must have stored the line first, as it is read here without a null
    // test. measure_entity reads it again through the player, so it has to stay in place until
    // deactivate resets it.
    const line_info record = *pi->get_obstacle_hop_line();
    const vector3d up = row(a, 1);
    hop_direction = vector3d_unit(vector3d_sub(record.end, record.start));
    // The line touched nothing, so there is no path and no obstacle: the animation plays without
    // the hero being placed, and the hop ends as a landing when it finishes.
    if (record.collided == 0) {
      exit_code = EXIT_WITH_LAND;
      exit_chosen = 1;
    } else if (entity_base* e = entity_base_from_handle(record.hit_entity)) {
      measure_entity(e, up, record.hit_position);
    } else {
      measure_static(up, record.hit_position);
    }
  }

  if (si != nullptr) si->set_bit(standing_interface::flag_allow_manage, false);
  entity_base* o = obstacle != 0 ? entity_base_from_handle(obstacle) : nullptr;
  // Attaches only when neither side has a parent already, and only after measuring, which works
  // from world positions.
  if (a != nullptr && a->parent == nullptr && o != nullptr && o->parent == nullptr) attach_to_obstacle(o);
  if (exit_code == EXIT_WITH_JUMP) set_float(als, als_param_id::JUMP_TYPE, 1.0f);
  if (als != nullptr) {
    // Requested after the parameters above are set, so that the forced tiny update enters the hop
    // with this obstacle's type and contact.
    als->request_state(hero_anim_hash(hero_anim::Obstacle_Hop), 0, 1, false, true, 0);
    als_force_update(als->get_system(), 0.0001f, true);
  }
  update_position();
}

// Gives back what activate took, whichever exit ended the hop. The path may already be gone, and
// free_path accepts that.
void plr_loco_obstacle_hop_state::deactivate(const state_graph_node* next) {
  enhanced_state::deactivate(next);
  const frame_refs_scope refs(*this);
  actor* a = get_actor();
  if (a != nullptr) destination_reached.remove(a->handle, event_id::ANIM_DEST_REACHED);
  if (quellan_dvx_player_interface* pi = player_for(*this)) pi->set_obstacle_hop_line(nullptr);
  if (physical_interface* ph = physical_for(*this)) ph->set_gravity_enabled(true);
  if (standing_interface* si = standing_for(*this))
    if ((si->flags & standing_interface::flag_allow_manage) == 0) si->set_bit(standing_interface::flag_allow_manage, true);
  free_path();
  if (a != nullptr && a->parent != nullptr) attach_to_obstacle(nullptr);
}

// ---- each frame ----

void plr_loco_obstacle_hop_state::update_play_rate() {
  als_inode* als = als_for(*this);
  als::state_machine* layer = als_layer0_for(*this);
  if (als == nullptr) return;
  float rate;
  if (path != nullptr) {
    const int32_t k = als_int_param(*this, als_hash(hero_anim::destination_hop_point), 2);
    // While the exit is open the animation is timed to reach the point named by the graph, where 0
    // is the top, 1 the middle and 2 the end. Once the exit is chosen the whole path counts.
    const float u = exit_chosen != 0 ? 1.0f : path->get_fraction(k + 1);
    const float left = std::clamp(duration * u - elapsed, 0.0f, std::max(duration, 0.0f));
    const float lo = als_float_param(*this, als_hash(hero_anim::min_anim_velocity), 0.5f);
    const float hi = als_float_param(*this, als_hash(hero_anim::max_anim_velocity), 10.0f);
    const float remaining = layer != nullptr ? layer->get_time_remaining(false, true) : 0.0f;
    // With 0.9 s of animation and 0.6 s of path left the rate is 1.5. When no path time is left,
    // the highest rate runs the clip out and avoids a division by zero.
    rate = left > 0.0f ? std::clamp(remaining / left, lo, hi) : hi;
  } else {
    const float speed = hop_velocity.length();
    set_float(als, als_param_id::DESIRED_SPEED, speed);
    rate = speed * als_float_param(*this, als_hash(hero_anim::velocity_anim_ratio), 0.1f);
    const float distance = als_float_param(*this, als_hash(hero_anim::anim_hop_distance), 0.0f);
    const float span = vector3d_distance(end_point, top_point);
    // Scales for an obstacle longer or shorter than the clip was made for: speed 7 at ratio 0.1
    // gives 0.7, and a clip distance of 4 over a span of 2 doubles it to 1.4. A hop that measured
    // nothing has a zero span and skips this.
    if (distance > 0.0f && span > 0.0f) rate = rate * distance / span;
    rate = std::clamp(rate, als_float_param(*this, als_hash(hero_anim::min_anim_velocity), 0.75f),
                      als_float_param(*this, als_hash(hero_anim::max_anim_velocity), 2.0f));
  }
  als->set_anim_rate(rate, 0);
}

void plr_loco_obstacle_hop_state::update_position() {
  actor* a = get_actor();
  if (a == nullptr) return;
  const vector3d up = row(a, 1);
  const float t = path_parameter(elapsed, duration);
  als_inode* als = als_for(*this);
  if (obstacle == 0) {
    // The static path is already in world space and its lift is part of its points, so the sample
    // is used as it is.
    if (path != nullptr) a->set_abs_position(spline_get_point(*path, t, 0));
  } else if (path != nullptr) {
    // The sample is in the obstacle's frame and is converted with its present matrix each frame,
    // so the hero keeps up with an obstacle that moves.
    a->set_abs_position(to_world(vector3d_add_scaled(spline_get_point(*path, t, 0), up, entity_path_lift)));
  } else {
    const int32_t k = als_int_param(*this, als_hash(hero_anim::destination_hop_point), 2);
    const vector3d& point = k == 0 ? top_point : (k == 1 ? middle_point : end_point);
    set_vector(als, als_param_id::DESIRED_DESTINATION, to_world(vector3d_add_scaled(point, up, entity_path_lift)));
  }
  set_vector(als, als_param_id::DESIRED_MOVEMENT_DIR, hop_direction);
  set_vector(als, als_param_id::DESIRED_FORWARD_VECTOR, hop_direction);
  set_vector(als, als_param_id::HOP_OBJECT_REL_COLLISION_POINT, top_point);
}

// Runs one frame in a fixed order: the lost-obstacle test, movement, the graph's exit choice, the
// base state's own exit, and last the end of the hop.
uint32_t plr_loco_obstacle_hop_state::frame_advance(float dt) {
  const frame_refs_scope refs(*this);
  const int32_t allow_standing = als_int_param(*this, als_hash(hero_anim::allow_standing_for_hop), 0);
  const int32_t exit_type = als_int_param(*this, als_hash(hero_anim::exit_type), 0);
  const int32_t exit_on_dest = als_int_param(*this, als_hash(hero_anim::exit_on_dest_reached), 0);
  if (standing_interface* si = standing_for(*this)) si->set_bit(standing_interface::flag_allow_manage, allow_standing != 0);

  // The hop was measured in the obstacle's frame: once the obstacle has
  // gone there is no frame to place the hero in, so he lands where he is.
  if (obstacle_lost()) {
    // Freed before exit_land on purpose of order: with no path, exit_land leaves the hero's
    // velocity alone.
    free_path();
    obstacle = 0;
    return exit_land();
  }

  // Comes first because both the rate and the position below are worked out from it.
  elapsed += dt;
  update_play_rate();
  update_position();

  // The first non-zero type wins and later changes are ignored. A type other than 1 or 2 still
  // closes the choice, with the exit code left as it was.
  if (exit_chosen == 0 && exit_type != 0) {
    if (exit_type == 1)
      exit_code = EXIT_WITH_LAND;
    else if (exit_type == 2)
      exit_code = EXIT_WITH_JUMP;
    exit_chosen = 1;
  }

  uint32_t result = enhanced_state::frame_advance(dt);
  // An exit from the base state takes precedence over the hop's own.
  if (result != NO_EXIT) return result;

  const als::state_machine* layer = als_layer0_for(*this);
  // No animation layer counts as finished, so the hop can't wait for one for ever.
  const bool finished = layer == nullptr || layer->get_time_remaining(false, true) < finished_time;
  if (finished && exit_chosen == 0) {
    if (finished_frames <= finished_grace_frames)
      ++finished_frames;
    else
      result = EXIT_WITH_SUCCESS;
  } else {
    finished_frames = 0;
  }
  // Arrivals reported before an exit is chosen are dropped; otherwise an early one would end the
  // hop in the very frame the choice is made.
  if (destination_reached.count != 0 && exit_chosen == 0) destination_reached.count = 0;

  if (exit_chosen != 0 && (finished || (exit_on_dest != 0 && destination_reached.count != 0))) {
    if (exit_code == EXIT_WITH_JUMP) return exit_jump();
    if (exit_code == EXIT_WITH_LAND) return exit_land();
    return static_cast<uint32_t>(exit_code);
  }
  return result;
}

// Launches the hero from the up axis, tilted towards his facing by the graph's angle: 0 degrees is
// straight up, 30 gives 0.87 up and 0.5 forward. The direction is taken before the reorientation
// below can change those axes.
uint32_t plr_loco_obstacle_hop_state::exit_jump() {
  actor* a = get_actor();
  const float theta = als_float_param(*this, als_hash(hero_anim::exit_jump_angle), 0.0f) * radians_per_degree;
  const vector3d launch = vector3d_add(vector3d_scale(row(a, 1), std::cos(theta)), vector3d_scale(row(a, 2), std::sin(theta)));
  if (physical_interface* ph = physical_for(*this))
    ph->set_velocity(vector3d_scale(launch, std::max(hop_velocity.length(), min_hop_speed)));
  if (a != nullptr) entity_orient_to(a, vector3d(0.0f, 0.0f, 0.0f), world_up, false);
  if (quellan_dvx_player_interface* pi = player_for(*this)) pi->jump_charge = 0.0f;
  return EXIT_WITH_JUMP;
}

uint32_t plr_loco_obstacle_hop_state::exit_land() {
  const float d = als_float_param(*this, als_hash(hero_anim::exit_standing_delay), 0.0f);
  standing_interface* si = standing_for(*this);
  // A zero delay leaves the standing flag as the frame set it; any other value turns management on
  // and starts the hold timer.
  if (d != 0.0f && si != nullptr) {
    si->set_bit(standing_interface::flag_allow_manage, true);
    si->set_hold_timer(d);
  }
  // A hop with a path placed the hero directly, so he is given the hop's speed along its direction
  // to carry on with after landing.
  if (path != nullptr)
    if (physical_interface* ph = physical_for(*this))
      ph->set_velocity(vector3d_scale(hop_direction, hop_velocity.length()));
  return EXIT_WITH_LAND;
}
