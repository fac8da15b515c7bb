/*
 * Computes on the CPU what the decal, skinned decal and retrofit shader programs answer, each as a
 * vertex function whose interpolants feed a pixel function. The two decal vertex functions differ
 * only in how they reach a local position and frame; a shared helper fills in the rest from a
 * table of row numbers. The decal pixel function mixes a base and a decal layer into one surface,
 * then lights it, with its registers and sampler stages worked out from the variant bits. The
 * retrofit pair has fixed registers and takes its highlight from the horizon terms instead of
 * point lights. Spare w components carry gobo, horizon and ambience values between the stages, so
 * both sides must agree on them.
 */
#include "render/shaders/programs/decal_shading.h"

#include <cmath>

#include "render/shaders/programs/shading_terms.h"

namespace {

using namespace shading_vectors;
using namespace shading_terms;

vector4 four(f3 v, float w) { return {v.x, v.y, v.z, w}; }
vector4 lerp4(const vector4& a, const vector4& b, float t) {
  return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z), a.w + t * (b.w - a.w)};
}
float lerp1(float a, float b, float t) { return a + t * (b - a); }
vector4 finite4(f3 c, float a) { return {finite(c.x), finite(c.y), finite(c.z), finite(a)}; }

// The decal pixel programs' registers, by variant: the environment rows
// push the named block down by three, the horizon rows the effect inputs by
// nine.
struct decal_layout {
  bool environment, horizon, gobo;
  int base() const { return environment ? 40 : 37; }
  // The effect block starts ten registers past base(), after the nine horizon rows when there are
  // any: c47 with no variant bits, c59 with environment and horizon both on.
  int effects() const { return base() + 10 + (horizon ? 9 : 0); }
  // Sampler stages: the cube, the gobo, then the four layer maps.
  int gobo_stage() const { return environment ? 4 : 3; }
  // Stages 0-2 are the horizon and the two shadow maps, so the layer maps start at 3 and move up
  // one for each of the cube and the gobo: with both they take stages 5-8.
  int first_map() const { return 3 + (environment ? 1 : 0) + (gobo ? 1 : 0); }
};
// Bit 0 is the environment, bit 1 the horizon, bit 2 the gobo. A decalchar pixel has all three
// whatever its variant says.
decal_layout layout_of(const decal_program_input& p) {
  const uint32_t v = p.decalchar ? 7u : p.variant;
  return {(v & 1u) != 0, (v & 2u) != 0, (v & 4u) != 0};
}

// uv0 from the first texture rows, uv1 from the second (each: t.x row 0 +
// t.y row 1 + row 3).
vector4 layer_uvs(const float* rows, int first, const float* t0, const float* t1) {
  // The third row of each matrix is skipped because a texture coordinate has no z to multiply it.
  const vector4 a0 = row_at(rows, first), b0 = row_at(rows, first + 1), o0 = row_at(rows, first + 3);
  const vector4 a1 = row_at(rows, first + 4), b1 = row_at(rows, first + 5), o1 = row_at(rows, first + 7);
  return {t0[0] * a0.x + t0[1] * b0.x + o0.x, t0[0] * a0.y + t0[1] * b0.y + o0.y, t1[0] * a1.x + t1[1] * b1.x + o1.x,
          t1[0] * a1.y + t1[1] * b1.y + o1.y};
}

}  // namespace

namespace {

// Where a decal vertex program keeps its rows.
struct decal_vertex_rows {
  int clip, gobo, texcoords, cascades, ramps, plane, fog, horizon;
};
constexpr decal_vertex_rows decal_rows = {36, 16, 20, 28, 0, 40, 41, 46};
// The bone palette fills rows 0-191 (64 bones of three rows), so the skinned program's own rows
// begin at 192.
constexpr decal_vertex_rows decalchar_rows = {212, 208, 220, 228, 192, 236, 237, 242};

// Everything from the local position p on, alike in both programs; `clip`
// is the point the clip rows take.
decal_vertex_outputs decal_outputs(const float* rows, const decal_vertex_rows& at, const vector4& clip,
                                   const vector4& p, f3 tangent, f3 normal, const decal_vertex_inputs& in) {
  decal_vertex_outputs out{};
  out.clip = point_through(rows, at.clip, clip);
  decal_interpolants& t = out.pixel;
  t.position = p;
  t.shadow0 = point_through(rows, at.cascades, p);
  t.shadow1 = point_through(rows, at.cascades + 4, p);
  t.uv = layer_uvs(rows, at.texcoords, in.uv0, in.uv1);
  const vector4 g = point_through(rows, at.gobo, p);
  // The gobo point is split over three w components: x with the normal, y with the binormal, z
  // with the tangent. The pixel function divides x and z by y, so moving one means changing both
  // ends.
  t.tangent = four(tangent, g.z);
  t.binormal = four(unit(cross(tangent, normal)), g.y);
  t.normal = four(normal, g.x);
  ambient_and_fog(rows, at.ramps, at.plane, at.fog, p, t.low, t.high);
  t.horizon = {dot_point(p, row_at(rows, at.horizon)), dot_point(p, row_at(rows, at.horizon + 1)), 0.0f, 0.0f};
  return out;
}

}  // namespace

decal_vertex_outputs decal_shade_vertex(const float* rows, const decal_vertex_inputs& in) {
  // The row holds the centre in xyz and the scale in w. The clip rows take the raw position
  // instead, so the scale must not be applied to it first.
  const vector4 c = row_at(rows, 48);  // compressed_to_local
  const vector4 raw{in.position[0], in.position[1], in.position[2], 1.0f};
  const vector4 p{raw.x * c.w + c.x, raw.y * c.w + c.y, raw.z * c.w + c.z, 1.0f};
  decal_vertex_outputs out = decal_outputs(rows, decal_rows, raw, p, rgb(in.tangent), rgb(in.normal), in);
  // The fourth position component is an ambience byte, 255 becoming 1; the pixel function feeds it
  // to the ambience slot. It is set after decal_outputs because that call builds the whole struct.
  out.pixel.high.w = in.position[3] * (1.0f / 255.0f);
  return out;
}

// Takes the position through the rows at 216 before skinning. The blended point then serves both
// as the clip input and as the local position.
decal_vertex_outputs decalchar_shade_vertex(const float* rows, const decal_vertex_inputs& in) {
  const vector4 local = point_through(rows, 216, {in.position[0], in.position[1], in.position[2], 1.0f});
  f3 p{0, 0, 0}, normal{0, 0, 0}, tangent{0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    const int b = in.bones[i];
    // A skipped bone's weight is not shared among the others: with weights 0.5 and 0.5 and one
    // bone out of range, the position comes out at half its sum, while the normal and tangent are
    // normalised afterwards.
    if (b < 0 || b >= 64) continue;
    const vector4 r0 = row_at(rows, 3 * b), r1 = row_at(rows, 3 * b + 1), r2 = row_at(rows, 3 * b + 2);
    const float w = in.weights[i];
    p += f3{dot_point(local, r0), dot_point(local, r1), dot_point(local, r2)} * w;
    const f3 n = rgb(in.normal), t = rgb(in.tangent);
    normal += f3{dot(n, rgb(r0)), dot(n, rgb(r1)), dot(n, rgb(r2))} * w;
    tangent += f3{dot(t, rgb(r0)), dot(t, rgb(r1)), dot(t, rgb(r2))} * w;
  }
  const vector4 pp = four(p, 1.0f);
  return decal_outputs(rows, decalchar_rows, pp, pp, unit(tangent), unit(normal), in);
}

float decal_shadow(const decal_program_input& p, const decal_interpolants& in, const phat_texture_reader& textures,
                   float d) {
  const register_block r{p.registers, p.register_count};
  const vector4 distance = r.at(layout_of(p).base() + 5);
  return shadow_fades(distance, shadow_two_cascades(textures, 1, 2, in.shadow0, in.shadow1, d, distance), d);
}

vector4 decal_shade_pixel(const decal_program_input& p, const decal_interpolants& in,
                          const phat_texture_reader& textures) {
  const register_block r{p.registers, p.register_count};
  const decal_layout l = layout_of(p);
  const int b = l.base(), e = l.effects();
  const int map = l.first_map();

  // 1-2. The layers and their weights.
  const vector4 cb = textures.sample(map, in.uv.x, in.uv.y), nb = textures.sample(map + 1, in.uv.x, in.uv.y);
  const vector4 cd = textures.sample(map + 2, in.uv.z, in.uv.w), nd = textures.sample(map + 3, in.uv.z, in.uv.w);
  const vector4 alpha0 = r.at(e + 6), alpha1 = r.at(e + 7), alpha2 = r.at(e + 8);
  // Each weight is a map alpha times a scale plus an offset. The decal layer's alpha drives both
  // the colour weight dw and the normal weight nw, so colour and relief can fade at different
  // rates.
  const float dw = cd.w * alpha1.x + alpha1.y, nw = cd.w * alpha2.x + alpha2.y, a0 = cb.w * alpha0.x + alpha0.y;

  // 3. The normal, the layers' slopes mixed by the normal weight.
  const vector4 m0 = r.at(e + 4), m1 = r.at(e + 5);
  // The m rows hold scales in xy and offsets in zw: scale 2 and offset -1 turn a texel of 0.5 into
  // a slope of 0.
  const float x = lerp1(nb.w * m0.x + m0.z, nd.x * m1.x + m1.z, nw);
  const float y = lerp1(nb.y * m0.y + m0.w, nd.y * m1.y + m1.w, nw);
  // The squared slope is clamped before the subtraction, so mixed slopes longer than 1 give z = 0,
  // not the root of a negative number.
  const float z = phat_sqrt(1.0f - phat_saturate(x * x + y * y));
  const f3 n = unit(rgb(in.tangent) * x + rgb(in.binormal) * y + rgb(in.normal) * z);

  // 4-5. Albedo and the effect inputs.
  vector4 base_matrix[4], decal_matrix[4];
  r.rows_from(29, base_matrix);
  r.rows_from(33, decal_matrix);
  // Each layer is graded by its own matrix and clamped to 0..1 before the mix, so an overbright
  // layer cannot outweigh the other beyond dw.
  const f3 albedo = lerp3(saturate3(colour_through(rgb(cb), base_matrix)),
                          saturate3(colour_through(rgb(cd), decal_matrix)), dw);
  const vector4 decal_effect0 = r.at(e + 2);
  const vector4 e0 = lerp4(r.at(e), decal_effect0, dw);
  const float e1 = lerp1(r.at(e + 1).x, r.at(e + 3).x, dw);

  // 6. Material values through the phat slots.
  vector4 x4[4];
  r.rows_from(9, x4);
  const float emissive = effect_slot(x4, 1, e1);
  const float ambience = effect_slot(x4, 2, p.decalchar ? 1.0f : in.high.w);
  // The slot is in units of 64: 0.25 gives an exponent of 16.
  const float power = 64.0f * effect_slot(x4, 3, e0.z);
  const float opacity = effect_slot(x4, 4, e0.x);
  const float specularity = effect_slot(x4, 5, e0.y * lerp1(a0, decal_effect0.y, dw));
  const float reflectivity = effect_slot(x4, 6, e0.w);

  // 7-9. View, fresnel and the shadow.
  const view_terms v = view_of(rgb(r.at(b)), rgb(in.position), n, r.at(b + 2));
  const float shadow = decal_shadow(p, in, textures, v.distance);

  // 10-13. The four lights, their highlights and rim.
  const f3 gobo = l.gobo ? rgb(textures.sample(l.gobo_stage(), phat_divide(in.normal.w, in.binormal.w) + 0.5f,
                                               phat_divide(in.tangent.w, in.binormal.w) + 0.5f))
                         : f3{1, 1, 1};
  f3 diffuse{0, 0, 0}, specular{0, 0, 0}, reach{0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    const light_reach light = point_light(rgb(in.position), r.at(13 + i), r.at(17 + i), r.at(25 + i));
    float attenuation = light.attenuation;
    // Without horizon rows the shadow falls on light 0 alone, as a minimum and not a product:
    // attenuation 0.5 under shadow 0.16 gives 0.16, but 0.1 stays 0.1. With them, the shadow
    // scales the horizon highlight instead.
    if (!l.horizon && i == 0) attenuation = std::fmin(shadow, attenuation);
    f3 c = rgb(r.at(21 + i)) * attenuation;
    if (l.gobo && i == 1) c = c * gobo;
    diffuse += c * phat_saturate(dot(n, light.to_light));
    specular += c * phat_pow(phat_saturate(dot(v.reflected, light.to_light)), power);
    // Summed without the facing term, so the rim also catches lights the surface is turned away
    // from.
    reach += c;
  }
  if (l.horizon) {
    const float visible = std::fmax(0.1f, textures.sample(0, in.horizon.x, in.horizon.y).y);
    specular += horizon_terms(r, b + 10).highlight(v.reflected, visible, power) * shadow;
  }
  vector4 q[9];
  r.rows_from(0, q);
  const f3 light = diffuse + f3{emissive, emissive, emissive} +
                   ambient_between(in.low, in.high, r.at(b + 1), n) * ambience + irradiance(q, n);
  const vector4 rim = r.at(b + 4);
  // The rim grows as the surface turns edge-on: with an exponent of 3, nv = 0.5 gives 0.125 and nv
  // = 0 gives 1. The absolute value treats both faces alike.
  const f3 rim_light = reach * (phat_pow(1.0f - std::fabs(v.nv), rim.w) * ambience);

  // 14-16.
  const f3 highlight = specular * (specularity * v.fs);
  f3 colour = light * albedo + highlight + rim_light * rgb(rim);
  if (l.environment) {
    vector4 w[3];
    r.rows_from(37, w);
    colour += environment_at(textures, v.reflected, w) * (reflectivity * v.fs);
  }
  colour = depth_fog(colour, r.at(b + 6), r.at(b + 7), v.distance);
  return finite4(colour, translucent_alpha(opacity * v.fa, highlight, emissive, r.at(b + 3).x));
}

retrofit_vertex_outputs retrofit_shade_vertex(const float* rows, const retrofit_vertex_inputs& in) {
  const vector4 vt = row_at(rows, 33);
  const vector4 raw{in.position[0], in.position[1], in.position[2], 1.0f};
  const vector4 p{raw.x * vt.w + vt.x, raw.y * vt.w + vt.y, raw.z * vt.w + vt.z, 1.0f};
  retrofit_vertex_outputs out{};
  out.clip = point_through(rows, 20, raw);
  retrofit_interpolants& t = out.pixel;
  t.position = p;
  // Texture coordinates arrive in 1/1024 steps, so 512 becomes 0.5.
  t.uv = {in.uv0[0] * 0.0009765625f, in.uv0[1] * 0.0009765625f, in.uv1[0] * 0.0009765625f,
          in.uv1[1] * 0.0009765625f};
  t.colour = in.colour;
  // The w of the normal and of the tangent carry the horizon map's u and v, which the pixel
  // function samples at stage 0.
  t.normal = four(rgb(in.normal), dot_point(p, row_at(rows, 31)));
  t.tangent = four(rgb(in.tangent), dot_point(p, row_at(rows, 32)));
  t.binormal = in.binormal;
  t.shadow = point_through(rows, 16, p);
  ambient_and_fog(rows, 0, 24, 26, p, t.low, t.high);
  t.cross_fade = row_at(rows, 25).y;
  return out;
}

float retrofit_shadow(const float* registers, const retrofit_interpolants& in, const phat_texture_reader& textures,
                      float d) {
  const vector4 s = in.shadow;
  // Depth is held to 0..1 before the taps, so a point beyond the map's range is compared as if at
  // its end.
  return shadow_fades(row_at(registers, 24), shadow_nine_taps(textures, 1, s.x, s.y, phat_saturate(s.z)), d);
}

vector4 retrofit_shade_pixel(const float* registers, const retrofit_interpolants& in,
                             const phat_texture_reader& textures) {
  // The block ends at c37, the last of the nine horizon rows that start at c29.
  const register_block r{registers, 38};
  const float u = in.uv.x, v = in.uv.y;
  const vector4 nm = textures.sample(7, u, v);
  const float x = 2.0f * nm.w - 1.0f, y = 2.0f * nm.y - 1.0f;
  const f3 n = unit(rgb(in.tangent) * x + rgb(in.binormal) * y + rgb(in.normal) * phat_sqrt(1.0f - x * x - y * y));

  const vector4 sh = textures.sample(5, u, v), dm = textures.sample(4, u, v);
  vector4 x4[4];
  r.rows_from(9, x4);
  const float emissive = effect_slot(x4, 1, 0.0f);
  // The vertex colour's red is the ambience input here, where the decals use high.w.
  const float ambience = effect_slot(x4, 2, in.colour.x);
  const float power = 64.0f * effect_slot(x4, 3, sh.y);
  const float opacity = effect_slot(x4, 4, dm.w);
  const float specularity = effect_slot(x4, 5, sh.x);
  const float reflectivity = effect_slot(x4, 6, sh.w);

  const view_terms view = view_of(rgb(r.at(20)), rgb(in.position), n, r.at(22));
  const float shadow = retrofit_shadow(registers, in, textures, view.distance);
  vector4 q[9];
  r.rows_from(0, q);
  const f3 light = f3{emissive, emissive, emissive} + ambient_between(in.low, in.high, r.at(21), n) * ambience +
                   irradiance(q, n);

  const vector4 fine = textures.sample(6, 8.0f * in.uv.z, 8.0f * in.uv.w), coarse = textures.sample(6, in.uv.z, in.uv.w);
  // One map is read at two scales, the fine one repeating eight times as often, and the coarse
  // alpha sets its strength. Fine 0.5 with coarse alpha 0.25 halves the albedo; a coarse alpha of
  // 0 leaves it unchanged.
  const f3 grunge = saturate3(f3{1, 1, 1} - rgb(fine) * (4.0f * coarse.w));
  vector4 colour_matrix[4];
  r.rows_from(13, colour_matrix);
  const f3 albedo = colour_through(rgb(dm), colour_matrix) * grunge;

  const float visible = std::fmax(0.1f, textures.sample(0, in.normal.w, in.tangent.w).y);
  const f3 highlight = horizon_terms(r, 29).highlight(view.reflected, visible, power) * (shadow * specularity * view.fs);
  vector4 w[3];
  r.rows_from(17, w);
  f3 colour = light * albedo + highlight + environment_at(textures, view.reflected, w) * (reflectivity * view.fs);
  colour = depth_fog(colour, r.at(25), r.at(26), view.distance);
  const float a0 = translucent_alpha(opacity * view.fa, highlight, emissive, r.at(23).x);
  // The material alpha counts only above 200: at 200 or less the answer is the clamped cross fade
  // alone, and 200.5 would add 0.5 to it.
  return finite4(colour, phat_saturate(a0 - 200.0f) + phat_saturate(in.cross_fade));
}
