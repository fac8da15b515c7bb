// The two effect listeners: what a running effect is answered when it asks
// its owner for a place, a light, rumble, a camera shake, a post-process
// filter, a sound, a tentacle orbiter or a surface.
#include <cmath>

#include "entity/conglomerate/conglomerate.h"
#include "entity/handles/entity_id.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_names.h"
#include "hwospc/input/rumble_request_table.h"
#include "interfaces/effects/ise_effect_services.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/orbiters/orbiter_listener_ops.h"
#include "interfaces/sound/sound_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"
#include "render/lights/effect_light_list.h"
#include "render/postprocess/requests/post_process_request_manager.h"
#include "entity/model/services/game_state.h"

namespace {

// A po handed to an effect always has its w column (0, 0, 0, 1).
void copy_po_out(const matrix4x4& source, matrix4x4& out) {
  out = source;
  out.m[0][3] = 0.0f;
  out.m[1][3] = 0.0f;
  out.m[2][3] = 0.0f;
  out.m[3][3] = 1.0f;
}

void world_po_of(const entity_base* e, matrix4x4& out) {
  if (e->world_po != nullptr) {
    copy_po_out(*e->world_po, out);
    return;
  }
  // Without a matrix only the position is known, so the placement is left unturned.
  out.set_identity();
  vector3d at;
  e->get_abs_position(at);
  po_set_position(out, at);
}

vector3d world_position_of(const entity_base* e) {
  vector3d at;
  e->get_abs_position(at);
  return at;
}

// The hero stands when both standing bits of his standing interface are set.
bool hero_stands(entity_base* hero) {
  auto* standing = static_cast<standing_interface*>(entity_get_interface(hero, interface_type_standing));
  // A hero without the interface counts as not standing.
  if (standing == nullptr) return false;
  const uint32_t both = standing_interface::flag_allow_manage | standing_interface::flag_standing;
  return (standing->flags & both) == both;
}

keld_base* current_game_camera() {
  keld_base* camera = game_current_camera();
  // Any other kind of camera counts as none, which makes the shake calls below answer 0 or false,
  // or do nothing.
  return camera != nullptr && camera->is_game_camera() ? camera : nullptr;
}

}  // namespace

// The weight is 1 up to the near distance and falls in a straight line to 0 at the far one: with
// near 10 and far 30, a hero 15 away gives (30 - 15) / 20 = 0.75. Without a hero it is 0.
float effect_distance_weight(float x, float y, float z, bool ground_only, float near_distance, float far_distance) {
  entity_base* hero = game_hero();
  if (hero == nullptr) return 0.0f;
  const float d = v3_sub(vector3d(x, y, z), world_position_of(hero)).length();
  if (ground_only && !hero_stands(hero)) return 0.0f;
  if (d > far_distance) return 0.0f;
  // Once this test has failed, near < d <= far holds, so the division below never has a zero
  // divisor, even for equal distances.
  if (d <= near_distance) return 1.0f;
  return (far_distance - d) / (far_distance - near_distance);
}

// Turns the placement by the smallest rotation that takes the reversed direction onto the normal;
// the position row is not touched. The normal must have unit length, since its dot product is used
// as a cosine.
void effect_face_surface(matrix4x4& placement, const vector3d& normal, const vector3d& direction) {
  vector3d back(-direction.x, -direction.y, -direction.z);
  back.normalize();
  const float c = vector3d_dot(normal, back);
  // Within about 0.8 degrees it already faces the surface. Leaving here also keeps a nearly zero
  // axis from being normalized below.
  if (c >= 0.9999f) return;
  vector3d axis = v3_cross(back, normal);
  const float s = axis.length();
  // The nearly parallel case has returned above, so a vanishing cross product can only mean the
  // two are opposite.
  if (s < 1e-6f) {
    // Opposite: any axis across the direction turns it half way round.
    axis = vector3d_perpendicular(back);
  }
  axis.normalize();
  // The exact values of a half turn, since the measured length is no use that close to zero.
  const float sine = s < 1e-6f ? 0.0f : s;
  const float cosine = s < 1e-6f ? -1.0f : c;
  for (int row = 0; row < 3; ++row) {
    const vector3d v = po_axis(placement, row);
    const vector3d kxv = v3_cross(axis, v);
    const float kv = vector3d_dot(axis, v);
    for (int i = 0; i < 3; ++i) {
      const float vi = i == 0 ? v.x : i == 1 ? v.y : v.z;
      const float ci = i == 0 ? kxv.x : i == 1 ? kxv.y : kxv.z;
      const float ki = i == 0 ? axis.x : i == 1 ? axis.y : axis.z;
      // Rodrigues' rotation: v cos + (k x v) sin + k (k.v)(1 - cos). Going down (0, -1, 0) onto a
      // wall with normal (1, 0, 0), the axis is (0, 0, -1), the cosine 0 and the sine 1, so the
      // row (0, 1, 0) becomes (1, 0, 0).
      placement.m[row][i] = vi * cosine + ci * sine + ki * kv * (1.0f - cosine);
    }
  }
}

using listener = ise_interface::IseEntityBaseListener;

bool listener::conglomerate_owner() const { return owner != nullptr && owner->is_conglomerate(); }

// ---- places ----

void listener::get_camera_po(matrix4x4& out) {
  keld_base* camera = game_current_camera();
  // The output keeps what the caller had in it. Unlike for shakes, a camera need not be a game
  // camera to give its place.
  if (camera == nullptr || !camera->is_entity_base()) return;
  world_po_of(static_cast<entity_base*>(camera), out);
}

void listener::get_entity_po(matrix4x4& out, uint32_t entity_id) {
  entity_base* e = find_entity(&entity_id, flavor_ignore);
  if (e == nullptr) return;
  // An entity standing in for its first child (a placed holder) gives the
  // child's place.
  if (e->is_entity() && e->first_child != nullptr && e->first_child->is_entity()) e = e->first_child;
  world_po_of(e, out);
}

void listener::get_owner_po(matrix4x4& out) {
  if (owner != nullptr) world_po_of(owner, out);
}

// ---- sound ----

void listener::post_sound(uint32_t name, bool only_if_present) {
  if (owner == nullptr) return;
  auto* sound = static_cast<sound_interface*>(entity_get_interface(owner, interface_type_sound));
  if (sound == nullptr) {
    // Keeps a sound that is merely optional from creating an interface on an entity that has none.
    if (only_if_present) return;
    sound = create_sound_interface_on_demand(owner);
    if (sound == nullptr) return;
  }
  sound->post_event(name, false);
}

// ---- lights ----

void listener::light_frame_po(const Ise::point_light_params&, matrix4x4& out) {
  // Fills the output in either case, unlike get_owner_po, because update_light transforms by it
  // straight away.
  if (owner != nullptr)
    world_po_of(owner, out);
  else
    out.set_identity();
}

void listener::update_light(float intensity, const Ise::point_light_params& params, effect_light_record& out) {
  matrix4x4 frame;
  light_frame_po(params, frame);
  const vector3d at = po_transform_point(frame, vector3d(params.x, params.y, params.z));
  out.position[0] = at.x;
  out.position[1] = at.y;
  out.position[2] = at.z;
  out.radius = params.radius * intensity;
  out.colour[0] = params.red * intensity;
  out.colour[1] = params.green * intensity;
  out.colour[2] = params.blue * intensity;
  // The intensity is already in the radius and colours, so the record's own stays at 1.
  out.intensity = 1.0f;
}

uint32_t listener::add_light(const Ise::point_light_params& params) {
  effect_light_record record;
  // A new light starts at full intensity, placed by the same code that later moves it.
  update_light(1.0f, params, record);
  return effect_lights().add_light(record);
}

bool listener::remove_light(uint32_t handle) { return effect_lights().remove_light(handle); }

// ---- rumble ----

uint32_t listener::add_rumble(const Ise::rumble_params& params) {
  rumble_request_table* table = player_interface_setup().rumble_table();
  if (table == nullptr) return 0;
  float weight = 1.0f;
  // A rumble that does not fall off, or has no owner to measure from, keeps its full strength.
  if (params.attenuate && owner != nullptr) {
    const vector3d at = world_position_of(owner);
    weight = effect_distance_weight(at.x, at.y, at.z, params.ground_only != 0, params.near_distance,
                                    params.far_distance);
  }
  // Only the strength is weighted. Out of range the weight is 0, and a request of strength 0 is
  // still added.
  return table->add(rumble_request(params.strength * weight, params.second));
}

bool listener::is_rumble_active(uint32_t handle) {
  rumble_request_table* table = player_interface_setup().rumble_table();
  // 0 is the answer of a failed add_rumble, so it is never active.
  return handle != 0 && table != nullptr && table->contains(handle);
}

void listener::remove_rumble(uint32_t handle) {
  if (rumble_request_table* table = player_interface_setup().rumble_table()) table->remove(handle);
}

// ---- camera shakes ----

uint32_t listener::add_camera_shake(const Ise::cam_shake_params& params) {
  keld_base* camera = current_game_camera();
  if (camera == nullptr) return 0;
  Ise::cam_shake_params shake = params;
  if (params.attenuate && owner != nullptr) {
    const vector3d at = world_position_of(owner);
    // Weighted once, on the copy, when the shake is asked for; the hero's later movement does not
    // change it.
    shake.values[0] *= effect_distance_weight(at.x, at.y, at.z, params.ground_only != 0, params.near_distance(),
                                              params.far_distance());
  }
  return player_interface_setup().add_camera_shake(camera, shake);
}

bool listener::is_camera_shake_active(uint32_t handle) {
  keld_base* camera = current_game_camera();
  // The handle is put to whichever game camera is current now, not to the one that took the shake.
  return camera != nullptr && player_interface_setup().is_camera_shake_active(camera, handle);
}

void listener::remove_camera_shake(uint32_t handle) {
  if (keld_base* camera = current_game_camera()) player_interface_setup().remove_camera_shake(camera, handle);
}

// ---- post-process filters ----

uint32_t listener::add_post_process(uint32_t kind, float strength, bool owner_relative,
                                    const Ise::post_process_params& params) {
  // A handle of 0 ties the filter to no entity; it is also what a request relative to a missing
  // owner gets.
  const entity_handle follows = owner_relative && owner != nullptr ? owner->handle : 0;
  return post_process_request_manager::instance().add(kind, strength, follows, params.value, params.position);
}

void listener::set_post_process(uint32_t kind, uint32_t handle, float strength) {
  post_process_request_manager::instance().set_strength(kind, handle, strength);
}

void listener::remove_post_process(uint32_t kind, uint32_t handle) {
  post_process_request_manager::instance().remove(kind, handle);
}

// ---- tentacle orbiters ----

int32_t listener::add_tentacle_orbiter(const Ise::ise_tentacle_orbiter_params& params, uint32_t attach_a,
                                       uint32_t attach_b) {
  return orbiter_listener_add(owner, conglomerate_owner(), params, attach_a, attach_b);
}

void listener::add_tentacle_strands(int32_t handle, const Ise::ise_tentacle_orbiter_params& params,
                                    uint32_t attach_a, uint32_t attach_b) {
  orbiter_listener_add_strands(owner, conglomerate_owner(), handle, params, attach_a, attach_b);
}

void listener::release_tentacle_orbiter(int32_t handle) { orbiter_listener_release(handle); }

// ---- surfaces ----

bool listener::probe_surface(matrix4x4& placement, const vector3d& direction, float length) {
  // The direction is not normalized here, so the reach is length times the direction's own length.
  const vector3d from = po_position(placement);
  line_info line(from, v3_add(from, v3_scale(direction, length)));
  // Effects settle on what a line segment may hit, entities or world.
  if (!line.check_collision(local_collision::shared_entfilter(local_collision::shared_entfilter_entity_lineseg),
                            local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test)))
    return false;
  // Both steps come only after a hit, so a miss leaves the placement as it was. The turn below
  // uses just the rotation rows and cannot disturb this position.
  po_set_position(placement, line.hit_position);
  effect_face_surface(placement, line.hit_normal, direction);
  return true;
}

// ---- the conglomerate's members ----

namespace {

// The world po of the conglomerate's member or bone of that name; false,
// the output untouched, when it has none.
bool member_po(entity_base* owner, uint32_t member, matrix4x4& out) {
  // A member of 0 means the owner itself, so it is reported as not found and the caller decides
  // what to use instead.
  if (owner == nullptr || !owner->is_conglomerate() || member == 0) return false;
  auto* c = static_cast<conglomerate*>(owner);
  const int16_t index = c->find_member_index(member);
  // A local copy, so a failed get_member_abs_po cannot leave the caller's output half written.
  matrix4x4 po;
  if (index == member_index_none || !c->get_member_abs_po(index, po)) return false;
  copy_po_out(po, out);
  return true;
}

}  // namespace

void ise_interface::IseConglomerateListener::get_member_position(vector3d& out, uint32_t member) {
  matrix4x4 po;
  if (member_po(owner, member, po)) out = po_position(po);
}

void ise_interface::IseConglomerateListener::get_member_po(matrix4x4& out, uint32_t member) {
  // The result can be dropped: on failure the output is simply left alone.
  member_po(owner, member, out);
}

void ise_interface::IseConglomerateListener::light_frame_po(const Ise::point_light_params& params, matrix4x4& out) {
  // Falls back to the owner's frame when the light names no member or an unknown one, so the
  // output is filled either way.
  if (!member_po(owner, params.member, out)) IseEntityBaseListener::light_frame_po(params, out);
}
