/*
 * Collects the lighting values of one draw into an object_lighting: fog, ambient, sun and horizon
 * terms, and up to four lights. The environment comes from the instance or else from the scene;
 * the sun takes a slot first, then directional lights, then the environment's local lights, then
 * those of the scene's light list. Slots are handed out in that order through local_light_count,
 * so early sources win when the table fills. gather writes in the object's frame, gather_world
 * runs the same path with identity matrices for world space, and gather_environment fills a
 * smaller set without the light table. The full gathers change the mesh's flags and the shared
 * current light list, so they must stay off the worker threads.
 */
#include "render/lights/object_lighting.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "core/base/stub_log.h"
#include "core/debug/debug.h"
#include "core/jobs/job_queue.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/lights/environment_daylight.h"
#include "render/lights/light_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/meshes/ngl_instance_data.h"
#include "render/ngl/meshes/ngl_lights.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"
#include "render/scene_nodes/lod_render.h"

namespace {

// Scene light list node types the gather reads.
constexpr uint32_t scene_light_point = 0;
constexpr uint32_t scene_light_evaluated = 5;

// Evaluated light flags.
constexpr uint32_t light_marked = 0x1;       // lights the caller-flag meshes
constexpr uint32_t light_flagged_only = 0x2;  // lights only meshes with the mesh flag
constexpr uint32_t light_primary = 0x4;

// Below this sum of red, green and blue a light is not worth a slot.
constexpr float dim_light_sum = 0.01f;
// Where the sun and the directional lights are placed, as far lights.
constexpr float far_light_distance = 10000.0f;

// The horizon reference direction: azimuth 125°, elevation 0.
const vector4 horizon_reference = [] {
  vector4 d;
  return direction_from_angles(d, 2.1816616f, 0.0f);
}();

// Borrowed pointer to the light list of the latest full gather that passed its argument checks;
// null when there was no current scene.
const void* current_light_list = nullptr;

// Sets w to 1 so the matrix's translation applies, whatever w the input carries.
vector4 point_times(const vector4& p, const matrix4x4& m) {
  return vector4_transform(vector4(p.x, p.y, p.z, 1.0f), m);
}

// With w at 0 the translation drops out. w is cleared again afterwards because callers store other
// values there or scale the whole vector.
vector4 direction_times(const vector4& d, const matrix4x4& m) {
  vector4 r = vector4_transform(vector4(d.x, d.y, d.z, 0.0f), m);
  r.w = 0.0f;
  return r;
}

vector4 scaled(const vector4& v, float f) { return vector4(v.x * f, v.y * f, v.z * f, v.w * f); }

vector4 row(const matrix4x4& m, int r) { return vector4(m.m[r][0], m.m[r][1], m.m[r][2], m.m[r][3]); }

float dot3(const vector4& a, const vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// One half of a falloff row: 1 at a and 0 at b along the measure it is
// given. An equal pair has no range to fall over: the half is (0, 1), lit
// in full, rather than a division by zero.
void falloff_half(float a, float b, float& scale, float& offset) {
  // For a = 4 and b = 16 the scale is -1/12 and the offset 4/3, so the measure 4 gives 1 and the
  // measure 16 gives 0.
  if (a == b) {
    scale = 0.0f;
    offset = 1.0f;
    return;
  }
  scale = 1.0f / (a - b);
  offset = -b * scale;
}

// Packs two halves: x and y fall over the squared distance, z and w over the pair c0, c1. The
// radii are squared here, so callers pass plain lengths.
vector4 falloff_row(float r0, float r1, float c0, float c1) {
  vector4 f;
  falloff_half(r0 * r0, r1 * r1, f.x, f.y);
  falloff_half(c0, c1, f.z, f.w);
  return f;
}

// Zero scale and offset 1 in both halves: full strength at every distance and angle.
const vector4 no_falloff(0.0f, 1.0f, 0.0f, 1.0f);

// Reinterprets the bits rather than converting the number; memcpy does this without breaking the
// aliasing rules.
float as_float(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// The light parameter a light's direction carries in w (the programs'
// smallest spot factor).
float light_parameter(const light_render_record& light) { return as_float(light.params[0]); }

// The instance must not be null, but its params may be. A zero scale counts as not compressed,
// which keeps the callers' divisions by the scale finite.
bool compressed_positions(const nglMeshInstance* instance) {
  const auto* record = reinterpret_cast<const mesh_instance_record*>(instance->params);
  return record != nullptr && (record->flags & ngl_instance_scaled) != 0 && instance->scale != 0.0f;
}

// The world-to-local map of directions of an instance, scale included (the
// general inverse of its 3 × 3; a degenerate matrix maps to zero).
matrix4x4 world_to_local_axes(const matrix4x4& l) {
  const float(&m)[4][4] = l.m;
  matrix4x4 out{};
  const float det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                    m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                    m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  // With the zero map, light_reaches finds every offset inside the box, so the bounding sphere
  // test alone decides for a flattened instance.
  if (det == 0.0f) return out;
  const float inv = 1.0f / det;
  out.m[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) * inv;
  out.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * inv;
  out.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * inv;
  out.m[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) * inv;
  out.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * inv;
  out.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * inv;
  out.m[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) * inv;
  out.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * inv;
  out.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * inv;
  out.m[3][3] = 1.0f;
  return out;
}

// A light is spread over four parallel arrays, and all four must move together. gobo_light and
// primary_light are not touched; the caller has to correct them. Equal slots are harmless.
void swap_light(object_lighting& c, int a, int b) {
  std::swap(c.light_position[a], c.light_position[b]);
  std::swap(c.light_direction[a], c.light_direction[b]);
  std::swap(c.light_color[a], c.light_color[b]);
  std::swap(c.light_falloff[a], c.light_falloff[b]);
}

float colour_sum(const vector4& c) { return c.x + c.y + c.z; }

// Depth fog's control row. An end equal to the start is raised first by at
// least one step of its own precision: far out the fixed raise alone would
// round back to the start and the division would not stay finite.
void put_depth_fog(object_lighting& c, const environment_state& e) {
  c.depthfog_color = e.depthfog_colour;
  const float s = e.depthfog_start;
  const float range = depth_fog_end(s, e.depthfog_end) - s;
  // Start 10 and end 110 give 0.01 and -0.1, so distance × x + y runs from 0 at the start to 1 at
  // the end.
  c.depthfog_control = vector4(1.0f / range, -s / range, e.depthfog_third, 0.0025f);
  c.environment_vector = vector4(e.fog_values[2], e.fog_values[0], e.fog_values[1], e.fog_values[3]);
}

// Row 1 of the light's world matrix is the direction it shines along, so the position lies far
// back against it. False means the table was full and nothing was written.
bool add_directional_light(object_lighting& c, const light_render_record& light, const matrix4x4& li,
                           const vector4& falloff, float factor) {
  if (c.local_light_count >= 4) return false;
  const int slot = static_cast<int>(c.local_light_count);
  const vector4 axis = direction_times(row(light.world, 1), li);
  c.light_position[slot] = scaled(axis, -far_light_distance);
  c.light_direction[slot] = vector4(axis.x, axis.y, axis.z, light_parameter(light));
  c.light_falloff[slot] = falloff;
  c.light_color[slot] = scaled(vector4(light.colour[0], light.colour[1], light.colour[2], light.colour[3]), factor);
  if ((light.flags & light_primary) != 0) c.primary_light = slot;
  ++c.local_light_count;
  return true;
}

// act_direction points towards the sun, the reverse of a light's axis: the position goes along it
// and the stored direction is negated. A full table drops the sun silently.
void add_sun(object_lighting& c, const environment_daylight& sun, const matrix4x4& li) {
  if (c.local_light_count >= 4) return;
  const int slot = static_cast<int>(c.local_light_count);
  const vector4 towards = direction_times(sun.act_direction, li);
  c.light_position[slot] = scaled(towards, far_light_distance);
  c.light_direction[slot] = vector4(-towards.x, -towards.y, -towards.z, 0.0f);
  c.light_falloff[slot] = no_falloff;
  c.light_color[slot] = sun.act_colour;
  ++c.local_light_count;
}

void collect_environment(object_lighting& c, const environment_state& e, const matrix4x4& l, const matrix4x4& li,
                         bool mesh_flag, const lighting_options& options) {
  const nglScene* scene = nglGetCurrentScene();
  const vector4 camera = scene != nullptr ? scene->camera_position : vector4(0.0f, 0.0f, 0.0f, 1.0f);
  c.eye_position = point_times(camera, li);
  c.ambient_direction = direction_times(e.ambient_direction, li);
  const vector4 gradient = direction_times(e.ambient_gradient, li);
  // The gradient is a plane whose w is its offset. Moving the object adds the plane's value at its
  // origin: for gradient (0, 1, 0, 0) and an object at height 5, w becomes 5.
  c.local_to_ambient = vector4(gradient.x, gradient.y, gradient.z, dot3(e.ambient_gradient, row(l, 3)) + e.ambient_gradient.w);

  c.fog_eye_to_local = vector4(c.eye_position.x, c.eye_position.y, c.eye_position.z, 0.0f);
  // li may carry a scale, so the normal is brought back to unit length after the transform.
  c.fog_normal = vector4_normalize3(direction_times(e.fog_normal, li));
  c.fog_normal.w = 0.0f;
  for (int i = 0; i < 2; ++i) {
    vector4 p = point_times(e.fog_positions[i], li);
    p.w = 1.0f;
    (i == 0 ? c.fog_position0 : c.fog_position1) = p;
  }
  const vector4 density = direction_times(vector4(e.fog_density, 0.0f, 0.0f, 0.0f), li);
  c.fogs_per_meter = vector4(std::sqrt(dot3(density, density)), e.fog_maximum, 0.0f, 0.0f);
  c.fog_color = vector4(e.fog_colour.x, e.fog_colour.y, e.fog_colour.z, 0.0f);
  put_depth_fog(c, e);

  const environment_daylight* sun = e.daylight;
  vector4 boost(0.0f, 0.0f, 0.0f, 0.0f);
  const vector4 zero(0.0f, 0.0f, 0.0f, 0.0f);
  // Horizon shading needs a sun and either a map or force_horizon. Without them its terms are
  // zeroed, but a sun that exists still lights the object through its slot.
  if (sun == nullptr || (options.map == nullptr && options.force_horizon == 0)) {
    c.sun_angles = c.sun_color = c.sky_color = c.bounce_angles = c.night_color = zero;
    c.sun_direction = c.sky_direction = c.bounce_direction = zero;
    c.bounce_ratio = zero;
    if (sun != nullptr) add_sun(c, *sun, li);
  } else {
    // d compares the sun's direction with the fixed horizon reference. For d = 0.2 and s = 0.1,
    // sun_angles starts 0.7, 0.9 and bounce_angles starts 1.1, 1.3: each pair is a band 2s wide.
    const float d = dot3(sun->act_direction, horizon_reference);
    const float s = sun->sun_size;
    c.sun_angles = vector4(1.0f - d - s, 1.0f - d + s, d, d);
    c.bounce_angles = vector4(1.0f + d - s, 1.0f + d + s, 2.0f - d, 2.0f - d);
    c.bounce_ratio = zero;
    c.sun_direction = direction_times(sun->act_direction, li);
    // The sun's direction turned half way round the vertical axis: x and z flip and the height
    // stays, so (0.6, 0.8, 0) becomes (-0.6, 0.8, 0).
    c.bounce_direction =
        direction_times(vector4(-sun->act_direction.x, sun->act_direction.y, -sun->act_direction.z, 0.0f), li);
    // A sun of no size has no disc to spread its colour over.
    if (s > 0.0f) {
      // One over the band's width 2s: a size of 0.1 multiplies the colour by 5, and w carries the
      // same factor.
      const float spread = 1.0f / (2.0f * s);
      c.sun_color = vector4(sun->act_colour.x * spread, sun->act_colour.y * spread, sun->act_colour.z * spread, spread);
    } else {
      c.sun_color = zero;
    }
    c.sky_color = sun->day_colour2;
    c.night_color = sun->day_colour4;
    // Row 1 of li is the world's y axis seen from the object's frame.
    c.sky_direction = vector4(li.m[1][0], li.m[1][1], li.m[1][2], 0.0f);
    c.horizon_sky_scale = 1.0f;
    if (options.layer_offset == 4) {
      c.sky_color = scaled(c.sky_color, 0.5f);
      c.horizon_sky_scale = 0.5f;
    }
    // Fades with the object's height: full at 0 and below, 0.75 at 5, nothing from 20 up.
    // gather_world passes an identity matrix, so its height is 0 and nothing fades.
    if (options.night_fade != 0)
      c.night_color = scaled(c.night_color, 1.0f - std::clamp(l.m[3][1] / 20.0f, 0.0f, 1.0f));
    if (options.map != nullptr) {
      // The layer's two vectors map a world position to u and v. Combining them with l lets them
      // take local positions instead; the offset w belongs to the translation row alone.
      vector4 uv[2];
      horizon_map_layer(options.map, options.band, options.layer_offset, uv);
      vector4* out[2] = {&c.horizon_map_matrix_u, &c.horizon_map_matrix_v};
      for (int i = 0; i < 2; ++i)
        *out[i] = vector4(dot3(row(l, 0), uv[i]), dot3(row(l, 1), uv[i]), dot3(row(l, 2), uv[i]),
                          dot3(row(l, 3), uv[i]) + uv[i].w);
    }
    add_sun(c, *sun, li);
  }
  // Half the sky's day colour lifts the high ambient entries whenever there is a sun, with or
  // without horizon shading. The low entries are copied unchanged.
  if (sun != nullptr) boost = scaled(sun->day_colour2, 0.5f);

  for (int i = 0; i < 8; ++i) {
    c.ambient_color_lo[i] = e.ambient_lo[i];
    const vector4& hi = e.ambient_hi[i];
    c.ambient_color_hi[i] = vector4(hi.x + boost.x, hi.y + boost.y, hi.z + boost.z, hi.w + boost.w);
  }

  // Skipped lights use up no slot. The marked flag and the caller's flag play no part for
  // directional lights.
  for (uint32_t i = 0; i < e.directional_count && e.directional_lights != nullptr; ++i) {
    const light_render_record* light = e.directional_lights[i];
    if (light == nullptr) continue;
    if (!mesh_flag && (light->flags & light_flagged_only) != 0) continue;
    if (light->intensity == 0.0f) continue;
    if (!add_directional_light(c, *light, li, no_falloff, 1.0f)) break;
  }
}

// Whether a light at p with end radius r1 reaches the mesh: first its sphere
// against the mesh's bounding sphere (centre c, radius big_r), then against
// the mesh's box in the mesh's own frame.
bool light_reaches(const vector4& p, float r1, const vector4& c, float big_r, const matrix4x4& wi,
                   const ngl_float4& extents, float k) {
  // Spheres further apart than the two radii together are rejected before the costlier box test.
  const vector4 d(p.x - c.x, p.y - c.y, p.z - c.z, 0.0f);
  const float reach = r1 + big_r;
  if (dot3(d, d) > reach * reach) return false;
  const vector4 local = direction_times(d, wi);
  const float q[3] = {std::fabs(local.x), std::fabs(local.y), std::fabs(local.z)};
  const float half[3] = {extents.x, extents.y, extents.z};
  float outside = 0.0f;
  for (int i = 0; i < 3; ++i) {
    // The part of the offset beyond the box on this axis, zero inside it. Half sizes of 1 and a
    // local offset of (3, 0.5, 0) leave 2 on x alone, so the light needs a local radius of at
    // least 2.
    const float o = q[i] - std::min(q[i], half[i]);
    outside += o * o;
  }
  const float rk = r1 * k;
  return outside <= rk * rk;
}

// The inputs shared by one gather's local light tests. It holds references to the gather's
// arguments and locals, so it must not outlive that call, and it is filled by position, so the
// field order matters. Both methods write at slot local_light_count without checking it: the
// caller must start below four and stop at the first true.
struct local_light_pass {
  object_lighting& c;
  const matrix4x4& l;
  const matrix4x4& li;
  const matrix4x4& wi;
  vector4 centre;
  float big_r;
  // Turns world lengths into mesh units: 1 / scale for compressed positions, otherwise 1.
  float k;
  const ngl_float4& extents;

  // True when the context is full.
  bool evaluated(const light_render_record& light) {
    const vector4 p = row(light.world, 3);
    if (!light_reaches(p, light.range[1], centre, big_r, wi, extents, k)) return false;
    const int slot = static_cast<int>(c.local_light_count);
    c.light_position[slot] = point_times(p, li);
    const vector4 axis = direction_times(row(light.world, 1), li);
    c.light_direction[slot] = vector4(axis.x, axis.y, axis.z, light_parameter(light));
    // These parameters are stored as raw float bits and give the second half of the falloff.
    const float c0 = as_float(light.params[4]);
    const float c1 = as_float(light.params[5]);
    // Radii go to mesh units before they are squared: a range of 2 to 8 with k = 0.5 falls from 1
    // to 4, as the squares 1 and 16.
    c.light_falloff[slot] = falloff_row(light.range[0] * k, light.range[1] * k, c0, c1);
    c.light_color[slot] = vector4(light.colour[0], light.colour[1], light.colour[2], light.colour[3]);
    // There is one gobo per draw: the first light with a projected texture takes it, and later
    // ones are added as ordinary lights.
    if (c.gobo_texture == nullptr && light.projected != nullptr) {
      c.gobo_texture = static_cast<nglTexture*>(light.projected);
      matrix4x4 gobo = l;
      matrix4x4_multiply_full(gobo, light.projection);
      for (int r = 0; r < 4; ++r) {
        c.gobo_matrix[r] = row(gobo, r);
        // The fourth column is forced to 0, 0, 0, 1, which keeps the mapping affine, with no
        // perspective divide.
        c.gobo_matrix[r].w = r == 3 ? 1.0f : 0.0f;
      }
      c.gobo_light = slot;
      c.gobo_address_u = light.mode_codes[0];
      c.gobo_address_v = light.mode_codes[1];
    }
    // True as soon as this light has taken the fourth slot; a rejected light returns false and
    // leaves the count alone.
    return ++c.local_light_count >= 4;
  }

  bool point(const nglLightData& data) {
    const vector4 p(data.where[0], data.where[1], data.where[2], 1.0f);
    const float r = data.where[3];
    if (!light_reaches(p, r, centre, big_r, wi, extents, k)) return false;
    const int slot = static_cast<int>(c.local_light_count);
    c.light_position[slot] = point_times(p, li);
    c.light_color[slot] = vector4(data.colour[0], data.colour[1], data.colour[2], data.colour[3]);
    // A fixed placeholder: the equal cone values in the next line give the second falloff half
    // full strength, so direction does not dim a point light.
    c.light_direction[slot] = vector4(0.0f, -1.0f, 0.0f, 0.0f);
    c.light_falloff[slot] = falloff_row(0.0f, r * k, 0.0f, 0.0f);
    return ++c.local_light_count >= 4;
  }
};

void add_local_lights(local_light_pass& pass, const environment_state& e, nglLightContext* list, uint32_t caller_flag,
                      bool mesh_flag) {
  object_lighting& c = pass.c;
  if (c.local_light_count >= 4) return;
  // The environment keeps four ready-made lists: bit 0 is the caller's flag and bit 1 the mesh
  // flag, so both together pick list 3. Their lights are not filtered by flags again here.
  const uint32_t which = (caller_flag != 0 ? 1u : 0u) + (mesh_flag ? 2u : 0u);
  const light_render_record* const* own = e.local_lights[which];
  for (uint32_t i = 0; own != nullptr && i < e.local_counts[which]; ++i)
    if (own[i] != nullptr && pass.evaluated(*own[i])) return;
  if (list == nullptr) return;
  const nglLightRecord* head = ngl_light_list_end(list);
  // The walk ends at the list's end record, which is not a light, or at a null link.
  for (const nglLightRecord* node = list->lights; node != nullptr && node != head; node = node->next) {
    if (node->light_data == nullptr) continue;
    if (node->light_kind == scene_light_evaluated) {
      // For this node type the data pointer leads to a light_render_record, not to nglLightData,
      // so the type must be tested before the cast.
      const auto& light = *reinterpret_cast<const light_render_record*>(node->light_data);
      if (caller_flag != 0 && (light.flags & light_marked) == 0) continue;
      if (!mesh_flag && (light.flags & light_flagged_only) != 0) continue;
      if (pass.evaluated(light)) return;
    } else if (node->light_kind == scene_light_point) {
      if (pass.point(*node->light_data)) return;
    }
  }
}

// Puts the gobo light in slot 1 and the primary light in slot 0. The gobo moves first, and a
// primary light it displaces from slot 1 is followed to its new place: gobo in 0 and primary in 1
// simply change over.
void place_gobo_and_primary(object_lighting& c) {
  if (c.gobo_texture != nullptr && c.gobo_light != 1) {
    const int old = c.gobo_light;
    if (old >= 0 && old < 4) swap_light(c, old, 1);
    // A gobo light that was alone in slot 0 now sits in slot 1, so the count must reach 2 to
    // include it.
    c.local_light_count = std::max(c.local_light_count, 2u);
    if (c.primary_light == 1) c.primary_light = old;
    c.gobo_light = 1;
  }
  if (c.primary_light != -1 && c.primary_light >= 0 && c.primary_light < 4) {
    swap_light(c, c.primary_light, 0);
    c.primary_light = 0;
  }
}

// Dim lights leave; a brighter one later in the table takes the slot. The
// gobo and primary slots follow no light that moves: the draw keeps them as
// they were placed.
void prune_dim_lights(object_lighting& c) {
  // Compacts in place and keeps the bright lights in order: colour sums of 0, 3, 0, 2 become 3, 2,
  // 0, 0 and the count drops to 2.
  uint32_t count = c.local_light_count;
  for (uint32_t i = 0; i < count; ++i) {
    if (colour_sum(c.light_color[i]) >= dim_light_sum) continue;
    if (static_cast<int32_t>(i) == c.gobo_light) c.gobo_light = -1;
    if (i + 1 == count) {
      count = i;
      break;
    }
    uint32_t j = i + 1;
    while (j < count && colour_sum(c.light_color[j]) < dim_light_sum) ++j;
    // No bright light is left after this slot, so the table ends here.
    if (j == count) {
      count = i;
      break;
    }
    swap_light(c, static_cast<int>(i), static_cast<int>(j));
  }
  c.local_light_count = count;
}

bool report_missing_environment(const char* where) {
  // Shared by all callers, so the message appears once per run, whichever gather hits it first.
  static bool reported = false;
  if (!reported)
    debug_printf("%s: neither the instance nor the scene carries a lighting environment; the draw is unlit.\n",
                 where);
  reported = true;
  return false;
}

void gather_lights(object_lighting& c, const nglMeshInstance* instance, const nglMeshSection* section,
                   const matrix4x4& l, const matrix4x4& li, uint32_t caller_flag, const lighting_options& options,
                   bool add_lights, uint32_t prune, const char* where) {
  // The mesh's flag byte and the current light list are shared by every draw.
  assert(!jq_on_worker_thread());
  if (instance == nullptr || instance->mesh == nullptr || section == nullptr) {
    debug_printf("%s: a draw without an instance, mesh or section gathers no lighting.\n", where);
    return;
  }
  nglMesh* mesh = instance->mesh;
  const vector4 centre = point_times(vector4(section->sphere.x, section->sphere.y, section->sphere.z, 1.0f),
                                     instance->local_to_world);
  // A mesh with a skin counts as flagged: it picks the matching local light lists and admits
  // lights marked flagged_only.
  const bool mesh_flag = mesh->skin != nullptr;
  const float k = compressed_positions(instance) ? 1.0f / instance->scale : 1.0f;
  // Replaces the flags' top byte and keeps the low 24 bits. This writes to the mesh itself, which
  // other instances may share.
  mesh->flags = (mesh->flags & 0x00FFFFFFu) | ngl_mesh_instance_data_flag;

  const environment_state* e = lighting_select_environment(instance);
  nglScene* scene = nglGetCurrentScene();
  nglLightContext* list = scene != nullptr ? scene->light_context : nullptr;
  if (list != nullptr) list->second = list;
  // Recorded before the environment check, so the current list is up to date even when the draw
  // ends up unlit.
  current_light_list = list;
  if (e == nullptr) {
    report_missing_environment(where);
    return;
  }
  c.environment = e;
  collect_environment(c, *e, l, li, mesh_flag, options);
  // Without add_lights the sun and directional lights remain, in the slots they were given; no
  // placing or pruning follows.
  if (!add_lights) return;
  // Built from the instance's own matrix rather than li, because gather_world passes an identity
  // li while the box test still needs the mesh's frame.
  const matrix4x4 wi = world_to_local_axes(instance->local_to_world);
  local_light_pass pass{c, l, li, wi, centre, instance->scale * mesh->sphere.w, k, mesh->extents};
  add_local_lights(pass, *e, list, caller_flag, mesh_flag);
  place_gobo_and_primary(c);
  if (prune != 0 && c.local_light_count >= 1) prune_dim_lights(c);
}

}  // namespace

// Zeroed whole first, so a draw that gathers nothing (the depth-only scenes)
// uploads the same values every time; then the empty record's defaults.
object_lighting::object_lighting() {
  // This must come before the assignments below, or it would wipe them. The cast to void* tells
  // the compiler that overwriting a class object bytewise is intended.
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  gobo_address_u = 4;
  gobo_address_v = 4;
  // Slot 0 stands here although there is no gobo yet; place_gobo_and_primary looks at the texture
  // first, so the index has no effect until one is set.
  gobo_light = 0;
  primary_light = -1;
  horizon_sky_scale = 1.0f;
  const vector4 ones(1.0f, 1.0f, 1.0f, 1.0f);
  special_effects_matrix[0] = special_effects_matrix[2] = ones;
  gobo_matrix[0].x = gobo_matrix[1].y = gobo_matrix[2].z = gobo_matrix[3].w = 1.0f;
}

// Lets gather_environment add its direct light again. The light table and local_light_count are
// not reset, and a full gather appends after whatever count it finds.
void object_lighting::clear() {
  first_word = 0;
  direct_light_count = 0;
  environment = nullptr;
}

void object_lighting::gather(const nglMeshInstance* instance, const nglMeshSection* section,
                             const matrix4x4& object_to_world, const matrix4x4& world_to_object, uint32_t caller_flag,
                             const lighting_options& options, bool add_lights, uint32_t prune) {
  frame_trace("object_lighting::gather");
  gather_lights(*this, instance, section, object_to_world, world_to_object, caller_flag, options, add_lights, prune,
                "object_lighting::gather");
}

void object_lighting::gather_world(const nglMeshInstance* instance, const nglMeshSection* section,
                                   uint32_t caller_flag, const lighting_options& options, uint32_t add_lights) {
  frame_trace("object_lighting::gather_world");
  matrix4x4 identity;
  identity.set_identity();
  gather_lights(*this, instance, section, identity, identity, caller_flag, options, add_lights != 0, 0,
                "object_lighting::gather_world");
  // gather_lights built the falloff for radii in mesh units, but positions here are in world
  // units. With scale 2 and a radius of 4, x comes out as -1/4 and the division by 4 makes it
  // -1/16, which is right for world distances. The offsets are ratios and need no change. The null
  // test is repeated because the gather may have returned early.
  if (instance != nullptr && compressed_positions(instance)) {
    const float square = instance->scale * instance->scale;
    for (vector4& f : light_falloff) f.x /= square;
  }
}

void object_lighting::gather_environment(const nglMeshInstance* instance, const nglMeshSection*,
                                         const lighting_options& options) {
  frame_trace("object_lighting::gather_environment");
  const environment_state* e = lighting_select_environment(instance);
  if (e == nullptr) {
    report_missing_environment("object_lighting::gather_environment");
    return;
  }
  environment = e;
  put_depth_fog(*this, *e);
  // There is room for one direct light, so a second call without clear keeps the first sun.
  if (e->daylight != nullptr && direct_light_count < 1) {
    const environment_daylight& sun = *e->daylight;
    direct_lights[direct_light_count].direction = sun.act_direction;
    direct_lights[direct_light_count].colour = vector4(sun.act_colour.x, sun.act_colour.y, sun.act_colour.z, 1.0f);
    ++direct_light_count;
  }
  if (options.map != nullptr) {
    vector4 uv[2];
    horizon_map_layer(options.map, options.band, options.layer_offset, uv);
    // Stored untransformed: these map world positions, unlike the local versions a full gather
    // writes.
    horizon_map_matrix_u = uv[0];
    horizon_map_matrix_v = uv[1];
  }
}

float depth_fog_end(float start, float end) {
  if (end != start) return end;
  // Near 1000 neighbouring floats lie about 0.000061 apart, so the fixed raise would round away
  // and the step wins; near 0 the fixed raise is larger. An end below the start is returned as it
  // is.
  const float step = std::nextafter(end, INFINITY) - end;
  return end + std::max(1.52588e-05f, step);
}

// The instance's own environment wins; a missing or zero parameter falls back to the scene's. The
// parameter holds an address in 32 bits, so the environment must lie where 32 bits can reach it.
const environment_state* lighting_select_environment(const nglMeshInstance* instance) {
  uint32_t value = 0;
  if (instance != nullptr && mesh_params_registered() &&
      ngl_instance_value(instance->instance_data, mesh_param.lights, &value) && value != 0)
    return reinterpret_cast<const environment_state*>(static_cast<uintptr_t>(value));
  return scene_environment(nglGetCurrentScene());
}

// Unlike the environment, the map has no fallback to the scene: a missing or zero parameter gives
// null.
const horizon_map* lighting_instance_horizon_map(const nglMeshInstance* instance) {
  uint32_t value = 0;
  if (instance != nullptr && mesh_params_registered() &&
      ngl_instance_value(instance->instance_data, mesh_param.horizon_map, &value))
    return reinterpret_cast<const horizon_map*>(static_cast<uintptr_t>(value));
  return nullptr;
}

// Compares the sum of the two heights, so the limit is a mean height of 6: heights 5 and 8 give 5,
// while a sum of exactly 12 gives 0.
int32_t height_band_index(const vector4& a, const vector4& b) { return a.y + b.y > 12.0f ? 5 : 0; }

void horizon_map_layer(const horizon_map* map, int32_t band, uint32_t offset, vector4 out[2]) {
  // Added in 64 bits so that a signed band and an unsigned offset cannot wrap.
  const int64_t i = static_cast<int64_t>(band) + offset;
  // Band -1 means no band and needs its own test, since -1 with offset 4 would otherwise read
  // layer 3.
  if (map != nullptr && band != -1 && map->layers != nullptr && i >= 0 && i < map->layer_count) {
    // Each layer is two vectors in a row: band 5 with offset 2 is layer 7, entries 14 and 15.
    out[0] = map->layers[2 * i];
    out[1] = map->layers[2 * i + 1];
    return;
  }
  out[0] = out[1] = vector4(0.0f, 0.0f, 0.0f, 0.0f);
}

// Changes with each full gather, so the answer belongs to the latest one; the list stays owned
// elsewhere.
const void* lighting_current_light_list() { return current_light_list; }
