#include "render/lights/light_record.h"

#include <cstring>

#include "core/locks/recursive_lock.h"
#include "render/entity_draw/props/seed_temper.h"
#include "render/render_game_services.h"
#include "render/lights/light_utilities.h"
#include "render/lights/qn3_light.h"
#include "render/lights/view_culling.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/shaders/ngl_shader_kinds.h"

namespace {
// The game answers every member but the shader programs, whose default is
// the embedded program set.
constexpr render_game_services render_game_defaults = [] {
  render_game_services s = answering_nothing<render_game_services>();
  s.program_code = ngl_embedded_program_code;
  return s;
}();
}  // namespace

constinit service_table<render_game_services> render_game{render_game_defaults};
// Nothing in the game keeps what these answer: their defaults are its answer.
const service_default_declared render_game_act_texture_declared{
    render_game, "act_texture", "acts name no light texture"};
const service_default_declared render_game_programs_embedded{render_game, "program_code",
                                                             "the embedded program set is the game's"};
const service_default_declared world_interface_managers_entity_effects_declared{
    render_game, "entity_effects", "entity effects have no manager frame"};
const service_default_declared world_interface_managers_vehicle_interfaces_declared{
    render_game, "vehicle_interfaces", "vehicle interfaces have no manager frame"};
// The world frame advances the beam list in its render-data step, after the
// scene animations; a second advance here would move every beam twice.
const service_default_declared world_interface_beams_declared{render_game, "beams",
                                                              "the world frame advances the beam list"};
// A thrown-weapon interface flies nothing itself: the grenades it launches
// fly in the grenade update, so its manager has no frame work.
const service_default_declared world_interface_thrown_declared{
    render_game, "thrown_weapons", "thrown weapons fly as grenades, updated with the grenades"};
// What the stored records carry decides these: a district's record keeps its
// lights as a light list; what a district's light set holds, and how it is
// made from that list, are not known, nor is a block of static instances. A
// mesh's record carries its levels of detail; where it would keep its list
// of detail meshes is not known, nor when the world renderer's detail scene
// is made and drawn, so there is no detail scene for them.
const service_default_declared entity_draw_light_set_declared{
    render_game, "region_light_set", "what a district's light set holds, and how its lights make it, is not known"};
const service_default_declared entity_draw_data_block_declared{
    render_game, "region_data_block", "the district record keeps no static-instance block"};
const service_default_declared entity_draw_detail_meshes_declared{
    render_game, "detail_meshes", "where a mesh record keeps its detail mesh list is not known"};
const service_default_declared entity_draw_detail_scene_declared{
    render_game, "detail_scene", "when the world renderer makes and draws its detail scene is not known"};

vector4 light_projection_row{0.0f, 0.0f, 0.0f, 1.0f};

namespace {

// The light's addressing mode numbers as the device's address modes.
constexpr uint32_t mode_codes[8] = {4, 3, 1, 2, 0x1010100, 1, 0, 1};

uint32_t mode_code(uint32_t mode) { return mode < 8 ? mode_codes[mode] : 0; }

bool outside_view(const float* position, float radius) {
  const vector3d p(position[0], position[1], position[2]);
  const vector4* planes = current_view_planes();
  for (int i = 0; i < view_plane_count; ++i)
    if (plane_signed_distance(planes[i], p) + radius < 0.0f) return true;
  return false;
}

}  // namespace

uint32_t light_sort_key(const void* light) {
  return mt_temper(mt_temper(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(light))));
}

void light_record_build(light_render_record& r, const qn3_light& light) {
  r.flags = 0;
  if (light.range[0] != 0.0f) r.flags |= 1u;
  if (light.switches[1] != 0) r.flags |= 2u;
  if (light.switches[2] != 0) r.flags |= 4u;
  r.pad_4[0] = r.pad_4[1] = r.pad_4[2] = 0;

  matrix4x4_from_vectors(r.world, vector3d(light.x_axis[0], light.x_axis[1], light.x_axis[2]),
                         vector3d(light.y_axis[0], light.y_axis[1], light.y_axis[2]),
                         vector3d(light.z_axis[0], light.z_axis[1], light.z_axis[2]),
                         vector3d(light.position[0], light.position[1], light.position[2]));

  for (int i = 0; i < 4; ++i) r.colour[i] = light.colour[i];
  r.projected = light.projected;
  r.intensity = light.intensity;
  r.range[0] = light.range[0];
  r.range[1] = light.range[1];
  std::memcpy(r.params, light.params, sizeof(r.params));
  r.time = render_game().game_time();
  r.light_word = light.light_word;
  r.mode_codes[0] = mode_code(light.modes[0]);
  r.mode_codes[1] = mode_code(light.modes[1]);
  r.last_param = light.last_param;

  r.projection.set_identity();
  r.projection.m[3][0] = light_projection_row.x;
  r.projection.m[3][1] = light_projection_row.y;
  r.projection.m[3][2] = light_projection_row.z;
  r.projection.m[3][3] = light_projection_row.w;
  light_projector_forward(light.projector, r);
  if (r.projected != nullptr) {
    matrix4x4 combined;
    matrix4x4_multiply(combined, r.projection, r.world);
    matrix4x4_orthonormal_inverse(r.projection, combined);
  }
  // A box without depth would scale by infinity: such a light keeps the
  // unscaled projection.
  if (light.width > 0.0f && light.height > 0.0f && light.depth > 0.0f) {
    const float sx = 1.0f / (light.width * 0.5f);
    const float sy = 1.0f / light.depth;
    const float sz = 1.0f / (light.height * 0.5f);
    for (int row = 0; row < 4; ++row) {
      r.projection.m[row][0] *= sx;
      r.projection.m[row][1] *= sy;
      r.projection.m[row][2] *= sz;
    }
  }
  // The shaders read the box's depth from 1 at the light onwards.
  r.projection.m[3][1] += 1.0f;

  for (float& c : r.colour) c *= r.intensity;
}

light_render_record* light_submit(const qn3_light& light, uint32_t argument) {
  light_render_record* r;
  {
    recursive_lock_guard guard(&render_list_lock);
    r = static_cast<light_render_record*>(render_list_alloc(sizeof(light_render_record), 16));
    if (r == nullptr) return nullptr;  // the arena reported its overflow
    r->sort_key = light_sort_key(&light);
    r->argument = argument;
  }
  light_record_build(*r, light);

  // A NaN intensity is no light either.
  bool rejected = !(r->intensity > 0.0f);
  if (!rejected) {
    const float lit = r->colour[0] * r->colour[0] + r->colour[1] * r->colour[1] + r->colour[2] * r->colour[2];
    rejected = lit < 0.01f;
  }
  const float radius = light.radius();
  if (!rejected && radius > 0.0f) rejected = outside_view(light.position, radius);
  if (!rejected)
    rejected = is_sphere_culled(vector3d(light.position[0], light.position[1], light.position[2]), radius, 0);

  if (rejected) return nullptr;
  recursive_lock_guard guard(&render_list_lock);
  render_list_add(light_render_list, r, light_render_list_flags);
  return r;
}
