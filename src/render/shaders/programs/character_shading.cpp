/*
 * Evaluates the character shaders in plain C++, one vertex or one pixel per call, from flat arrays
 * of four-float constant rows. The vertex step skins the position and its frame and packs the
 * results into nine interpolants; the pixel step reads the same slots back, so a change to the
 * packing has to be made on both sides. For a pixel, the maps and effect slots are first reduced
 * to a character_surface, which is then lit, fogged and given its alpha. The program selects row
 * numbers and sampler stages from tables, and nothing is kept between calls.
 */
#include "render/shaders/programs/character_shading.h"

#include <cfloat>
#include <cmath>

#include "render/shaders/programs/shading_vectors.h"

namespace {

using namespace shading_vectors;

f3 lerp(f3 a, f3 b, float t) { return a + (b - a) * t; }

vector4 row_at(const float* rows, int r) { return {rows[4 * r], rows[4 * r + 1], rows[4 * r + 2], rows[4 * r + 3]}; }
float dot4(const vector4& a, const vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
// Row-vector product: the rows are weighted by x, y and z and the fourth is added whole, so the
// translation sits in row first + 3. The bone rows in character_skin are laid out the other way,
// with the translation in each row's w.
vector4 point_through(const float* rows, int first, f3 p) {
  const vector4 a = row_at(rows, first), b = row_at(rows, first + 1), c = row_at(rows, first + 2),
                d = row_at(rows, first + 3);
  return {p.x * a.x + p.y * b.x + p.z * c.x + d.x, p.x * a.y + p.y * b.y + p.z * c.y + d.y,
          p.x * a.z + p.y * b.z + p.z * c.z + d.z, p.x * a.w + p.y * b.w + p.z * c.w + d.w};
}

// A pixel register, 0 past the upload.
struct registers {
  const character_pixel_program& p;
  vector4 at(int r) const {
    // A layout's -1 also ends here, so a constant that a kind lacks reads as zeros instead of
    // memory before the array.
    if (r < 0 || r >= p.register_count) return {0, 0, 0, 0};
    return row_at(p.registers, r);
  }
};

// Rows numbered alike for all kinds, packed end to end: nine of irradiance (0-8), four of effects
// (9-12), four for each light array, four of colour matrix (29-32) and three of local-to-world
// (33-35). The numbers that differ by kind start at 36, in the layouts.
constexpr int irradiance_at = 0, effects_at = 9, light_position_at = 13, light_direction_at = 17, light_color_at = 21,
              light_falloff_at = 25, color_matrix_at = 29, local_to_world_at = 33;

constexpr character_pixel_layout layouts[] = {
    {36, 37, 38, 39, 40, 42, 43, 44, 45, 47, 48},  // the hero
    {36, 37, 38, -1, 39, 41, 42, 43, 44, 46, 47},  // qn_phatchar
    {36, 37, 38, -1, 39, 41, 42, 43, 44, 46, 47},  // qn_phatcharnormal
    {36, 37, 38, -1, 39, 41, 42, 43, 44, 46, 47},  // qn_phatpalettechar
};

// Sampler stages of each kind's material maps (-1: none).
struct map_stages {
  int normal, emissive, specular_exp, opacity, specular, reflectivity, height, micro;
};
// The first three programs index this directly and the fourth borrows entry 1. A height stage of 0
// or more selects the relief normal, which is why entry 1 can leave its normal stage at -1.
constexpr map_stages stages[] = {
    {6, -1, 7, -1, 8, 9, -1, -1},
    {-1, 6, 7, 8, 9, 10, 11, 12},
    {6, 7, 8, 9, 10, 11, -1, -1},
};

// The effect slot's (scale, offset) from special_effects_matrix: rows 1-2
// slots 0-3, rows 3-4 slots 4-7.
float effect(const registers& k, int slot, float input) {
  // Slot 6, for example, takes its scale from row 11 and its offset from row 12, both in the z
  // component (6 % 4 = 2).
  const vector4 scale = k.at(effects_at + (slot < 4 ? 0 : 2)), offset = k.at(effects_at + (slot < 4 ? 1 : 3));
  const float* s = &scale.x;
  const float* o = &offset.x;
  return phat_saturate(input * s[slot % 4] + o[slot % 4]);
}

}  // namespace

vector4 character_skin(const float* rows, const int bones[4], const float weights[4], const vector4& v, bool point) {
  // Four influences, each bone's three rows from 3b; the weights as stored.
  const vector4 q{v.x, v.y, v.z, point ? 1.0f : 0.0f};
  // The weights are not renormalised: when a bone index is outside 0-63, its share is simply
  // missing from the sum. Bone 2 starts at float 24, which is row 6.
  f3 out{0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    const int b = bones[i];
    if (b < 0 || b >= 64) continue;  // past the palette: no influence
    const float* r = rows + 12 * b;
    out += f3{r[0] * q.x + r[1] * q.y + r[2] * q.z + r[3] * q.w, r[4] * q.x + r[5] * q.y + r[6] * q.z + r[7] * q.w,
              r[8] * q.x + r[9] * q.y + r[10] * q.z + r[11] * q.w} *
           weights[i];
  }
  // The w is 0 for points too, so a caller that goes on to project the result has to supply the 1
  // itself.
  return {out.x, out.y, out.z, 0.0f};
}

float character_position_scale(character_program program) {
  // Stored positions are fixed point: 512 units make 1.0 for the hero, 1000 units for the others.
  return program == character_program::quellan ? 0.001953125f : 0.001f;
}

const character_pixel_layout& character_layout_of(character_program program) {
  // The enum's value is the index, unchecked, so the enum and the table must keep the same order.
  return layouts[static_cast<int>(program)];
}

phat_vertex_outputs character_shade_vertex(character_program program, const float* rows,
                                           const character_vertex_inputs& in) {
  const bool hero = program == character_program::quellan;
  // The hero has two extra rows for its near range (226 and 227), so its later rows sit two higher
  // than the other kinds'. Row 225 is also read differently: the eye for the hero, the texture
  // scale and offset for the rest.
  const int fog = hero ? 228 : 226, horizon = hero ? 233 : 231;
  const float s = character_position_scale(program);
  const vector4 p{in.position[0] * s, in.position[1] * s, in.position[2] * s, 1.0f};

  auto skin = [&](const vector4& v, bool point) {
    const vector4 q = character_skin(rows, in.bones, in.weights, v, point);
    return f3{q.x, q.y, q.z};
  };
  const f3 position = skin(p, true);

  vector4 normal = in.normal;
  float near = 1.0f;
  if (hero) {
    const f3 alt = unit(rgb(in.colour) * 2.0f - f3{1, 1, 1});
    // A vertex colour of exactly zero means there is no alternate normal: k is then 0, near stays
    // 0 and the stored normal is kept at every distance.
    const float k = in.colour.x + in.colour.y + in.colour.z == 0.0f ? 0.0f : 1.0f;
    const f3 eye = rgb(row_at(rows, 225));
    const f3 d = position - eye;
    const float start = row_at(rows, 226).x, end = row_at(rows, 227).x;
    // Runs from 0 at the start distance to 1 at the end. With start 2 and end 6, a vertex 4 units
    // from the eye gets 0.5 and a normal halfway to the alternate. The distance uses the skinned
    // position, while the blend is done before the normal is skinned.
    near = k * phat_saturate(phat_divide(phat_sqrt(dot(d, d)) - start, end - start));
    const f3 n = unit(rgb(in.normal) + (alt - rgb(in.normal)) * near);
    normal = {n.x, n.y, n.z, 0.0f};
  }
  const f3 n = unit(skin(normal, false)), t = unit(skin(in.tangent, false)), b = unit(skin(in.binormal, false));

  phat_vertex_outputs out{};
  vector4* o = out.pixel.texcoord;
  out.clip = point_through(rows, 208, position);
  o[0] = {position.x, position.y, position.z, 1.0f};
  o[5] = point_through(rows, 212, position);
  o[6] = point_through(rows, 216, position);
  const vector4 g = point_through(rows, 220, position);
  const vector4 p1{position.x, position.y, position.z, 1.0f};
  float u = in.uv[0] * 0.001f, v = in.uv[1] * 0.001f;
  // The hero passes its coordinates on unscaled because character_surface_of applies its scale and
  // offset per pixel. For the others, a stored 500 with scale 2 and offset 0.25 becomes 1.25 here.
  if (!hero) {
    const vector4 uvso = row_at(rows, 225);
    u = in.uv[0] * uvso.x * 0.001f + uvso.z;
    v = in.uv[1] * uvso.y * 0.001f + uvso.w;
  }
  o[1] = {u, v, dot4(p1, row_at(rows, horizon)), dot4(p1, row_at(rows, horizon + 1))};
  // The gobo projection travels in the spare w components as x, z, y over slots 2, 3 and 4. The
  // pixel step divides the first two by the one in slot 4.
  o[2] = {n.x, n.y, n.z, g.x};
  o[3] = {t.x, t.y, t.z, g.z};
  o[4] = {b.x, b.y, b.z, g.y};
  vector4 low, high;
  phat_ambient_ramps(rows, 192, 224, p1, &low, &high);
  // The palette kinds' switch to a flat grey ambient (their bodies upload 0).
  if (program == character_program::palettechar && row_at(rows, 233).x > 0.5f)
    low = high = {0.5f, 0.5f, 0.5f, 0.0f};
  o[7] = {low.x, low.y, low.z, phat_fog_volume(rows, fog, p1)};
  // The near factor rides in w because the hero's opacity is computed from it per pixel; for the
  // other kinds it is the constant 1.
  o[8] = {high.x, high.y, high.z, near};
  for (vector4& r : out.pixel.texcoord) r = {finite(r.x), finite(r.y), finite(r.z), finite(r.w)};
  return out;
}

float character_shadow_factor(const character_pixel_layout& layout, const character_pixel_program& program,
                              const phat_pixel_inputs& in, const phat_texture_reader& textures, float d) {
  const registers k{program};
  float lit[2];
  for (int c = 0; c < 2; ++c) {
    const vector4& s = in.texcoord[5 + c];
    const float z = phat_saturate(phat_divide(s.z, s.w));
    // A point is lit when the stored depth is at least its own. The depth was clamped to 0-1
    // first, so a point beyond the map's range compares as 1.
    lit[c] = textures.sample(1 + c, phat_divide(s.x, s.w), phat_divide(s.y, s.w)).x >= z ? 1.0f : 0.0f;
  }
  const vector4 distance = k.at(layout.shadow_distance);
  const float t = std::fmax(d - distance.x, 0.0f);
  // Changes over from the first map to the second across one unit past distance.x. The next two
  // lines keep full shadow at 0.16 and fade it out by distance.y. With distances 10 and 30 and
  // both maps dark, d = 20 gives 0.16 + 0.84 * 0.5 = 0.58.
  const float m1 = lit[0] + (lit[1] - lit[0]) * std::fmin(t, 1.0f);
  const float m2 = phat_saturate(0.84f * m1 + 0.16f);
  const float m3 = m2 + (1.0f - m2) * phat_saturate(phat_divide(t, distance.y - distance.x));
  // Shadows come in between 4 and 5 units from the eye.
  return 1.0f + (m3 - 1.0f) * phat_saturate(d - 4.0f);
}

vector4 character_light_pixel(const character_pixel_layout& layout, const character_pixel_program& program,
                              const character_surface& surface, const phat_pixel_inputs& in,
                              const phat_texture_reader& textures) {
  const registers k{program};
  const vector4* t = in.texcoord;
  const f3 p = rgb(t[0]);
  const f3 n{surface.n[0], surface.n[1], surface.n[2]};

  // View and the mirrored view.
  const f3 to_eye = rgb(k.at(layout.eye)) - p;
  const float dist = phat_sqrt(dot(to_eye, to_eye));
  const f3 view = unit(to_eye);
  const f3 r = n * (2.0f * dot(n, view)) - view;
  const float nv = dot(n, view);
  const float power = surface.specular_power;
  // A power of 0 gives 1 at every angle, even where the dot product is 0.
  auto pw = [&](float x) { return power <= 0.0f ? 1.0f : phat_pow(x, power); };

  // The four lights; light 1 through the gobo.
  f3 lights_diffuse{0, 0, 0}, lights_specular{0, 0, 0}, lights_sum{0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    const f3 d = rgb(k.at(light_position_at + i)) - p;
    const f3 l = unit(d);
    const vector4 f = k.at(light_falloff_at + i), direction = k.at(light_direction_at + i);
    const float cone = phat_saturate(dot(l, rgb(direction)) * f.z + f.w);
    // The first factor is linear in the squared distance: with f.x = -0.01 and f.y = 1, a light 5
    // units away keeps 0.75. The direction's w is a floor under the cone, so a w of 1 lets the
    // light shine equally in all directions.
    const float attenuation = phat_saturate(dot(d, d) * f.x + f.y) * std::fmax(cone, direction.w);
    f3 c = rgb(k.at(light_color_at + i)) * attenuation;
    // The pattern is multiplied in before the three sums, so it shapes diffuse, specular and rim
    // alike.
    if (i == 1)
      c = c * rgb(textures.sample(4, phat_divide(t[2].w, t[4].w) + 0.5f, phat_divide(t[3].w, t[4].w) + 0.5f));
    lights_diffuse += c * phat_saturate(dot(n, l));
    lights_specular += c * pw(phat_saturate(dot(r, l)));
    lights_sum += c;
  }

  // The sun and its bounce, the only shadowed terms; the horizon map's
  // green (at least 0.1) is the sun's visibility.
  const float shadow = character_shadow_factor(layout, program, in, textures, dist);
  const float visibility = std::fmax(0.1f, textures.sample(0, t[1].z, t[1].w).y);
  const int h = layout.horizon;
  const f3 sun = rgb(k.at(h + 2));
  const f3 specular =
      lights_specular + (sun * (visibility * phat_pow(phat_saturate(dot(r, rgb(k.at(h + 3)))), power)) +
                         sun * (k.at(h + 7).x * phat_saturate(dot(r, rgb(k.at(h + 5)))))) *
                            shadow;

  const vector4 fresnel = k.at(layout.fresnel);
  // fa scales only the opacity, fs the specular and environment terms. With z = 1 and x = -0.8, fs
  // is 0.2 seen head-on and 1 at the silhouette.
  const float fa = phat_saturate(fresnel.w + fresnel.y * nv), fs = phat_saturate(fresnel.z + fresnel.x * nv);

  auto c = [&](int i) { return rgb(k.at(irradiance_at + i)); };
  // A quadratic in the normal with one coefficient row per term. For n = (0, 0, 1) only c(2) +
  // c(8) remain.
  const f3 irradiance = c(0) * (n.x * n.x) + c(1) * (n.y * n.y) + c(2) * (n.z * n.z) + c(3) * (n.x * n.y) +
                        c(4) * (n.y * n.z) + c(5) * (n.z * n.x) + c(6) * n.x + c(7) * n.y + c(8) * n.z;
  // Maps the dot product from -1..1 to 0..1: a normal against the ambient direction takes the low
  // ramp, one along it the high ramp.
  const float along = 0.5f + 0.5f * dot(rgb(k.at(layout.ambient_direction)), n);
  const f3 ambient = lerp(rgb(t[7]), rgb(t[8]), along);
  const f3 diffuse_light = lights_diffuse + f3{surface.emissive, surface.emissive, surface.emissive} +
                           ambient * surface.ambience + irradiance;

  const f3 d{surface.diffuse[0], surface.diffuse[1], surface.diffuse[2]};
  f3 colour_d = rgb(k.at(color_matrix_at)) * d.x + rgb(k.at(color_matrix_at + 1)) * d.y +
                rgb(k.at(color_matrix_at + 2)) * d.z + rgb(k.at(color_matrix_at + 3));
  // Only the surface colour is clamped; the lit sum further down may go above 1.
  colour_d = {phat_saturate(colour_d.x), phat_saturate(colour_d.y), phat_saturate(colour_d.z)};

  const vector4 rim_row = k.at(layout.rim_lighting);
  // Uses the light sum without the facing term, so lights behind the surface add to the rim as
  // well.
  const f3 rim = lights_sum * (phat_pow(1.0f - std::fabs(nv), rim_row.w) * surface.ambience);

  const f3 w = rgb(k.at(local_to_world_at)) * r.x + rgb(k.at(local_to_world_at + 1)) * r.y +
               rgb(k.at(local_to_world_at + 2)) * r.z;
  const f3 environment = rgb(textures.sample_cube(w.x, w.y, w.z));

  f3 colour = diffuse_light * colour_d + specular * (surface.specularity * fs) + rim * rgb(rim_row) +
              environment * (surface.reflectivity * fs);
  const vector4 control = k.at(layout.depthfog_control);
  // With control (0.02, -0.2, 2), a distance of 35 gives 0.5 squared, so a quarter of the fog
  // colour. forcecolor is added after the blend and is therefore not fogged.
  const float fog = phat_pow(phat_saturate(dist * control.x + control.y), control.z);
  colour = lerp(colour, rgb(k.at(layout.depthfog_color)), fog);
  colour += rgb(k.at(layout.forcecolor));
  return {finite(colour.x), finite(colour.y), finite(colour.z), finite(surface.opacity * fa)};
}

vector4 character_relief_normal(const character_pixel_program& program, int relief, int height_stage, int micro_stage,
                                const phat_pixel_inputs& in, const phat_texture_reader& textures,
                                bool binormal_from_frame) {
  const registers k{program};
  const vector4* t = in.texcoord;
  const float u = t[1].x, v = t[1].y;
  const f3 big_n = unit(rgb(t[2])), big_t = unit(rgb(t[3]));
  f3 big_b = unit(rgb(t[4]));
  if (binormal_from_frame) {
    // This is tangent cross normal, in that order: tangent +x and normal +z give -y. Swapping the
    // operands would flip the relief along v.
    const f3 c{big_t.y * big_n.z - big_t.z * big_n.y, big_t.z * big_n.x - big_t.x * big_n.z,
               big_t.x * big_n.y - big_t.y * big_n.x};
    big_b = unit(c);
  }
  // The height map and the tiled micro map, differenced a texel apart.
  const float tiling = k.at(relief).x, inv_tiling = k.at(relief + 1).x;
  const vector4 inv = k.at(relief + 2), adjust = k.at(relief + 3);
  float heights[3];
  // Sample 0 is the point itself, 1 a step along u and 2 a step along v. The micro map takes the
  // same step without the tiling factor.
  const float du[3] = {0, inv.x, 0}, dv[3] = {0, 0, inv.y};
  for (int i = 0; i < 3; ++i)
    heights[i] = textures.sample(micro_stage, u * tiling + du[i], v * tiling + dv[i]).x * inv_tiling +
                 textures.sample(height_stage, u + du[i], v + dv[i]).x;
  // Current height minus the neighbour's tilts the normal away from rising ground. Heights 0.5,
  // 0.4, 0.5 with adjust (10, 10, 1) give (1, 0, 1) before normalising.
  const f3 nt = unit({(heights[0] - heights[1]) * adjust.x, (heights[0] - heights[2]) * adjust.y, adjust.z});
  const f3 n = big_t * nt.x + big_b * nt.y + big_n * nt.z;
  return {finite(n.x), finite(n.y), finite(n.z), 0.0f};
}

vector4 character_map_normal(int stage, const phat_pixel_inputs& in, const phat_texture_reader& textures) {
  const vector4* t = in.texcoord;
  const vector4 texel = textures.sample(stage, t[1].x, t[1].y);
  // The map keeps x in alpha and y in green, and z is rebuilt from unit length. A texel with 0.5
  // in both gives back the interpolated normal.
  const float x = 2.0f * texel.w - 1.0f, y = 2.0f * texel.y - 1.0f;
  const f3 n = unit(rgb(t[3]) * x + rgb(t[4]) * y + rgb(t[2]) * phat_sqrt(1.0f - x * x - y * y));
  return {n.x, n.y, n.z, 0.0f};
}

character_surface character_surface_of(character_program program, const character_pixel_program& registers_of_program,
                                       const phat_pixel_inputs& in, const phat_texture_reader& textures) {
  const registers k{registers_of_program};
  const character_pixel_layout& layout = character_layout_of(program);
  const map_stages& m = stages[static_cast<int>(program) < 3 ? static_cast<int>(program) : 1];
  const bool hero = program == character_program::quellan;
  const vector4* t = in.texcoord;
  const float u = t[1].x, v = t[1].y;
  // The hero samples its colour maps through UVScaleOffset, its normal map
  // as interpolated.
  float mu = u, mv = v;
  if (hero) {
    const vector4 s = k.at(layout.uv_scale_offset);
    mu = u * s.x + s.z, mv = v * s.y + s.w;
  }
  vector4 n;
  // The relief constants are found relative to the horizon block, at its rows 9 to 12, so moving
  // that block moves them too.
  if (m.height >= 0)
    n = character_relief_normal(registers_of_program, layout.horizon + 9, m.height, m.micro, in, textures, false);
  else
    n = character_map_normal(m.normal, in, textures);
  // A missing map reads as 0, which leaves the slot's clamped offset as the result.
  auto green = [&](int stage) { return stage < 0 ? 0.0f : textures.sample(stage, mu, mv).y; };
  character_surface s{};
  s.n[0] = n.x, s.n[1] = n.y, s.n[2] = n.z;
  const vector4 d = textures.sample(5, mu, mv);
  s.diffuse[0] = d.x, s.diffuse[1] = d.y, s.diffuse[2] = d.z;
  s.emissive = effect(k, 1, hero ? 0.0f : green(m.emissive));
  s.ambience = effect(k, 2, 1.0f);
  // The effect is clamped to 0-1, so the power stays within 0-64.
  s.specular_power = 64.0f * effect(k, 3, green(m.specular_exp));
  // The hero's opacity input is its near factor.
  s.opacity = effect(k, 4, hero ? t[8].w : green(m.opacity));
  s.specularity = effect(k, 5, green(m.specular));
  s.reflectivity = effect(k, 6, green(m.reflectivity));
  return s;
}

vector4 character_shade_pixel(character_program program, const character_pixel_program& registers,
                              const phat_pixel_inputs& in, const phat_texture_reader& textures) {
  return character_light_pixel(character_layout_of(program), registers,
                               character_surface_of(program, registers, in, textures), in, textures);
}
