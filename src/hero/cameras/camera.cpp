#include "hero/cameras/camera.h"

#include <algorithm>
#include <cmath>

#include "anim/jobs/pose_handover.h"
#include "anim/nal/nal_lookups.h"
#include "core/debug/debug.h"
#include "core/math/scalar/fast_math.h"
#include "entity/actor/actor_services.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_names.h"
#include "hero/cameras/camera_fov.h"
#include "interfaces/time_interface.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"
#include "physics/collision/queries/local_collision_query.h"
#include "render/city/passes/world_view_setup.h"
#include "render/city/view/world_view.h"

namespace {

// The main view and the aspect are the renderer's, below the cameras: its
// world view takes the eye, look point and up with the field of view the
// camera render data copied from the current camera.


// The w column back to (0, 0, 0, 1).
void clean_w_column(matrix4x4& m) {
  m.m[0][3] = 0.0f;
  m.m[1][3] = 0.0f;
  m.m[2][3] = 0.0f;
  m.m[3][3] = 1.0f;
}

bool is_placed_coordinate(float v) { return v > -1e30f && v < 1e30f; }

// The frame entity_base::look_at turns an entity to: z toward the point,
// x level, y = z × x; false when there is none (looking straight up or down).
bool facing_frame(const vector3d& from, const vector3d& point, matrix4x4& out) {
  vector3d r, u, f;
  if (!look_at_axes(from, point, r, u, f)) return false;
  matrix4x4_from_vectors(out, r, u, f, from);
  matrix4x4_orthonormalize(out);
  po_set_position(out, from);
  return true;
}

// The angle about the target of a point's horizontal offset from it.
float angle_about(const vector3d& p, const vector3d& centre) { return atan2f(-(p.x - centre.x), p.z - centre.z); }
float radius_about(const vector3d& p, const vector3d& centre) {
  const float dx = p.x - centre.x;
  const float dz = p.z - centre.z;
  return sqrtf(dx * dx + dz * dz);
}
// The difference of two atan2 angles, in [-2π, 2π], brought into [-π, π].
float wrap_angle(float a) {
  if (a > pi) return a - 2.0f * pi;
  if (a < -pi) return a + 2.0f * pi;
  return a;
}

}  // namespace

// The camera line and sphere filters: entities whose geometry collides with
// cameras, with the static segment and sphere tests.
bool camera_line_check(const vector3d& from, const vector3d& to, vector3d* hit, vector3d* normal) {
  line_info line(from, to);
  if (!line.check_collision(local_collision::shared_entfilter(local_collision::shared_entfilter_camera_entity_lineseg),
                            local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test)))
    return false;
  if (hit != nullptr) *hit = line.hit_position;
  if (normal != nullptr) *normal = line.hit_normal;
  return true;
}

bool camera_sphere_check(const vector3d& centre, float radius, vector3d& contact) {
  vector3d normal;
  return sphere_collision_check(centre, radius,
                                local_collision::shared_entfilter(local_collision::shared_entfilter_camera_entity_sphere),
                                local_collision::shared_static_filter(local_collision::shared_static_filter_sphere_test),
                                contact, normal);
}

// ---- camera ----

camera::camera(string_hash name, entity_base* parent) : actor(name, 0), fov_scale(1.0f), dirty_frames(0) {
  fov_blend.clear();
  fov_blend.duration = 0.0f;
  fov_blend.rate = 0.0f;
  fov_blend.phase = 0.0f;
  if (parent != nullptr) set_parent(parent);
  set_held(false);
  if (time_interface* t = create_time_interface_on_demand(this)) {
    t->time_mode = 1;
    t->dilation = 1.0f;
  }
}

void camera::apply_view(const entity_base* source) {
  if (is_held()) return;
  if (source == nullptr || source->world_po == nullptr) {
    debug_printf("camera::apply_view: no source to take the view of\n");
    return;
  }
  matrix4x4 placed = *source->world_po;
  if (parent != nullptr && parent->world_po != nullptr) {
    matrix4x4 inverse;
    matrix4x4_orthonormal_inverse(inverse, *parent->world_po);
    matrix4x4_multiply(placed, *source->world_po, inverse);
  }
  set_rel_po(placed);
  camera_fov_target = fov_scale;
  fov_blend.start(fov_scale, camera_fov_target, fov_blend_seconds, float_blend::ease_in_out);
  raise_event(compute_string_hash("CAMERA_SNAP"));
  dirty_frames = 1;
}

void camera::update_render_view(bool scene_analyzer) {
  if (world_po == nullptr) return;
  clean_w_column(*world_po);
  vector3d eye = po_position(*world_po);
  const vector3d look = v3_add(eye, po_axis(*world_po, 2));
  if (!scene_analyzer) {
    hero_world().set_main_view(eye, look, po_axis(*world_po, 1));
    return;
  }
  // The look point stays the one taken before the camera moves.
  const uint32_t id = compute_string_hash("SCENE_ANALYZER_CAM");
  entity_base* analyzer = find_entity(&id, flavor_ignore);
  if (analyzer != nullptr && analyzer->world_po != nullptr && analyzer != this) {
    set_rel_po(*analyzer->world_po);
    clean_w_column(*world_po);
    eye = po_position(*world_po);
  }
  hero_world().set_second_view(eye, look, po_axis(*world_po, 1));
}

float camera::get_fov() {
  if (has_animation_object()) return anim_controller->get_camera_fov();
  return base_fov_degrees * fov_scale;
}

bool camera::get_anim_lens_values(float* a, float* b, float* c) {
  if (!has_animation_object() || a == nullptr || b == nullptr || c == nullptr) return false;
  return anim_controller->get_camera_data(a, b, c);
}

int32_t camera::raise_dirty(int32_t n) {
  if (n > dirty_frames) dirty_frames = n;
  return n;
}

void camera::create_animation_object() {
  if (anim_controller != nullptr) return;
  const nalSkeleton* skeleton = nalFindSkeleton({"camera", compute_string_hash("camera")});
  if (skeleton == nullptr) {
    debug_printf("camera::create_animation_object: no skeleton named \"camera\" is loaded\n");
    return;
  }
  anim_controller = actor_anim().create_controller(this, const_cast<nalSkeleton*>(skeleton), nullptr);
}

void camera::release_animation_object() {
  raise_dirty(1);
  if (anim_controller == nullptr) return;
  actor_anim().destroy_controller(anim_controller);
  anim_controller = nullptr;
}

void camera::get_forward_and_up(vector3d* forward, vector3d* up) {
  if (forward == nullptr && up == nullptr) return;
  if (world_po == nullptr) return;
  clean_w_column(*world_po);
  if (forward != nullptr) *forward = po_axis(*world_po, 2);
  if (up != nullptr) *up = po_axis(*world_po, 1);
}

void camera::set_inverse_zoom(float x) { inverse_zoom = x > 0.0001f ? 1.0f / x : x; }

float camera::expanded_fov() {
  vector3d forward(0.0f, 0.0f, 1.0f);
  get_forward_and_up(&forward, nullptr);
  const float aspect = hero_world().aspect();
  const float pitch = asinf(std::clamp(forward.y, -1.0f, 1.0f));
  // The aspect is the renderer's for the whole run: its angle is taken once.
  static const float half_angle = atanf(aspect);
  float c = cosf(half_angle - fabsf(pitch));
  if (c < aspect) c = aspect;
  return 2.0f * atanf(sqrtf(aspect * aspect + 1.0f) * c) + 0.0001f;
}

void camera::set_held(bool on) {
  if (on)
    flags |= flag_hold;
  else
    flags &= ~flag_hold;
}

// ---- game_camera ----

vector3d game_camera::head_point(0.0f, 0.0f, 0.0f);

game_camera::game_camera(string_hash name, entity_base* target)
    : camera(name, nullptr),
      target_handle(target != nullptr ? target->handle : 0),
      target_position(0.0f, 0.0f, 0.0f),
      target_height(0.0f),
      anim_source_handle(0),
      anim_source_name(),
      animated_fov(-1.0f) {
  last_transform.set_identity();
}

float game_camera::get_fov() {
  if (is_animated_camera() && !hero_world().animated_cameras_inhibited()) {
    entity_base* source = entity_base_from_handle(anim_source_handle);
    if (source != nullptr && source->is_actor()) {
      const animation_controller_handle* h = static_cast<actor*>(source)->anim_controller;
      if (h != nullptr && h->controller != nullptr) {
        const float fov = h->get_camera_fov();
        if (fov > 0.0f) {
          animated_fov = fov;
          return fov;
        }
      }
    }
  }
  const float fov = camera::get_fov();
  // A base of 0 (an animation object without the channel) cannot be
  // re-based against; the animated view is then let go as it is.
  if (animated_fov > 0.0f && fov > 0.0f) {
    fov_scale = animated_fov / fov * fov_scale;
    camera_fov_target = 1.0f;
    fov_blend.start(fov_scale, 1.0f, fov_blend_seconds, float_blend::ease_in_out);
  }
  if (animated_fov > 0.0f) animated_fov = -1.0f;
  return fov;
}

void game_camera::frame_advance(float dt) {
  follow_step(dt);
}

void game_camera::follow_step(float dt) {
  if (is_held()) {
    dirty_frames = 1;
    return;
  }
  if (animated_fov > 0.0f) {
    const float d = camera::get_fov() - animated_fov;
    if (fabsf(d) <= 0.01f)
      animated_fov = -1.0f;
    else
      animated_fov += d * dt;
  }
  entity_base* target = entity_base_from_handle(target_handle);
  if (target == nullptr || target->world_po == nullptr || world_po == nullptr) return;
  target->get_abs_position(target_position);
  target_height = target_position.y;
  const vector3d f = po_axis(*target->world_po, 2);
  const vector3d here = po_position(*world_po);
  const bool placed = (target->flags & entity_base::flag_in_limbo) == 0 && target->get_primary_region() != nullptr;

  const vector3d& t = target_position;
  vector3d look = v3_add(t, f);
  vector3d eye = placed ? vector3d(t.x - 2.0f * f.x, target_height + 0.7f - 2.0f * f.y, t.z - 2.0f * f.z) : here;

  float ceiling_height = t.y + 3.0f;
  vector3d hit, normal;
  if (placed && camera_line_check(t, vector3d(t.x, t.y + 3.0f, t.z), &hit, nullptr)) {
    ceiling_height = hit.y - 0.3f;
    look.y = std::min(look.y, ceiling_height);
    eye.y = std::min(eye.y, ceiling_height);
  }
  head_point = vector3d(t.x, std::min(t.y + 0.7f, ceiling_height), t.z);

  if (placed && camera_line_check(t, eye, &hit, &normal)) {
    eye = v3_add(hit, v3_scale(normal, 0.3f));
    const vector3d to_eye = v3_sub(eye, look);
    // Off a wall or floor (not a ceiling) the eye rises to keep its distance.
    if (normal.y > -0.5f && to_eye.length_squared() > 0.0001f) eye.y += 3.0f - to_eye.length();
  }
  eye.y = std::min(eye.y, ceiling_height);
  if (placed) eye = camera_push_out_sphere(eye, 0.3f, vector3d(0.0f, 0.0f, 0.0f));
  move_toward(look, eye, dt);
}

void game_camera::move_toward(const vector3d& look, const vector3d& eye, float dt) {
  if (world_po == nullptr) return;
  const vector3d current = po_position(*world_po);
  vector3d next = eye;
  if (dirty_frames == 0) {
    const vector3d& t = target_position;
    const float r_current = radius_about(current, t);
    const float r_eye = radius_about(eye, t);
    const float radius_gap = r_eye - r_current;
    const float radius_step = fabsf(radius_gap) > 0.001f * dt ? radius_gap * 0.3f * 20.0f * dt : 0.0f;
    const float height_step = (eye.y - current.y) * 0.1f * 20.0f * dt;
    const float radius = r_current + radius_step;
    // The angle about the target of a horizontal offset (dx, dz) is that of
    // the plane vector (dz, -dx). With both off the axis the gap is the angle
    // between the two vectors and the step turns the current one; on the
    // axis the angles are taken one by one.
    const float cz = current.z - t.z, cx = -(current.x - t.x);
    const float ez = eye.z - t.z, ex = -(eye.x - t.x);
    float angle_gap, cos_current, sin_current;
    if (r_current > 1e-6f && r_eye > 1e-6f) {
      angle_gap = atan2f(cz * ex - cx * ez, cz * ez + cx * ex);
      cos_current = cz / r_current;
      sin_current = cx / r_current;
    } else {
      const float angle_current = angle_about(current, t);
      angle_gap = wrap_angle(angle_about(eye, t) - angle_current);
      cos_current = cosf(angle_current);
      sin_current = sinf(angle_current);
    }
    const float angle_step = fabsf(angle_gap * r_current) > 0.001f * dt ? angle_gap * 0.15f * 20.0f * dt : 0.0f;
    float sin_step, cos_step;
    sincosf(angle_step, &sin_step, &cos_step);
    const float sin_angle = sin_current * cos_step + cos_current * sin_step;
    const float cos_angle = cos_current * cos_step - sin_current * sin_step;
    next = vector3d(t.x - sin_angle * radius, current.y + height_step, t.z + cos_angle * radius);

    const vector3d step = v3_sub(next, current);
    const float length = step.length();
    const float limit = 10.0f * dt;
    if (length > limit) next = v3_add(current, v3_scale(step, limit / length));

    // Out of sight of the head point (past a surface further than 1.25 from
    // it), the camera takes the collision-corrected goal instead.
    vector3d hit;
    if (camera_line_check(head_point, next, &hit, nullptr) && v3_sub(hit, head_point).length_squared() > 1.5625f)
      next = eye;
  }
  next = camera_push_out_sphere(current, 0.3f, v3_sub(next, current));
  if (!is_placed_coordinate(next.x) || !is_placed_coordinate(next.y) || !is_placed_coordinate(next.z)) {
    entity_base* target = entity_base_from_handle(target_handle);
    if (target != nullptr) target->get_abs_position(next);
  }
  place_facing(next, look);
  if (dirty_frames > 0) --dirty_frames;
  last_transform = *world_po;
}

void game_camera::place_facing(const vector3d& position, const vector3d& look) {
  // A root camera is placed and turned in one write of its transform; under
  // a parent the turn goes through the parent's frame.
  matrix4x4 m;
  if (parent == nullptr && facing_frame(position, look, m)) {
    set_rel_po(m);
    return;
  }
  set_rel_position(position);
  look_at(look);
}

void game_camera::apply_effects(vector3d* offset, float dt) { shakes.apply(offset, dt); }
uint32_t game_camera::add_effect(const Ise::cam_shake_params& params) { return shakes.add(params); }
bool game_camera::is_effect_active(uint32_t key) { return shakes.is_active(key); }
void game_camera::remove_effect(uint32_t key) { shakes.remove(key); }
void game_camera::clear_effects() { shakes.clear(); }

namespace {
game_camera* as_game_camera(keld_base* k) {
  return k != nullptr && k->is_game_camera() ? static_cast<game_camera*>(k) : nullptr;
}
}  // namespace

uint32_t camera_shake_add(keld_base* current, const Ise::cam_shake_params& params) {
  game_camera* c = as_game_camera(current);
  return c != nullptr ? c->add_effect(params) : 0;
}

bool camera_shake_is_active(keld_base* current, uint32_t key) {
  game_camera* c = as_game_camera(current);
  return c != nullptr && c->is_effect_active(key);
}

void camera_shake_remove(keld_base* current, uint32_t key) {
  if (game_camera* c = as_game_camera(current)) c->remove_effect(key);
}

vector3d camera_push_out_sphere(const vector3d& start, float radius, const vector3d& motion) {
  vector3d offset = motion;
  const float motion_squared = motion.length_squared();
  if (motion_squared > 0.00001f) {
    vector3d hit;
    if (camera_line_check(start, v3_add(start, motion), &hit, nullptr)) {
      // 0.01 short of the surface along the motion (a hit at the start
      // itself has no direction of its own to step back along).
      const float d = v3_sub(hit, start).length();
      offset = v3_scale(motion, (d - 0.01f) / sqrtf(motion_squared));
    }
  }
  for (int push = 0; push < 5; ++push) {
    const vector3d centre = v3_add(start, offset);
    vector3d contact;
    if (!camera_sphere_check(centre, radius, contact)) return centre;
    const vector3d away = v3_sub(centre, contact);
    const float distance_squared = away.length_squared();
    if (!(distance_squared > 0.0f)) break;
    const float distance = sqrtf(distance_squared);
    offset = v3_add(offset, v3_scale(away, (radius + 0.0001f - distance) / distance));
  }
  return start;
}

