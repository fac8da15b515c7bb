// The hero camera's construction, its operations outside the frame and the
// camera change with its sync blend. The frame itself is in
// quellan_camera_frame.cpp.

#include <cmath>

#include "core/debug/debug.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/camera_fov.h"
#include "hero/cameras/modes/camera_mode.h"
#include "hero/cameras/modes/camera_mode_math.h"
#include "hero/cameras/modes/camera_mode_services.h"
#include "hero/cameras/modes/chase/chase_mode.h"
#include "hero/cameras/modes/chase/combat_camera_modes.h"
#include "hero/cameras/modes/chase/ride_camera_modes.h"
#include "hero/cameras/modes/chase/sync_attack_camera_mode.h"
#include "hero/cameras/modes/chase/traversal_camera_modes.h"
#include "hero/cameras/modes/chase/webcast_camera_modes.h"
#include "interfaces/player/player_interface.h"
#include "render/city/entity_sphere_region_job_type.h"

namespace {

// The world transform comes first, then the local one; an entity with neither counts as standing
// at the origin.
vector3d position_of(const entity_base* e) {
  const matrix4x4* po = e->world_po != nullptr ? e->world_po : e->local_po;
  if (po == nullptr) return vector3d(0.0f, 0.0f, 0.0f);
  return vector3d(po->m[3][0], po->m[3][1], po->m[3][2]);
}

}  // namespace

// Starts with sync_time equal to sync_duration, which means that no blend is running, and without
// a current mode, so the first running frame goes through start_first_mode.
quellan_camera::quellan_camera(string_hash name, entity_base* hero)
    : game_camera(name, hero),
      modes{},
      previous_mode(nullptr),
      current_mode(nullptr),
      pending_mode(nullptr),
      collision_adjusted(false),
      time_since_collision(0.0f),
      wall_up_active(false),
      wall_up_blend_time(0.0f),
      wall_up(0.0f, 1.0f, 0.0f),
      wall_up_last(0.0f, 1.0f, 0.0f),
      stick_sensitivity(0.5f),
      invert_x(false),
      invert_y(false),
      flip_render_up(false),
      cut_on_next_apply(false),
      stick_active(false),
      fov_applied(false),
      collision_radius(0.3f),
      floor_height(no_floor),
      floor_found(false),
      floor_valid(false),
      near_floor(false),
      floor_clamped(false),
      hero_state_before_change(1),
      sync_time(0.0f),
      sync_duration(0.0f),
      sync_rate(1.0f),
      sync_reset_frames(0),
      frame_dt(min_frame_dt),
      reset_this_frame(false),
      autocorrect_count(0),
      hero_colour(0xFFFFFFFFu),
      hero_translucent(false),
      hold_timer(0.0f) {
  sync_from.set_identity();
  install_mode(new camera_mode_freestatic(this));
  install_mode(new camera_mode_chase(this));
  install_mode(new camera_mode_chase_combat(this));
  install_mode(new camera_mode_focus_combat(this));
  install_mode(new camera_mode_prop_throw(this));
  install_mode(new camera_mode_vert_cam(this));
  install_mode(new camera_mode_webcast_approach(this));
  install_mode(new camera_mode_webcast_attack(this));
  install_mode(new camera_mode_sync_attack(this));
  install_mode(new camera_mode_corner_trans(this));
  install_mode(new camera_mode_wallplant(this));
  install_mode(new camera_mode_brombo_ride(this));
  // Looked up after the installs, as the slot is filled by them. The chase is only made pending
  // here; nothing is activated during construction.
  camera_mode* chase = modes[camera_mode_id_chase];
  if (chase != nullptr && chase->may_enter()) pending_mode = chase;
  snap_correctors();
  hero_world().camera_invert(&invert_x, &invert_y);
  camera_set_fov_scale(this, 1.0f);
}

quellan_camera::~quellan_camera() {
  // The camera owns the modes in its slots. previous_mode, current_mode and pending_mode merely
  // point at them and must not be deleted as well.
  for (camera_mode*& m : modes) {
    delete m;
    m = nullptr;
  }
}

// The handle is resolved on each call, so the result can be null once the hero has gone; callers
// test it before use.
entity_base* quellan_camera::hero_entity() const { return entity_base_from_handle(target_handle); }

// The three are reset together because the view is built from all of them; a look-at that jumps
// while the position still glides would swing the camera.
void quellan_camera::snap_correctors() {
  look_at_corrector.reset(true);
  position_corrector.reset(true);
  up_corrector.reset(true);
}

// The blend count is overwritten while the dirty count can only grow. With 5 dirty frames left and
// n = 2, the next 5 frames still snap the correctors, and the first 2 of them also cancel the sync
// blend.
int32_t quellan_camera::raise_dirty(int32_t n) {
  sync_reset_frames = n;
  if (n > dirty_frames) dirty_frames = n;
  return n;
}

void quellan_camera::notify(float, float) {
  if (current_mode != nullptr) current_mode->on_notify();
}

void quellan_camera::on_inactive_frame() {
  entity_base* hero = hero_entity();
  if (hero == nullptr || !hero->is_actor()) return;
  entity* e = static_cast<entity*>(hero);
  // Alpha goes back to opaque with the colour bits kept, so a hero faded by step_hero_fade does
  // not stay see-through while another camera is active.
  e->set_render_color((e->get_render_color() & 0x00FFFFFFu) | 0xFF000000u);
  hero_translucent = false;
}

void quellan_camera::update_render_view(bool scene_analyzer) {
  if (!flip_render_up || world_po == nullptr) {
    camera::update_render_view(scene_analyzer);
    return;
  }
  // The renderer gets the y axis negated; the camera's own transform keeps
  // it as it is.
  matrix4x4& po = *world_po;
  const matrix4x4 kept = po;
  for (int c = 0; c < 3; ++c) po.m[1][c] = -po.m[1][c];
  camera::update_render_view(scene_analyzer);
  // Only the three axes are restored; the position row was never changed.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) po.m[r][c] = kept.m[r][c];
}

// A mode that refuses script control, as both web-cast modes do, makes this call do nothing. The
// same holds for the two manual look calls below.
void quellan_camera::set_manual_pitch(float degrees) {
  if (current_mode != nullptr && current_mode->accepts_script_control()) current_mode->set_pitch_degrees(degrees);
}

void quellan_camera::manual_look(const vector3d& dir, bool use_3d) {
  if (current_mode != nullptr && current_mode->accepts_script_control()) current_mode->manual_look(dir, use_3d);
}

void quellan_camera::manual_look_at_target(const vector3d& point, bool use_3d) {
  if (current_mode != nullptr && current_mode->accepts_script_control())
    current_mode->manual_look_at_target(point, use_3d);
}

uint32_t quellan_camera::default_mode_value = 0;

void quellan_camera::set_freestatic_position(float x, float y, float z) {
  // Written to the installed mode whether or not it is current, so the position can be set before
  // the mode starts. The cast relies on the constructor having put this type into the slot.
  auto* m = static_cast<camera_mode_freestatic*>(modes[camera_mode_id_freestatic]);
  if (m != nullptr) m->set_position(vector3d(x, y, z));
}

vector3d quellan_camera::up_toward(const vector3d& v, float w) const {
  // The :: is needed because this member hides the free function of the same name.
  if (world_po != nullptr) return ::up_toward(v, w, *world_po);
  matrix4x4 identity;
  identity.set_identity();
  return ::up_toward(v, w, identity);
}

// Expects n to be a unit vector. The first call after the wall up was inactive takes n at once,
// and so does snap. The caller raises wall_up_active afterwards; raising it first would turn from
// a stale wall_up.
void quellan_camera::set_wall_up(float dt, const vector3d& n, bool snap) {
  if (wall_up_active && !snap) {
    // At most 10000 * dt radians a frame: in effect the wall up lands on the
    // surface at once, the turn only keeps it a unit vector on the way.
    const float d = vector3d_dot(wall_up, n);
    vector3d axis;
    // For nearly opposite vectors the cross product almost vanishes and gives no usable axis. The
    // world axis least aligned with n gives one: for n = (0, -1, 0) that is x, and the turn goes
    // about (0, 0, 1).
    if (d < -0.9999f) {
      const vector3d ax(std::fabs(n.x), std::fabs(n.y), std::fabs(n.z));
      const vector3d least = ax.x <= ax.y && ax.x <= ax.z   ? vector3d(1.0f, 0.0f, 0.0f)
                             : ax.y <= ax.z                 ? vector3d(0.0f, 1.0f, 0.0f)
                                                            : vector3d(0.0f, 0.0f, 1.0f);
      axis = vector3d_unit(vector3d_cross(n, least));
    } else {
      axis = vector3d_unit(vector3d_cross(wall_up, n));
    }
    // A zero axis leaves nothing to turn about, as when both vectors already agree, so n is taken
    // directly.
    if (vector3d_length_squared(axis) > 0.0f)
      wall_up = rotate_toward_about_axis(1.0f, wall_up, n, axis, 10000.0f * dt);
    else
      wall_up = n;
  } else {
    wall_up = n;
  }
  // Kept apart from wall_up because step_wall_up fades back from this value while it overwrites
  // wall_up.
  wall_up_last = wall_up;
}

// Takes over the view of another camera and, where possible, starts a blend from it. A held camera
// ignores the call, and a requested cut takes the view without any blend. Otherwise the field of
// view is always matched, while the blend depends on distance, the hero's state and a clear line
// to the hero.
void quellan_camera::apply_view(const entity_base* from) {
  if (is_held()) return;
  if (cut_on_next_apply) {
    cut_on_next_apply = false;
    game_camera::apply_view(from);
    // After a cut the camera's sector is where it now stands.
    entity_update_regions(this);
    refresh_region_entries(nullptr);
    return;
  }
  if (from == nullptr || from->world_po == nullptr) {
    debug_printf("quellan_camera::apply_view: no camera to take the view of\n");
    return;
  }
  // Read before game_camera::apply_view, so the distance test below measures from where this
  // camera stood on entry.
  const vector3d before = position_of(this);
  const camera* from_camera = from->is_camera() ? static_cast<const camera*>(from) : nullptr;
  // An animated source whose field of view is not above 0 (no channel)
  // counts as the base field of view, so the ratio never divides by 0 or
  // turns the view inside out.
  float from_fov = from_camera != nullptr ? const_cast<camera*>(from_camera)->get_fov() : base_fov_degrees;
  // Written as a negated comparison so that NaN falls back to the base value too.
  if (!(from_fov > 0.0f)) from_fov = base_fov_degrees;
  float own_fov = get_fov();
  if (!(own_fov > 0.0f)) own_fov = base_fov_degrees;
  // A source at 40 degrees and an own field of view of 80 give a scale of 0.5. With fov_applied
  // set, a frame that has already cleared the flag does not replace this scale with the mode's.
  camera_set_fov_scale(this, from_fov / own_fov);
  fov_applied = true;
  game_camera::apply_view(from);
  const float blend_time = 1.0f;
  camera_fov_blend_time = blend_time;
  sync_from = *from->world_po;
  // step_sync_blend mixes all sixteen entries, so the fourth column must be a proper 0, 0, 0, 1.
  for (int c = 0; c < 3; ++c) sync_from.m[c][3] = 0.0f;
  sync_from.m[3][3] = 1.0f;

  // This return and the next leave sync_time and sync_duration alone, so the call starts no blend
  // of its own.
  if (vector3d_distance(before, position_of(from)) > sync_max_distance) return;
  player_interface* pi = hero_interface();
  if (pi != nullptr && pi->get_state_id() == hero_state_wall_sprint) return;
  entity_base* hero = hero_entity();
  const vector3d eye = position_of(this);
  const vector3d hero_at = hero != nullptr ? position_of(hero) : eye;
  if (hero == nullptr || !hero_world().camera_line_blocked(hero_at, eye, nullptr, nullptr)) {
    sync_time = 0.0f;
    // The rate turns elapsed seconds into a weight from 0 to 1: 3.3333333 reaches 1 after 0.3 s,
    // and the ordinary 1 s blend stands at 0.25 after a quarter second.
    if (from->is_animated_camera()) {
      sync_duration = animated_sync_seconds;
      sync_rate = 3.3333333f;
    } else {
      sync_duration = blend_time;
      if (blend_time > 0.0f) sync_rate = 1.0f / blend_time;
    }
    return;
  }
  // Blocked from the hero: a safe place nearby, facing the hero.
  vector3d safe = eye;
  // safe is still this camera's own position, so push_clear sees no travel and only its sphere
  // check can move the point.
  push_clear(safe);
  place_facing(safe, hero_at);
}
