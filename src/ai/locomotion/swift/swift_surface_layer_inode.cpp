/*
 * Keeps an actor attached to the surface it moves over, whether floor or wall. After the crawl
 * layer's own step, each frame refreshes the permission bits, classes the surface as flat or not,
 * pulls a floating actor back to it, frees a fall that has stalled and tells the animation how the
 * actor is turned on a wall. The steps share the flags word, and the order matters:
 * update_surface_state decides off_flat before update_crawl_blend reads it. Timers live in
 * parameters, so they carry over from frame to frame.
 */
#include "ai/locomotion/swift/swift_surface_layer_inode.h"

#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/als_inode.h"
#include "ai/pathfinding/navmesh/cell_geometry.h"
#include "ai/pathfinding/ai_path.h"
#include "anim/als/als_variable_names.h"
#include "core/math/scalar/angles.h"
#include "core/math/scalar/fast_math.h"
#include "core/math/matrix4x4.h"
#include "core/math/scalar/random.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_math.h"
#include "resources/classes/mash_name_hash.h"

namespace {
constexpr uint32_t swift_surface_layer_kind = 37;
constexpr uint32_t swift_flight_layer_kind = 40;
constexpr int32_t swift_layer_type = 5;
constexpr int32_t base_layer = 0;

// A surface whose normal is this close to world up is flat ground.
constexpr float flat_ground_dot = 0.7f;
// The snap probe reaches this far below the actor's feet; it moves the actor
// only when it floats this much above its floor offset.
constexpr float snap_probe_length = 5.0f;
constexpr float snap_slack = 0.3f;
constexpr float default_floor_offset = 1.0f;
// A fall counts as motionless while the height changes by at most this much
// per second; ground found under it for longer than this frees it too.
constexpr float still_fall_rate = 0.4f;
constexpr float near_ground_time = 0.3f;
constexpr float fall_probe_jitter = 0.25f;
constexpr float fall_probe_length = 1.5f;
// The snap interval of the current animation state (the animation data's
// own name for it is its hash).
constexpr uint32_t snap_interval_param = 0x3CB8AB9A;

consteval uint32_t param(const char* name) { return mash_name_hash(name); }

const vector3d world_up(0.0f, 1.0f, 0.0f);

// Axis 1 is the actor's up, axis 2 its forward and axis 3 its position. Without a placement only
// axis 1 has a meaningful fallback, so code that needs a real position checks world_po first.
vector3d actor_axis(const actor* a, int axis) {
  return a != nullptr && a->world_po != nullptr ? po_axis(*a->world_po, axis) : (axis == 1 ? world_up : vector3d());
}

// The line check the crawl corner probes make: entities other than capsules
// and the static line-segment test.
bool probe_hits(line_info& line, const vector3d& from, const vector3d& to) {
  line.start = from;
  line.end = to;
  // Both tests must pass; only then do callers read hit_position from the line.
  return crawl_line_check(line) && line.collided != 0;
}

}  // namespace

swift_surface_layer_inode::swift_surface_layer_inode()
    : current_point_kind(0),
      surface_normal(world_up),
      point_surface_normal(world_up),
      point_up_vector(world_up),
      transition_attach_point(),
      transition_facing() {}

swift_surface_layer_inode* find_swift_surface_layer(ai_core* core) {
  info_node* module = core != nullptr ? core->get_inode(swift_surface_layer_kind) : nullptr;
  return module != nullptr && module->is_a(swift_surface_layer_inode::mash_class_hash)
             ? static_cast<swift_surface_layer_inode*>(module)
             : nullptr;
}

// The surface layer wins when both are present. The class is not checked here, so a caller must
// test it before casting the result.
info_node* get_swift_layer_inode(ai_core* core) {
  if (core == nullptr) return nullptr;
  if (info_node* surface = core->get_inode(swift_surface_layer_kind)) return surface;
  return core->get_inode(swift_flight_layer_kind);
}

// Two zero draws give no direction: the actor keeps its own forward rather
// than taking a degenerate transform.
vector3d stalled_fall_facing(float x, float z, const vector3d& forward) {
  // With y at 0 the facing stays level: draws of 0.3 and -0.4 have length 0.5 and give (0.6, 0,
  // -0.8).
  vector3d facing(x, 0.0f, z);
  if (facing.length() <= 0.0f) return forward;
  facing.normalize();
  return facing;
}

void bind_swift_surface_layer_inode_mash_class() { mash_bind_class<swift_surface_layer_inode>(); }

void swift_surface_layer_inode::post_unmash() {
  crawl_layer_inode::post_unmash();
  reset_runtime();
}

// Drops any transition in progress and takes world up as the surface normal. Of the flags word
// only the permission bits are renewed; the surface and search bits survive, unlike in set_owner.
void swift_surface_layer_inode::reset_runtime() {
  transition_line.reset();
  in_transition = 0;
  transition_outer_edge = 0;
  transition_second_surface = 0;
  upright_landing = 0;
  goto_reset_pending = 0;
  surface_normal = world_up;
  params().set_int(param("loco_inode_type"), swift_layer_type);
  refresh_permissions();
}

void swift_surface_layer_inode::refresh_permissions() {
  // An absent parameter reads as 0, so each permission is denied until it is granted.
  const auto allowed = [this](uint32_t name) { return params().get_int(name, 0, nullptr) != 0; };
  flags |= swift_flags::permissions_read;
  const struct {
    uint32_t name, bit;
  } permissions[] = {{param("locomotion_allow_crawl"), swift_flags::crawl_allowed},
                     {param("locomotion_allow_flight"), swift_flags::flight_allowed},
                     {param("locomotion_allow_leap"), swift_flags::leap_allowed}};
  for (const auto& p : permissions) {
    // The bit is cleared as well as set, so a permission withdrawn during play takes effect at the
    // next refresh.
    if (allowed(p.name))
      flags |= p.bit;
    else
      flags &= ~p.bit;
  }
}

void swift_surface_layer_inode::set_owner(ai_core* core) {
  crawl_layer_inode::set_owner(core);
  // Zeroing the word also wipes the permission bits, so the refresh has to come after it.
  flags = 0;
  refresh_permissions();
}

resource_key swift_surface_layer_inode::get_machine_id() const {
  static const resource_key key(mash_name_hash("swift_surface_layer"), loco_graph_resource_type);
  return key;
}

bool swift_surface_layer_inode::flies() const {
  return params().get_int(param("is_state_flight_based"), 0, nullptr) != 0;
}

void swift_surface_layer_inode::set_jump_start_pos(float x, float y, float z) {
  params().set_vector3d(param("jump_start_pos"), vector3d(x, y, z));
}

void swift_surface_layer_inode::set_jump_peak_pos(float x, float y, float z) {
  params().set_vector3d(param("jump_peak_pos"), vector3d(x, y, z));
}

// The sign is dropped: (3, -4, 0) against an up of (0, 1, 0) gives 4. Normalising up first keeps
// the result in v's own units.
float swift_surface_layer_inode::get_vertical_component(const vector3d& v) const {
  vector3d up;
  get_up_vector(up);
  up.normalize();
  return std::fabs(vector3d_dot(v, up));
}

float swift_surface_layer_inode::get_horizontal_length(const vector3d& v) const {
  return v.length() - get_vertical_component(v);
}

// The normal of the path's current cell is preferred. The actor's up vector stands in when
// "use_actor_surface_normal" is set or there is no path or current cell.
void swift_surface_layer_inode::get_surface_normal(vector3d& out) const {
  const ai_core* core = get_owner();
  if (params().get_int(param("use_actor_surface_normal"), 0, nullptr) == 0 && core != nullptr &&
      core->path != nullptr && core->path->current_cell != nullptr) {
    cell_surface_normal(core->path->current_cell, &out, false);
    return;
  }
  get_up_vector(out);
}

void swift_surface_layer_inode::set_surface_normal(const vector3d& v, bool flag) {
  surface_normal = v;
  ai_core* core = get_owner();
  // The path request follows the up on walls while the flag is set.
  if (core != nullptr && core->path != nullptr) {
    core->path->surface_up = v;
    core->path->surface_up_on_walls = flag ? 1 : 0;
  }
}

float swift_surface_layer_inode::get_transition_lookahead(uint32_t type, bool allow_simple) const {
  return crawl_layer_transition_distance(this, type, allow_simple);
}

float swift_surface_layer_inode::get_transition_finish_distance(uint32_t type) const {
  return crawl_layer_finish_distance(this, type);
}

// The goal list is replaced on each call, but the path itself is retargeted only once the repath
// wait has expired. That flag is used up here, so further calls leave the path alone until it is
// set again.
void swift_surface_layer_inode::set_destination(const vector3d& point) {
  if ((flags & swift_flags::repath_wait_expired) != 0) {
    ai_core* core = get_owner();
    actor* a = get_actor();
    if (core != nullptr && core->path != nullptr) {
      const vector3d from = actor_axis(a, 3);
      vector3d replacement;
      // Any answer but 2 asks for a new path. The goal is set in both cases, after retarget has
      // compared the point with the path as it stood.
      if (core->path->retarget(point, from, &replacement) != 2) request_repath(true, false);
      core->path->set_goal(point, from);
    }
    flags &= ~swift_flags::repath_wait_expired;
  }
  goal_points.release();
  path_points.release();
  goal_points.push_back(point);
}

// ---- the frame ----

void swift_surface_layer_inode::frame_advance(float dt) {
  crawl_layer_inode::frame_advance(dt);
  refresh_permissions();
  const uint32_t since = param("time_since_last_transition");
  // The default of 100 makes an actor that has made no transition yet look as if its last one were
  // long ago.
  params().set_float(since, params().get_float(since, 100.0f, nullptr) + dt);
  update_surface_state(dt);
  recover_stalled_fall(dt);
  update_crawl_blend();
  const uint32_t avoid = param("last_obstacle_avoid_timer");
  // This timer has no floor: it goes on below zero once it has run out.
  params().set_float(avoid, params().get_float(avoid, 0.0f, nullptr) - dt);
}

void swift_surface_layer_inode::update_surface_state(float dt) {
  // Last frame's answer must be saved before off_flat is worked out again, or a change between
  // flat and steep could not be seen.
  if ((flags & swift_flags::off_flat) != 0)
    flags |= swift_flags::was_off_flat;
  else
    flags &= ~swift_flags::was_off_flat;
  vector3d n;
  get_surface_normal(n);
  // For a unit normal the dot is the cosine of the slope: 40 degrees gives about 0.77 and counts
  // as flat, 50 degrees gives about 0.64 and does not.
  if (vector3d_dot(n, world_up) < flat_ground_dot)
    flags |= swift_flags::off_flat;
  else
    flags &= ~swift_flags::off_flat;

  if ((flags & swift_flags::surface_search) == 0) return;
  // Reaching flat ground ends the search at once, even if no probe has moved the actor.
  if ((flags & swift_flags::off_flat) == 0) {
    flags &= ~swift_flags::surface_search;
    return;
  }
  if ((flags & swift_flags::swift_state_running) == 0) return;
  const uint32_t timer = param("search_for_surface_timer");
  const float t = params().get_float(timer, 0.0f, nullptr);
  // The probe runs only when the timer has run out. With a duration of 0.25 and frames of 0.125 s,
  // one probe is followed by two frames of counting down and the next probe comes on the third. If
  // snap_to_surface returns false, the timer stays at or below zero and the next frame tries
  // again.
  if (t <= 0.0f && snap_to_surface(t, true))
    params().set_float(timer, params().get_float(param("search_for_surface_duration"), 0.2f, nullptr));
  else
    params().set_float(timer, t - dt);
}

// Returns whether a probe was made, not whether it hit or moved the actor. A search skips the wait
// for the interval, yet the animation state must still define one, or nothing is probed.
bool swift_surface_layer_inode::snap_to_surface(float timer, bool searching) {
  const als_inode* als = ai_core_als_of(get_owner());
  actor* a = get_actor();
  if (als == nullptr || a == nullptr || a->world_po == nullptr) return false;
  bool found = false;
  float interval = als->get_state_float_param(snap_interval_param, base_layer, 0.0f, &found, 0);
  if (!found) return false;
  if (!searching) {
    // A negative interval in the animation state means the layer's own parameter decides.
    if (interval < 0.0f) interval = params().get_float(param("crawl_check_for_surface_duration"), 0.5f, nullptr);
    if (timer < interval) return false;
  }
  const vector3d at = actor_axis(a, 3);
  const vector3d up = actor_axis(a, 1);
  line_info line;
  // The probe runs against the actor's own up, not world up, so on a wall it points into the wall.
  // A miss still counts as a probe made.
  if (!probe_hits(line, at, vector3d_add_scaled(at, up, -snap_probe_length))) return true;
  const float d = vector3d_sub(line.hit_position, at).length();
  const float s = a->get_floor_offset();
  // With a floor offset of 1 the actor is moved only when the surface is more than 1.3 away; at 2
  // it is brought 1 closer, keeping its facing and up.
  if (d > snap_slack && d > s + snap_slack) {
    if (searching) flags |= swift_flags::search_moved;
    matrix4x4 m;
    m.set_from_facing_up(actor_axis(a, 2), up, vector3d_add_scaled(line.hit_position, up, s));
    // The search ends only when an earlier probe moved the actor and this one finds it in place. A
    // first probe that finds nothing to correct lets the search go on.
    a->set_abs_po(m);
  } else if (searching && (flags & swift_flags::search_moved) != 0) {
    flags &= ~(swift_flags::search_moved | swift_flags::surface_search);
  }
  return true;
}

// Frees an actor stuck in the "Falling" state by two independent tests: its height has hardly
// changed for a while, or ground has stayed close beneath it. Either one stands it upright where
// it is, with a random level facing, and asks for a new path. The near-ground time is kept in the
// core's parameters, the other two values in the layer's.
void swift_surface_layer_inode::recover_stalled_fall(float dt) {
  ai_core* core = get_owner();
  als_inode* als = ai_core_als_of(core);
  actor* a = get_actor();
  if (core == nullptr || als == nullptr || a == nullptr || a->world_po == nullptr) return;
  const uint32_t near_name = param("falling_near_ground");
  const uint32_t last_height_name = param("falling_without_moving_last_height");
  const uint32_t timer_name = param("falling_without_moving_timer");
  float near = core->params.get_float(near_name, 0.0f, nullptr);
  bool ground_found = false;
  bool recovered = false;

  string_hash state;
  als->get_state_name(&state, base_layer);
  if (state != string_hash("Falling")) {
    // A height far from normal play makes the first falling frame count as movement, so the timer
    // starts from zero with each fall.
    params().set_float(last_height_name, -1000.0f);
    params().set_float(timer_name, 0.0f);
    near = 0.0f;
  } else {
    // While the animation state reports a recovery under way, both tests are suspended and their
    // timers fall back to zero.
    const bool active = als->get_int_param(param("active_non_walkable_recover"), base_layer, 0, nullptr) != 0;
    int trigger = 0;
    float new_timer = 0.0f;
    const vector3d at = actor_axis(a, 3);
    if (!active) {
      const float last = params().get_float(last_height_name, -1000.0f, nullptr);
      params().set_float(last_height_name, at.y);
      // The limit scales with the frame: at 0.05 s the height may change by 0.02. A larger change
      // leaves new_timer at 0, so only unbroken stillness adds up.
      if (std::fabs(last - at.y) <= still_fall_rate * dt) {
        const float old_timer = params().get_float(timer_name, 0.0f, nullptr);
        new_timer = old_timer + dt;
        // The time before this frame is what is compared: with frames of 0.125 s and a duration of
        // 0.5, the fifth still frame triggers.
        if (old_timer >= params().get_float(param("falling_without_moving_duration"), 0.5f, nullptr)) trigger = 1;
      }
    }
    params().set_float(timer_name, new_timer);
    if (!active) {
      // A fresh offset each frame moves the probe about, so successive frames test different spots
      // under the actor.
      const float dx = random_range(-fall_probe_jitter, fall_probe_jitter);
      const float dz = random_range(-fall_probe_jitter, fall_probe_jitter);
      const vector3d from(at.x + dx, at.y, at.z + dz);
      line_info line;
      if (probe_hits(line, from, vector3d(from.x, from.y - fall_probe_length, from.z))) {
        // Only consecutive hits add up, since a miss resets the time below. With frames of 0.125 s
        // it reaches 0.375 on the third hit, and the fourth triggers.
        if (near > near_ground_time) {
          trigger += 2;
        } else {
          near += dt;
          ground_found = true;
        }
      }
    }
    if (trigger > 0) {
      const float x = random_range(-1.0f, 1.0f);
      const float z = random_range(-1.0f, 1.0f);
      matrix4x4 m;
      m.set_from_facing_up(stalled_fall_facing(x, z, actor_axis(a, 2)), world_up, at);
      a->set_abs_po(m);
      als->set_float_param(als_var::ON_NON_WALKABLE_TERRAIN, 1.0f, base_layer);
      request_repath(true, false);
      near = 0.0f;
      recovered = true;
    }
  }
  if (!ground_found) near = 0.0f;
  // Any frame without a recovery takes the signal back, so the animation sees 1 only for frames
  // that recovered.
  if (!recovered) als->set_float_param(als_var::ON_NON_WALKABLE_TERRAIN, 0.0f, base_layer);
  core->params.set_float(near_name, near);
}

void swift_surface_layer_inode::update_crawl_blend() {
  // An upright actor on flat ground has almost no world up along its side or forward axis, so the
  // angle would mean nothing; the last values stay.
  if ((flags & swift_flags::off_flat) == 0) return;
  als_inode* als = ai_core_als_of(get_owner());
  actor* a = get_actor();
  if (als == nullptr || a == nullptr || a->world_po == nullptr) return;
  // The angle tells where world up lies among the actor's side and forward axes. Facing straight
  // up a wall gives 0; with axis 0 pointing up it is 90.
  float angle =
      fast_atan2(vector3d_dot(world_up, actor_axis(a, 0)), vector3d_dot(world_up, actor_axis(a, 2))) * degrees_per_radian;
  als->set_float_param(als_var::TO_WALL_ANGLE, angle, base_layer);
  // The wall angle above is sent signed; only the blend needs a full turn from 0 to 360. An angle
  // of -90 becomes 270 and a fraction of 0.75.
  if (angle < 0.0f) angle += 360.0f;
  const float fraction = angle / 360.0f;
  als->set_float_param(als_var::META_LINEAR_BLEND_AMOUNT_2, fraction, base_layer);
  params().set_float(param("last_crawl_blend_value"), fraction);
}
