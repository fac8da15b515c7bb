/*
 * Computes the phat programs' vertex and pixel results in plain C++. phat_shade_vertex turns a
 * packed vertex into clip position and interpolants, with fog amount, gobo coordinates and the
 * lighting factor tucked into spare w components. phat_shade_pixel looks up the capabilities, key
 * and register record of a group and variant, then builds albedo, normal, shadow, lights, ambient,
 * reflection and fog in that order. The small phat_ maths helpers give defined answers for NaN,
 * zero and negative input, and the later steps lean on that.
 */
#include "render/shaders/programs/phat_shading.h"

#include <cfloat>
#include <cmath>

#include "render/shaders/programs/shading_vectors.h"

namespace {

using namespace shading_vectors;


// The pair's constants, by the registers of its record.
struct constants {
  // Both members are references, so the record and the program input must outlive this object.
  const phat_variant_record& record;
  const phat_program_input& program;
  bool has(phat_constant c) const { return record.registers[c] >= 0; }
  // An undeclared constant, or one past the supplied registers, reads as zeros. `element` steps
  // through consecutive registers, as for the lights or the matrix rows.
  vector4 at(phat_constant c, int element = 0) const {
    const int r = record.registers[c] + element;
    // The base register is tested on its own because -1 plus an element of 3 would give row 2,
    // which looks valid but belongs to another constant.
    if (record.registers[c] < 0 || r >= program.register_count) return {0, 0, 0, 0};
    const float* f = program.registers + 4 * r;
    return {f[0], f[1], f[2], f[3]};
  }
};

// One tap of a shadow map: 1 when the stored depth is at least the pixel's.
float tap(const phat_texture_reader& textures, int stage, float u, float v, float z) {
  return textures.sample(stage, u, v).x >= z ? 1.0f : 0.0f;
}

struct projected {
  float u, v, z;
};
// Depth is clamped to 0..1, so a point beyond the map's far end compares as 1, and a NaN depth
// becomes 0.
projected project(const vector4& t) { return {t.x / t.w, t.y / t.w, phat_saturate(t.z / t.w)}; }

}  // namespace

// Both comparisons fail for NaN, so NaN comes out as 0. Callers use this to absorb 0/0.
float phat_saturate(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }

// Negative and NaN input give 0, which lets callers pass 1 - x² - y² without checking it.
float phat_sqrt(float x) { return x > 0.0f ? std::sqrt(x) : 0.0f; }

// A zero divisor gives the largest float, signed by both operands: 1 / -0 is -FLT_MAX. 0 / 0 is 0.
// phat_fog_volume needs these signs for rays parallel to its planes.
float phat_divide(float a, float b) {
  if (b != 0.0f || std::isnan(b)) return finite(a / b);
  if (a == 0.0f || std::isnan(a)) return 0.0f;
  return (a > 0.0f) == !std::signbit(b) ? FLT_MAX : -FLT_MAX;
}

// The exponent is tested first, so a zero, negative or NaN exponent gives 1 even for base 0. After
// that, a base that is not positive gives 0.
float phat_pow(float base, float exponent) {
  if (!(exponent > 0.0f)) return 1.0f;
  if (!(base > 0.0f)) return 0.0f;
  return finite(std::pow(base, exponent));
}

// Zero, NaN and infinite lengths give the zero vector. This includes components near 2e19 and
// above, whose squares overflow a float. The input's w is dropped.
vector4 phat_normalise(const vector4& v) {
  const float length2 = v.x * v.x + v.y * v.y + v.z * v.z;
  if (!(length2 > 0.0f) || std::isinf(length2)) return {0, 0, 0, 0};
  const float inverse = 1.0f / std::sqrt(length2);
  return {v.x * inverse, v.y * inverse, v.z * inverse, 0.0f};
}

// Returns the share of light let through, 1 meaning no shadow; d is the distance from the eye to
// the pixel.
float phat_shadow_factor(const phat_program_input& program, const phat_pixel_inputs& in,
                         const phat_texture_reader& textures, float d) {
  const phat_variant_key& key = phat_variant_keys[program.variant];
  if (key.shadow_maps == 0) return 1.0f;
  const constants k{phat_variant_records[phat_pair_index(program.group, program.variant)], program};
  const vector4 distance = k.at(phat_shadow_distance);
  float s0;
  const projected p0 = project(in.texcoord[5]);
  if (key.shadow_maps == 1) {
    float lit = 0.0f;
    // Nine taps in a 3 x 3 grid, spaced 1/1024 of the map apart, soften the edge.
    for (int i = -1; i <= 1; ++i)
      for (int j = -1; j <= 1; ++j) lit += tap(textures, 1, p0.u + i / 1024.0f, p0.v + j / 1024.0f, p0.z);
    // No tap lit gives 1/36, and all nine give 9/12 + 1/36 = 28/36.
    s0 = lit / 12.0f + 1.0f / 36.0f;
  } else {
    const projected p1 = project(in.texcoord[6]);
    const float c0 = tap(textures, 1, p0.u, p0.v, p0.z), c1 = tap(textures, 2, p1.u, p1.v, p1.z);
    // The second map takes over across one unit past distance.x. The result runs from 0.16 with
    // neither map lit to 1 with both.
    s0 = phat_saturate(0.84f * (c0 + (c1 - c0) * phat_saturate(d - distance.x)) + 0.16f);
  }
  const float beyond = d - distance.x > 0.0f ? d - distance.x : 0.0f;
  // Fades the shadow out from distance.x to distance.y: with 15 and 114.8, a pixel at 64.9 is
  // halfway back to full light. If the two are equal, the division gives infinity or NaN, which
  // the clamp turns into 1 or 0.
  const float s1 = s0 + (1.0f - s0) * phat_saturate(beyond / (distance.y - distance.x));
  // Nothing near the eye is shadowed: the shadow comes in between 4 and 5 units.
  return 1.0f + (s1 - 1.0f) * phat_saturate(d - 4.0f);
}

vector4 phat_shade_pixel(const phat_program_input& program, const phat_pixel_inputs& in,
                         const phat_texture_reader& textures) {
  // Groups count from 1, hence the subtraction, while variants index their table directly.
  const phat_group_caps_row& g = phat_group_caps[program.group - 1];
  const phat_variant_key& key = phat_variant_keys[program.variant];
  const phat_variant_record& record = phat_variant_records[phat_pair_index(program.group, program.variant)];
  const constants k{record, program};
  const vector4* t = in.texcoord;
  const f3 p = rgb(t[0]);
  const float u = t[1].x, v = t[1].y;

  // 1. Albedo.
  f3 albedo = rgb(k.at(phat_diffuse_matrix, 3));
  // Without a diffuse map the texel is white, so the albedo becomes the sum of all four matrix
  // rows.
  const vector4 diffuse = g.diffuse ? textures.sample(4, u, v) : vector4{1, 1, 1, 1};
  albedo += rgb(k.at(phat_diffuse_matrix, 0)) * diffuse.x + rgb(k.at(phat_diffuse_matrix, 1)) * diffuse.y +
            rgb(k.at(phat_diffuse_matrix, 2)) * diffuse.z;

  // 2. Normal.
  f3 n;
  if (g.normal) {
    const vector4 texel = textures.sample(10, u, v);
    const vector4 mad = k.at(phat_normal_mad);
    // The normal's x comes from the texel's alpha and its y from green. With scale 2 and offset
    // -1, alpha 0.75 and green 0.5 give x = 0.5, y = 0 and a rebuilt z of 0.866.
    const float x = texel.w * mad.x + mad.z, y = texel.y * mad.y + mad.w;
    const float z = phat_sqrt(1.0f - x * x - y * y);
    n = unit(rgb(t[3]) * x + rgb(t[4]) * y + rgb(t[2]) * z);
  } else {
    n = unit(rgb(t[2]));
  }

  // 3. Material channels.
  auto red = [&](bool has, int stage) { return has ? textures.sample(stage, u, v).x : 1.0f; };
  // A channel without its map reads 1, so its value is the clamped sum of mul and add.
  const vector4 mul = k.at(phat_effects_mul), add = k.at(phat_effects_add);
  float s = phat_saturate(red(g.specularity, 6) * mul.x + add.x);
  const float e = phat_saturate(red(g.specular_exponent, 7) * mul.y + add.y);
  float r = phat_saturate(red(g.environment == 2, 8) * mul.z + add.z);
  const float m = phat_saturate(red(g.emissiveness, 9) * mul.w + add.w);
  const float o = red(g.opacity, 5);

  // 4. View, fresnel, reflection.
  const f3 to_eye = rgb(k.at(phat_eye)) - p;
  const float d = phat_sqrt(dot(to_eye, to_eye));
  const f3 view = unit(to_eye);
  const float nv = dot(n, view);
  const vector4 fresnel = k.at(phat_fresnel);
  // The fresnel factor scales both the specular strength and the reflectivity, so it has to be
  // applied before either is used below.
  const float f = phat_saturate(nv * fresnel.x + fresnel.z);
  s *= f;
  r *= f;
  const f3 reflection = n * (2.0f * nv) - view;
  // With e at 0 the exponent is 0 and phat_pow returns 1, so the highlight no longer depends on
  // the angle.
  const float exponent = 64.0f * e;

  // 5. Shadow.
  const float shadow = phat_shadow_factor(program, in, textures, d);

  // 6. Gobo.
  f3 gobo{1, 1, 1};
  // The divisor t[4].w holds the projected y that phat_shade_vertex stored there; adding 0.5 puts
  // the projection's axis at the texture's centre.
  if (key.gobo) gobo = rgb(textures.sample(3, t[2].w / t[4].w + 0.5f, t[3].w / t[4].w + 0.5f));

  // 8. The starts the lights add to, and the horizon's sky term.
  f3 diffuse_sum{m, m, m}, specular_sum{0, 0, 0}, sky{0, 0, 0};
  // With a horizon, the shadow multiplies the sun's terms and the emissive start here, so the
  // light loop does not apply it again. The 1e-9 factor leaves the diffuse sun and sky terms tiny;
  // the specular sum carries the sun at normal strength.
  if (key.horizon) {
    const vector4 h = textures.sample(0, t[1].z, t[1].w);
    const f3 sun = rgb(k.at(phat_horizon_sun_color));
    const f3 sun_direction = rgb(k.at(phat_horizon_sun_direction));
    const f3 bounce_direction = rgb(k.at(phat_horizon_bounce_direction));
    const float ratio = k.at(phat_horizon_bounce_ratio).x;
    // Sun visibility never drops below 0.1, so a fully occluded pixel keeps a tenth of the direct
    // highlight.
    const f3 hs = sun * (h.y > 0.1f ? h.y : 0.1f);
    diffuse_sum = (hs * (phat_saturate(dot(n, sun_direction)) * h.z * 1e-9f) + f3{m, m, m}) * shadow;
    specular_sum = (hs * phat_pow(phat_saturate(dot(reflection, sun_direction)), exponent) +
                    sun * (ratio * phat_saturate(dot(reflection, bounce_direction)))) *
                   shadow;
    sky = (sun * (ratio * phat_saturate(dot(n, bounce_direction))) + rgb(k.at(phat_horizon_sky_color))) *
          (h.z * 1e-9f);
    sky.z += k.at(phat_horizon_sun_angles).x * k.at(phat_horizon_bounce_angles).x *
             k.at(phat_horizon_sky_direction).x * k.at(phat_horizon_night_color).x * 1e-13f;
  }

  // 7. Dynamic lights.
  f3 rim_sum{0, 0, 0};
  for (int i = 0; i < record.light_count; ++i) {
    f3 l = rgb(k.at(phat_light_position, i)) - p;
    // The squared distance is taken before l is normalised, since the falloff is linear in it: x =
    // -0.01 and y = 1 give 0.75 at 5 units.
    const float q = dot(l, l);
    l = unit(l);
    const vector4 falloff = k.at(phat_light_falloff, i), direction = k.at(phat_light_direction, i);
    const float cone = phat_saturate(dot(l, rgb(direction)) * falloff.z + falloff.w);
    // direction.w is the least value the cone can take, so a light with 1 there shines equally in
    // all directions.
    float a = phat_saturate(q * falloff.x + falloff.y) * (cone > direction.w ? cone : direction.w);
    // The shadow caps light 0 instead of scaling it: attenuation 0.5 under shadow 0.7 stays 0.5.
    if (!key.horizon && i == 0 && shadow < a) a = shadow;
    f3 c = rgb(k.at(phat_light_color, i)) * a;
    if (key.gobo && i == 1) c = c * gobo;
    diffuse_sum += c * phat_saturate(dot(n, l));
    specular_sum += c * phat_pow(phat_saturate(dot(reflection, l)), exponent);
    // The rim sum leaves out the facing term, so lights behind the surface count too.
    rim_sum += c;
  }

  // 9-11. Ambient, irradiance, the lit colour.
  const float along = phat_saturate(0.5f * dot(n, rgb(k.at(phat_ambient_direction))) + 0.5f);
  const f3 lo = rgb(t[7]), hi = rgb(t[8]);
  const f3 ambient = lo + (hi - lo) * along + sky;
  auto c = [&](int i) { return rgb(k.at(phat_diffuse_irradiance, i)); };
  // A quadratic in the normal: three squares, three products, then three linear terms, each with
  // its own colour in consecutive registers.
  const f3 irradiance = c(0) * (n.x * n.x) + c(1) * (n.y * n.y) + c(2) * (n.z * n.z) + c(3) * (n.x * n.y) +
                        c(4) * (n.y * n.z) + c(5) * (n.z * n.x) + c(6) * n.x + c(7) * n.y + c(8) * n.z;
  const float lighting_factor = t[8].w;
  // The lighting factor scales ambient and diffuse but not irradiance, and the specular sum
  // bypasses the albedo.
  f3 colour = (irradiance + ambient * lighting_factor + diffuse_sum * lighting_factor) * albedo + specular_sum * s;

  // 12. Environment.
  if (g.environment >= 1) {
    // The reflection is turned by the local-to-world rows before it indexes the cube map.
    const f3 w = rgb(k.at(phat_local_to_world_x)) * reflection.x + rgb(k.at(phat_local_to_world_y)) * reflection.y +
                 rgb(k.at(phat_local_to_world_z)) * reflection.z;
    colour += rgb(textures.sample_cube(w.x, w.y, w.z)) * r;
  }

  // 13. Rim.
  if (record.light_count > 0) {
    const vector4 rim = k.at(phat_rim_lighting);
    // The edge is 0 where the surface faces the eye and 1 at the silhouette; the absolute value
    // treats back faces alike.
    const float edge = 1.0f - std::fabs(nv);
    colour += rim_sum * (phat_pow(edge, rim.w) * lighting_factor) * rgb(rim);
  }

  // 14. Alpha (opacity_mad.z is declared, not read).
  const vector4 opacity_mad = k.at(phat_opacity_mad);
  const float alpha = phat_saturate(o * opacity_mad.x + opacity_mad.y);

  // 15. Depth fog.
  const vector4 control = k.at(phat_depthfog_control);
  // A zero control.z would make phat_pow return 1, which is full fog at every distance. Controls
  // of 0, 0, 1 give none.
  const float fog = phat_pow(phat_saturate(d * control.x + control.y), control.z);
  colour += (rgb(k.at(phat_depthfog_color)) - colour) * fog;

  // 16. Terms too small to show, which keep the fog and exposure declared.
  colour.x += k.at(phat_fog_color).x * t[7].w * 1e-10f;
  const float exposure = k.at(phat_exposure).x * 1e-8f;
  colour += f3{exposure, exposure, exposure};

  // 17.
  const f3 out = colour + rgb(k.at(phat_forcecolor));
  // The forced colour is added after the fog, so distance does not fade it. Each channel passes
  // through finite on its own.
  return {finite(out.x), finite(out.y), finite(out.z), finite(alpha)};
}

namespace {

// Unlike constants::at, this does no range check; the vertex side relies on the caller's rows
// being long enough.
vector4 row_at(const float* rows, int r) { return {rows[4 * r], rows[4 * r + 1], rows[4 * r + 2], rows[4 * r + 3]}; }
float dot4(const vector4& a, const vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
// (x, y, z, 1) through four rows from `first`: x row0 + y row1 + z row2 + row3.
vector4 point_through(const float* rows, int first, float x, float y, float z) {
  const vector4 a = row_at(rows, first), b = row_at(rows, first + 1), c = row_at(rows, first + 2),
                d = row_at(rows, first + 3);
  return {x * a.x + y * b.x + z * c.x + d.x, x * a.y + y * b.y + z * c.y + d.y, x * a.z + y * b.z + z * c.z + d.z,
          x * a.w + y * b.w + z * c.w + d.w};
}
vector4 lerp(const vector4& a, const vector4& b, float f) {
  return {a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.z + f * (b.z - a.z), 0.0f};
}

}  // namespace

// Rows lo to lo + 7 hold the low ramp and lo + 8 to lo + 15 the high one.
void phat_ambient_ramps(const float* rows, int lo, int plane, const vector4& p, vector4* low, vector4* high) {
  // Eight colours along the plane: the band's whole part picks the pair and
  // its fraction blends them.
  const vector4 q{p.x, p.y, p.z, 1.0f};
  // The factor stays just under 7 so that i is at most 6 and i + 1 remains inside the ramp. A
  // plane value of 0.5 gives 3.4995: pair 3 and 4, blended by 0.4995.
  const float band = phat_saturate(dot4(q, row_at(rows, plane))) * 6.999f;
  const int i = static_cast<int>(std::floor(band));
  const float f = band - static_cast<float>(i);
  *low = lerp(row_at(rows, lo + i), row_at(rows, lo + i + 1), f);
  *high = lerp(row_at(rows, lo + 8 + i), row_at(rows, lo + 9 + i), f);
}

float phat_fog_volume(const float* rows, int fog, const vector4& p) {
  // The length of the eye ray between the two fog planes, in fog units.
  const vector4 e = row_at(rows, fog), n = row_at(rows, fog + 1), f0 = row_at(rows, fog + 2),
                f1 = row_at(rows, fog + 3), per_meter = row_at(rows, fog + 4);
  const f3 en{n.x, n.y, n.z}, eye{e.x, e.y, e.z};
  const f3 d = f3{p.x, p.y, p.z} - eye;
  const float a = dot(en, f3{f0.x, f0.y, f0.z} - eye), b = dot(en, f3{f1.x, f1.y, f1.z} - eye), s = dot(en, d);
  // Each quotient is where the ray meets a plane, with 0 at the eye and 1 at the point. Crossings
  // at 0.25 and 1.5 leave 0.75 of the ray in fog. For a parallel ray, phat_divide's signed limits
  // clamp to 1 and 0 when the eye lies between the planes, and to equal values when it lies
  // outside.
  const float along = std::fabs(phat_saturate(phat_divide(a, s)) - phat_saturate(phat_divide(b, s)));
  return finite(std::fmin(phat_sqrt(dot(d, d)) * along * per_meter.x, per_meter.y));
}

phat_vertex_outputs phat_shade_vertex(phat_vertex_program program, const float* rows, const phat_vertex_inputs& in) {
  const bool rows_48 = program == phat_vertex_program::phat;
  // The phat program keeps a matrix in rows 36 to 39, which moves its later constants four rows
  // up. The others read up to row 44, the position's offset and scale.
  const int plane = rows_48 ? 40 : 36, fog = rows_48 ? 41 : 37, horizon = rows_48 ? 46 : 42;
  const float x = in.position[0], y = in.position[1], z = in.position[2];
  phat_vertex_outputs out{};
  // Clip position comes from the position as stored, not from the expanded p, so rows 32 to 35
  // must already include the expansion.
  out.clip = point_through(rows, 32, x, y, z);
  vector4 p;
  if (rows_48) {
    p = point_through(rows, 36, x, y, z);
  } else {
    const vector4 d = row_at(rows, 44);
    p = {x * d.w + d.x, y * d.w + d.y, z * d.w + d.z, 1.0f};
  }
  // The plane and horizon dot products below need w to be exactly 1, and a matrix could leave
  // something else there.
  p.w = 1.0f;
  vector4* t = out.pixel.texcoord;
  t[0] = {p.x, p.y, p.z, 0.0f};
  t[5] = point_through(rows, 20, p.x, p.y, p.z);
  t[6] = point_through(rows, 24, p.x, p.y, p.z);
  const vector4 u0 = row_at(rows, 28), v0 = row_at(rows, 29), o = row_at(rows, 31);
  t[1].x = in.uv[0] * u0.x + in.uv[1] * v0.x + o.x;
  t[1].y = in.uv[0] * u0.y + in.uv[1] * v0.y + o.y;
  t[1].z = dot4(p, row_at(rows, horizon));
  t[1].w = dot4(p, row_at(rows, horizon + 1));

  vector4 low, high;
  phat_ambient_ramps(rows, 0, plane, p, &low, &high);
  const float fog_amount = phat_fog_volume(rows, fog, p);

  // The stored byte becomes the pixel's lighting factor: 255 gives 1 and 51 gives 0.2. phatnormal
  // ignores it and uses 1.
  float weight = in.position[3] / 255.0f;
  if (program == phat_vertex_program::phatnormal) weight = 1.0f;
  if (program == phat_vertex_program::babyphat || program == phat_vertex_program::babyphatnormal)
    weight = in.position[3] * 0.00392156886f;

  // Only x, y and z of this projection are kept, in the w slots of t[2], t[4] and t[3]; the pixel
  // program divides by the y.
  const vector4 g = point_through(rows, 16, p.x, p.y, p.z);
  t[2] = {in.normal.x, in.normal.y, in.normal.z, g.x};
  t[3] = {in.tangent.x, in.tangent.y, in.tangent.z, g.z};
  t[4] = {in.binormal.x, in.binormal.y, in.binormal.z, g.y};
  t[7] = {low.x, low.y, low.z, fog_amount};
  t[8] = {high.x, high.y, high.z, weight};
  return out;
}
