// Discs and tubes built from up to 63 segments, meshes handed to the
// renderer through the mesh hook, and lights added to the frame's light
// list. The dispatch tables call these with the particle's draw state filled.

#include "world/effects/particles/draw/efx_draw_shapes.h"

#include <cmath>
#include <cstring>

#include "core/math/matrix4x4.h"
#include "core/math/scalar/fast_math.h"
#include "core/math/vector4.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/ngl/meshes/ngl_lights.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "world/effects/particles/loading/efx_definition.h"
#include "world/effects/particles/draw/efx_draw.h"
#include "world/effects/particles/simulation/efx_emission.h"
#include "world/effects/particles/simulation/efx_geometry.h"
#include "world/effects/particles/simulation/efx_random_table.h"
#include "world/effects/particles/efx_state.h"

namespace {

// The index wraps at the table's size, so callers may add fixed offsets to a particle's random
// index. The same index gives the same entry again, which keeps a particle's random choices steady
// from one draw to the next.
float rnd(uint32_t index) { return efx_random_table[index % efx_random_table_size]; }

// These helpers work on x, y and z and leave w at 0. Positions are built with w 0 too, so the 1 of
// a matrix's position row has to be passed to set_row separately.
vector4 add(const vector4& a, const vector4& b) { return vector4(a.x + b.x, a.y + b.y, a.z + b.z, 0.0f); }
vector4 scale(const vector4& a, float s) { return vector4(a.x * s, a.y * s, a.z * s, 0.0f); }
vector4 cross(const vector4& a, const vector4& b) {
  return vector4(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}
vector4 row(const matrix4x4& m, int i) { return vector4(m.m[i][0], m.m[i][1], m.m[i][2], 0.0f); }
void set_row(matrix4x4& m, int i, const vector4& v, float w) {
  m.m[i][0] = v.x;
  m.m[i][1] = v.y;
  m.m[i][2] = v.z;
  m.m[i][3] = w;
}

// Leaves the colour alone; the disc code fills it for all vertices in one pass at the end.
void put(efx_vertex& v, const vector4& p, float u, float tv) {
  v.position[0] = p.x;
  v.position[1] = p.y;
  v.position[2] = p.z;
  v.u = u;
  v.v = tv;
}

// The angle about one axis: spin speed x spin time + initial angle, each a
// base and a range scaled by its random entry (r + 3.. for the speeds,
// r + 12.. for the initial angles).
float spin_angle(const float* speed, float initial, float initial_range, uint32_t r, uint32_t k, float tau) {
  // With k = 3, 4 or 5 the speed reads entry r + k and the initial angle entry r + k + 9, so the
  // two vary independently. Since tau is in milliseconds, the speeds are radians per millisecond.
  return (speed[0] + rnd(r + k) * speed[1]) * tau + (initial + rnd(r + k + 9) * initial_range);
}

// The light's on byte, switched with a dead band so a light whose alpha
// hovers about one level does not flicker.
bool light_switch(FxParticle* particle, float alpha) {
  if (particle == nullptr) return false;
  uint8_t* on = reinterpret_cast<uint8_t*>(&particle->per_type);
  // From 0.25 to 0.75 inclusive neither test fires and the byte keeps its last value. An alpha of
  // 0.5 is therefore lit on the way down from 0.8 and dark on the way up from 0.
  if (alpha < 0.25f) *on = 0;
  if (alpha > 0.75f) *on = 1;
  return *on != 0;
}

struct colour_channels {
  float r, g, b, a;
};
// Alpha sits in the top byte, then red, green and blue: 0xCC336699 gives r 0.2, g 0.4, b 0.6, a
// 0.8.
colour_channels channels(uint32_t d3d) {
  return {static_cast<float>((d3d >> 16) & 0xFF) / 255.0f, static_cast<float>((d3d >> 8) & 0xFF) / 255.0f,
          static_cast<float>(d3d & 0xFF) / 255.0f, static_cast<float>(d3d >> 24) / 255.0f};
}

bool light_culled(const FxDrawState* draw) {
  // Without a valid view there is nothing to test against, so the light counts as visible.
  if (draw->view == nullptr || draw->view->valid == 0) return false;
  const float sphere[4] = {draw->position[0], draw->position[1], draw->position[2], draw->visual.width};
  return efx_view_sphere_culled(*draw->view, 6, sphere, false);
}

}  // namespace

uint32_t efx_disc_segment_count(uint8_t disc_segments) {
  // 33 gives 2079 >> 6 = 32 and 64 gives 63. The clamps matter at the ends: 0 and 1 would give no
  // segment, and 255 would give 251.
  uint32_t n = (static_cast<uint32_t>(disc_segments) * 63u) >> 6;
  if (n < 1) n = 1;
  if (n > 63) n = 63;
  return n;
}

void efx_draw_disc_geometry(FxDrawState* draw, const vector4* axes, bool is_disc) {
  const FxElement& element = *draw->element;
  const uint32_t n = efx_disc_segment_count(element.disc_segments);
  // Each of the n + 1 pairs holds an inner and an outer vertex, and each segment is two triangles.
  // At 63 segments that makes 128 vertices and 378 indices.
  const uint32_t vertex_room = 2 * n + 2, index_room = 6 * n;
  efx_vertex* vertices = nullptr;
  uint16_t* indices = nullptr;
  uint16_t first_vertex = 0, first_index = 0;
  if (!efx_alloc_geometry(vertex_room, &vertices, &first_vertex, index_room, &indices, &first_index)) return;
  efx_visual_colour(&draw->cursor, draw->life, &draw->visual);
  if ((draw->visual.colour >> 24) == 0) {
    // The room was taken before the colour was known, so a fully transparent shape has to hand all
    // of it back before leaving.
    efx_free_geometry(vertex_room, index_room);
    return;
  }
  const uint32_t r = draw->random_index;
  draw->visual.depth = efx_sample_depth(draw->cursor.sample, r, draw->cursor.fraction, draw->cursor.one_minus_fraction);

  float arc = two_pi, fraction = 1.0f;
  bool partial = false;
  if (element.flags & fx_element_flags::partial_disc) {
    arc = element.disc_arc + rnd(r + 35) * element.disc_arc_range;
    fraction = arc / two_pi;
    partial = fraction != 1.0f;
  }
  // An arc beyond a full turn (or below none) in the data is held to the
  // room taken, so a bad arc never writes past it.
  float used = std::ceil(static_cast<float>(n) * fraction);
  // Written as a negated comparison so that a NaN also ends as 0. Rounding up keeps a shorter last
  // segment: 8 segments at 0.3 of a turn give 2.4, so 3 are used.
  if (!(used >= 0.0f)) used = 0.0f;
  if (used > static_cast<float>(n)) used = static_cast<float>(n);
  const uint32_t m = static_cast<uint32_t>(used);

  for (uint32_t i = 0; i < m; ++i) {
    // Indices count from the start of the shared vertex buffer, hence first_vertex. Neighbouring
    // segments share a pair: segment 0 uses vertices 0 to 3, segment 1 uses 2 to 5.
    const uint32_t v = first_vertex + 2 * i;
    uint16_t* out = indices + 6 * i;
    out[0] = static_cast<uint16_t>(v);
    out[1] = static_cast<uint16_t>(v + 1);
    out[2] = static_cast<uint16_t>(v + 2);
    out[3] = static_cast<uint16_t>(v + 1);
    out[4] = static_cast<uint16_t>(v + 2);
    out[5] = static_cast<uint16_t>(v + 3);
  }
  FxDrawBatch* batch = &draw->state->draw_batch;
  // Comes before the vertex loop, which grows the bounds of this same batch with every point it
  // places.
  efx_batch_add(batch, draw->state, efx_element_material(draw->element, r), indices, first_index, 6 * m);

  vector4 a = axes[0], b = axes[1], normal = axes[2];
  // A spinning shape drops the axes its caller passed, camera or frame, and takes the turned ones;
  // the orientation's position row is not used here.
  if (element.flags & fx_element_flags::spinning) {
    matrix4x4 orientation;
    efx_mesh_orientation(draw, orientation);
    a = row(orientation, 0);
    b = row(orientation, 1);
    normal = row(orientation, 2);
  }
  const vector4 length = scale(normal, draw->visual.depth);

  float ou, ov, du[2], dv[2];
  efx_texture_coords(draw, &ou, du, &ov, dv);
  const vector4 position(draw->position[0], draw->position[1], draw->position[2], 0.0f);
  vector4 centre = position;
  // Moves the near ring back by half the depth, so a depth of 2 runs from -1 to 1 along the
  // normal. Only the tube branch reads centre; a disc's hub stays at the position.
  if (element.flags & fx_element_flags::centred_tube) centre = add(position, scale(length, -0.5f));

  // An open arc needs an end pair of its own, while a full turn gets its last pair by copying the
  // first one below.
  const uint32_t pairs = partial ? m + 1 : m;
  const float step = two_pi / static_cast<float>(n);
  float angle = 0.0f;
  for (uint32_t k = 0; k < pairs; ++k) {
    // The rotation turns the shape but is left out of the texture coordinates, so the texture
    // turns with it.
    const float phi = draw->visual.rotation + angle;
    const float s = std::sin(phi), c = std::cos(phi);
    vector4 inner, outer;
    if (is_disc) {
      inner = position;
      outer = add(position, add(scale(a, draw->visual.width * s), scale(b, draw->visual.height * c)));
    } else {
      const vector4 radial = add(scale(a, s), scale(b, c));
      inner = add(centre, scale(radial, draw->visual.width));
      outer = add(add(centre, length), scale(radial, draw->visual.height));
    }
    const float tu = ou + du[0] * angle / two_pi, tv = ov + du[1] * angle / two_pi;
    put(vertices[2 * k], inner, tu, tv);
    put(vertices[2 * k + 1], outer, tu + dv[0], tv + dv[1]);
    efx_batch_grow_point(batch, &inner.x);
    efx_batch_grow_point(batch, &outer.x);
    angle += step;
    // Holds the last pair at the arc's end. For 8 segments at 0.3 of a turn the pairs lie at 0,
    // 0.125, 0.25 and 0.3.
    if (angle > arc) angle = arc;
  }
  if (!partial) {
    // The closing pair lies on the first one, with the texture of a full turn.
    const float tu = ou + du[0] * angle / two_pi, tv = ov + du[1] * angle / two_pi;
    // Copied, not computed, because the sine of a rounded full turn is not exactly that of the
    // start and would leave a hairline gap.
    vertices[2 * m] = vertices[0];
    vertices[2 * m + 1] = vertices[1];
    vertices[2 * m].u = tu;
    vertices[2 * m].v = tv;
    vertices[2 * m + 1].u = tu + dv[0];
    vertices[2 * m + 1].v = tv + dv[1];
  }
  // Covers the whole room, including vertices a partial arc is about to return, so it must run
  // before the room is freed.
  for (uint32_t k = 0; k < vertex_room; ++k) vertices[k].colour = draw->visual.colour;
  // A partial arc keeps only the room it used.
  efx_free_vertices(vertex_room - (2 * m + 2));
  efx_free_indices(index_room - 6 * m);
}

void efx_draw_disc(FxDrawState* draw) {
  // Reads the camera without a null test, so draw->view must be set for discs; their plane is the
  // camera's x and y rows.
  const matrix4x4& camera = draw->view->camera;
  const vector4 axes[3] = {row(camera, 0), row(camera, 1), row(camera, 2)};
  efx_draw_disc_geometry(draw, axes, true);
}

void efx_draw_disc_culled(FxDrawState* draw) {
  if (efx_particle_culled(draw)) return;
  efx_draw_disc(draw);
}

void efx_draw_tube(FxDrawState* draw) {
  const vector4 axes[3] = {row(draw->frame, 0), row(draw->frame, 1), row(draw->frame, 2)};
  efx_draw_disc_geometry(draw, axes, false);
}

void efx_draw_tube_culled(FxDrawState* draw) {
  if (efx_particle_culled(draw)) return;
  efx_draw_tube(draw);
}

float efx_spin_time(float age, float life, uint8_t rest_byte) {
  // The byte is a fraction of the life: 128 of 1000 ms is about 502 ms. At 0xFF the rest falls at
  // the end of life, so the spin never slows within it.
  const float rest = static_cast<float>(rest_byte) * life / 255.0f;
  const float e = age - rest;
  if (e <= 0.0f) return age;
  // The spin slows evenly and stops 300 ms after the particle came to rest.
  return e < 300.0f ? age - e * e / 600.0f : rest + 150.0f;
}

void efx_euler_rotation(float x, float y, float z, const vector4* frame_axes, vector4* out) {
  vector4 rx[3], ry[3], rz[3];
  rotation_about_axis(rx, vector4(1.0f, 0.0f, 0.0f, 0.0f), x);
  rotation_about_axis(ry, vector4(0.0f, 1.0f, 0.0f, 0.0f), y);
  rotation_about_axis(rz, vector4(0.0f, 0.0f, 1.0f, 0.0f), z);
  // Row vectors: a local vector turns about z, then x, then y, and is then
  // placed by the frame: rows = Rz × Rx × Ry × F.
  auto times = [](const vector4* lhs, const vector4* rhs, vector4* result) {
    // The product is built in a temporary because the calls below pass m as both input and result.
    vector4 t[3];
    for (int i = 0; i < 3; ++i)
      t[i] = add(add(scale(rhs[0], lhs[i].x), scale(rhs[1], lhs[i].y)), scale(rhs[2], lhs[i].z));
    for (int i = 0; i < 3; ++i) result[i] = t[i];
  };
  vector4 m[3];
  times(rz, rx, m);
  times(m, ry, m);
  times(m, frame_axes, out);
}

void efx_mesh_orientation(const FxDrawState* draw, matrix4x4& out) {
  const FxElement& e = *draw->element;
  const uint32_t r = draw->random_index;
  // Without a particle the spin runs as if it never came to rest.
  const uint8_t rest_byte = draw->particle != nullptr ? draw->particle->rest_age : 0xFF;
  const float tau = efx_spin_time(draw->age, draw->life, rest_byte);
  // The initial angles share their words with the sprites' facing and pivot.
  const float ax = spin_angle(&e.spin[0], e.facing_x, e.pivot_x, r, 3, tau);
  const float ay = spin_angle(&e.spin[2], e.facing_y, e.pivot_y, r, 4, tau);
  const float az = spin_angle(&e.spin[4], e.facing_z, e.angle_z_range, r, 5, tau);
  const vector4 frame_axes[3] = {row(draw->frame, 0), row(draw->frame, 1), row(draw->frame, 2)};
  vector4 axes[3];
  efx_euler_rotation(ax, ay, az, frame_axes, axes);
  for (int i = 0; i < 3; ++i) set_row(out, i, axes[i], 0.0f);
  set_row(out, 3, vector4(draw->position[0], draw->position[1], draw->position[2], 0.0f), 1.0f);
}

void efx_draw_mesh(FxDrawState* draw) {
  const uint32_t r = draw->random_index;
  draw->visual.depth = efx_sample_depth(draw->cursor.sample, r, draw->cursor.fraction, draw->cursor.one_minus_fraction);
  // A mesh with no depth is dropped before any room is taken from the frame's arena.
  if (draw->visual.depth == 0.0f) return;
  matrix4x4 orientation;
  efx_mesh_orientation(draw, orientation);
  const FxReference* visual = efx_element_visual(*draw->element, r);
  efx_visual_colour(&draw->cursor, draw->life, &draw->visual);
  if (draw->element->flags & fx_element_flags::mesh_faces_camera) {
    // Turn about the mesh's own y axis until its z faces the camera.
    const vector4 y = row(orientation, 1);
    // The y row is kept, so the mesh can only swing about it. x is built from y and the direction
    // to the camera, then z from x and y, which leaves the three perpendicular.
    const vector4 f = scale(row(draw->view->camera, 2), -1.0f);
    const vector4 x = vector4_normalize3(cross(y, f));
    const vector4 z = vector4_normalize3(cross(x, y));
    set_row(orientation, 0, x, 0.0f);
    set_row(orientation, 2, z, 0.0f);
  }
  if (visual == nullptr || visual->pointer == nullptr) return;
  mesh_instance_params* set = frame_ptr_list_alloc();
  if (set == nullptr) return;
  const colour_channels c = channels(draw->visual.colour);
  float* tint = frame_float4_alloc(c.r, c.g, c.b, c.a);
  if (tint == nullptr) return;
  mesh_params_set_ptr(set, mesh_param.tint, tint);
  mesh_instance_record params{};
  params.flags = ngl_instance_scaled;
  // Width and height are doubled but depth is not: width 1.5, height 0.25 and depth 4 give a scale
  // of 3, 0.5, 4.
  params.scale[0] = 2.0f * draw->visual.width;
  params.scale[1] = 2.0f * draw->visual.height;
  params.scale[2] = draw->visual.depth;
  params.scale[3] = 0.0f;
  // params is a local, so a hook that wants it after the call must copy it.
  efx_get_mesh_hook()(static_cast<nglMesh*>(visual->pointer), orientation, &params, instance_holder(set), 0);
}

void efx_draw_point_light(FxDrawState* draw) {
  efx_visual_colour(&draw->cursor, draw->life, &draw->visual);
  const colour_channels c = channels(draw->visual.colour);
  // Alpha only works the switch; it does not dim the light, whose brightness comes from the colour
  // channels.
  if (!light_switch(draw->particle, c.a)) return;
  nglAddPointLight(ngl_light_link_to_context, vector3d(draw->position[0], draw->position[1], draw->position[2]), 0,
                   draw->visual.width, vector3d(5.0f * c.r, 5.0f * c.g, 5.0f * c.b));
}

void efx_draw_point_light_culled(FxDrawState* draw) {
  // Returning here skips the switch as well, so a light out of view keeps its on byte as it was.
  if (light_culled(draw)) return;
  efx_draw_point_light(draw);
}

void efx_draw_directional_light(FxDrawState* draw) {
  efx_visual_colour(&draw->cursor, draw->life, &draw->visual);
  const colour_channels c = channels(draw->visual.colour);
  if (!light_switch(draw->particle, c.a)) return;
  vector4 direction = row(draw->frame, 2);
  if (draw->element->flags & fx_element_flags::facing_turn) {
    // Faces along the element's facing, as the oriented sprite does: the
    // facing expressed in the frame.
    const FxElement& e = *draw->element;
    // Normalised so that only the facing's direction counts: (0, 3, 0) gives the frame's own y
    // axis.
    const vector4 n = vector4_normalize3(vector4(e.facing_x, e.facing_y, e.facing_z, 0.0f));
    direction = add(add(scale(row(draw->frame, 0), n.x), scale(row(draw->frame, 1), n.y)), scale(row(draw->frame, 2), n.z));
  }
  nglAddDirectionalLight(ngl_light_link_to_context, direction, vector3d(c.r, c.g, c.b));
}

void efx_draw_directional_light_culled(FxDrawState* draw) {
  if (light_culled(draw)) return;
  efx_draw_directional_light(draw);
}
