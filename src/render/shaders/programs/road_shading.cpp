/*
 * Computes the road programs' vertex and pixel results from raw register rows and a texture
 * reader. road_shade_vertex unpacks a vertex and fills the texcoords that the pixel functions read
 * back, so both sides must agree on the slot layout. road_shade_pixel takes the bent normal from
 * road_surface_normal and the shadow term from road_shadow, then builds highlight, light and
 * albedo and fogs their sum. Pixel constants go through road_registers, which hides the one-row
 * shift between the unshadowed and shadowed programs. Nothing is kept between calls.
 */
#include "render/shaders/programs/road_shading.h"

#include <cmath>

#include "render/shaders/programs/shading_terms.h"

namespace {

using namespace shading_vectors;
using namespace shading_terms;

// Spreads a 0..1 sample over -1..1, so a mid-grey 0.5 adds no height.
float sgn(float x) { return 2.0f * x - 1.0f; }

// The program's registers by name; from c25 on the shadowed programs sit
// one row higher.
struct road_registers {
  const road_program_input& p;
  vector4 at(int unshadowed) const {
    // Callers name registers by the unshadowed layout: at(43) reads row 43 there and row 44 in the
    // shadowed programs, while at(24) is row 24 in both. A row past register_count reads as zeros
    // instead of running off the array.
    const int r = unshadowed >= 25 && p.program != road_pixel_program::unshadowed ? unshadowed + 1 : unshadowed;
    return r < p.register_count ? row_at(p.registers, r) : vector4(0, 0, 0, 0);
  }
  vector4 shadow_distance() const {
    // Reads row 25 directly, since at(25) would step over it to row 26.
    return p.program != road_pixel_program::unshadowed && p.register_count > 25 ? row_at(p.registers, 25)
                                                                                 : vector4(0, 0, 0, 0);
  }
  vector4 irradiance(int i) const { return at(i); }
  vector4 effects(int i) const { return at(9 + i); }
  vector4 colour_matrix(int i) const { return at(13 + i); }
  vector4 tweak_scale(int i) const { return at(17 + i); }
  vector4 tweak_bias(int i) const { return at(19 + i); }
  vector4 eye() const { return at(21); }
  vector4 ambient_direction() const { return at(22); }
  vector4 fresnel() const { return at(23); }
  vector4 depthfog_color() const { return at(25); }
  vector4 depthfog_control() const { return at(26); }
  vector4 sun_color() const { return at(31); }
  vector4 sun_direction() const { return at(32); }
  vector4 bounce_direction() const { return at(34); }
  vector4 bounce_ratio() const { return at(36); }
  vector4 micro_per_metre() const { return at(38); }
  vector4 grunge_per_metre() const { return at(39); }
  vector4 noise_per_metre() const { return at(40); }
  vector4 micro_inverse() const { return at(41); }
  vector4 grunge_inverse() const { return at(42); }
  vector4 bump() const { return at(43); }
  vector4 levels() const { return at(44); }
  vector4 grunge_low() const { return at(45); }
  vector4 height_inverse() const { return at(46); }
};

// The values are the stage numbers handed to the texture reader, so they have to match the
// programs' sampler registers.
enum stage : int { horizon = 0, shadow0 = 1, shadow1 = 2, grunge = 3, noise = 4, specular = 5, exponent = 6,
                   diffuse = 7, micro = 8, height = 9 };

}  // namespace

phat_vertex_outputs road_shade_vertex(const float* rows, const road_vertex_inputs& in) {
  const vector4 vt = row_at(rows, 40);
  // Row 40 holds the offset in xyz and one scale in w: a stored 100 with scale 0.01 and offset 10
  // becomes 11. The transforms below take this unpacked position, not the stored one.
  const vector4 p{in.position[0] * vt.w + vt.x, in.position[1] * vt.w + vt.y, in.position[2] * vt.w + vt.z, 1.0f};
  phat_vertex_outputs out{};
  out.clip = point_through(rows, 20, p);
  vector4* t = out.pixel.texcoord;
  t[0] = {p.x, p.y, p.z, 1.0f};
  t[1] = {in.uv[0] * 0.0009765625f, in.uv[1] * 0.0009765625f, dot_point(p, row_at(rows, 38)),
          dot_point(p, row_at(rows, 39))};
  // The parts of g travel in the w lanes of texcoords 2, 3 and 4 in the order x, z, y, so whoever
  // reads them needs the same order.
  const vector4 g = point_through(rows, 16, p);
  const f3 n = rgb(in.normal), tangent = rgb(in.tangent), b = unit(cross(tangent, n));
  t[2] = {n.x, n.y, n.z, g.x};
  t[3] = {tangent.x, tangent.y, tangent.z, g.z};
  t[4] = {b.x, b.y, b.z, g.y};
  t[5] = point_through(rows, 24, p);
  t[6] = point_through(rows, 28, p);
  vector4 low, high;
  phat_ambient_ramps(rows, 0, 32, p, &low, &high);
  t[7] = {low.x, low.y, low.z, phat_fog_volume(rows, 33, p)};
  t[8] = {high.x, high.y, high.z, 1.0f};
  return out;
}

vector4 road_surface_normal(const road_program_input& p, const phat_pixel_inputs& in,
                            const phat_texture_reader& textures) {
  const road_registers r{p};
  const vector4 pos = in.texcoord[0];
  const vector4 mp = r.micro_per_metre(), gp = r.grunge_per_metre(), mi = r.micro_inverse(),
                gi = r.grunge_inverse(), hi = r.height_inverse(), b = r.bump();
  // Micro and grunge are laid over the ground by local x and z, while the height map follows the
  // section's own uv.
  const float mu = pos.x * mp.x, mv = pos.z * mp.y, gu = pos.x * gp.x, gv = pos.z * gp.y;
  const float u = in.texcoord[1].x, v = in.texcoord[1].y, k = mi.x;
  // Centre, right and up: each layer one of its own texels over.
  auto h = [&](int i) {
    const float du = i == 1 ? 1.0f : 0.0f, dv = i == 2 ? 1.0f : 0.0f;
    const float m = textures.sample(micro, mu + du * mi.x, mv + dv * mi.y).x;
    const float g = textures.sample(grunge, gu + du * gi.x, gv + dv * gi.y).x;
    const float e = textures.sample(height, u + du * hi.x, v + dv * hi.y).x;
    const float value = k * (b.x * sgn(m) + b.y * sgn(g) + b.z * sgn(e));
    // fabs keeps the limits in order for a negative k, and fmax turns a NaN value into the lower
    // limit.
    return std::fmin(std::fmax(value, -std::fabs(k)), std::fabs(k));
  };
  const float hc = h(0), du = h(1) - hc, dv = h(2) - hc;
  // Cross product of the surface steps (mi.x, 0, du) and (0, mi.y, dv). The micro texel is the
  // step for the summed height, although grunge and height were sampled one of their own texels
  // away. With mi.x = mi.y = k and du = dv = 2k it is k * k * (-2, -2, 1), which normalises to
  // (-2/3, -2/3, 1/3) along T, B and N.
  const f3 t{-du * mi.y, -dv * mi.x, mi.x * mi.y};
  const f3 n = unit(rgb(in.texcoord[3]) * t.x + rgb(in.texcoord[4]) * t.y + rgb(in.texcoord[2]) * t.z);
  return {finite(n.x), finite(n.y), finite(n.z), 0.0f};
}

float road_shadow(const road_program_input& p, const phat_pixel_inputs& in, const phat_texture_reader& textures,
                  float d) {
  const road_registers r{p};
  // Answers before any map is sampled, so this program needs no shadow stages from the reader.
  if (p.program == road_pixel_program::unshadowed) return 1.0f;
  const vector4 c0 = in.texcoord[5];
  if (p.program == road_pixel_program::one_cascade) {
    return shadow_fades(r.shadow_distance(), shadow_one_cascade(textures, shadow0, c0), d);
  }
  const float s = shadow_two_cascades(textures, shadow0, shadow1, c0, in.texcoord[6], d, r.shadow_distance());
  return shadow_fades(r.shadow_distance(), s, d);
}

vector4 road_shade_pixel(const road_program_input& p, const phat_pixel_inputs& in,
                         const phat_texture_reader& textures) {
  const road_registers r{p};
  const vector4 pos = in.texcoord[0];
  const vector4 ts0 = r.tweak_scale(0), ts1 = r.tweak_scale(1), tb0 = r.tweak_bias(0), tb1 = r.tweak_bias(1);
  const vector4 x0 = r.effects(0), x1 = r.effects(1), x2 = r.effects(2), x3 = r.effects(3);
  const f3 n = rgb(road_surface_normal(p, in, textures));
  const view_terms view = view_of(rgb(r.eye()), rgb(pos), n, r.fresnel());
  const float d = view.distance, fs = view.fs, fa = view.fa;
  const f3 reflected = view.reflected;

  const vector4 mp = r.micro_per_metre(), np = r.noise_per_metre(), gp = r.grunge_per_metre();
  const vector4 micro_texel = textures.sample(micro, pos.x * mp.x, pos.z * mp.y);
  // Used twice below: its red is added to the specular mask and its colour scales the albedo.
  const f3 mt = rgb(micro_texel) * ts1.y + f3{tb1.y, tb1.y, tb1.y};

  const float u = in.texcoord[1].x, v = in.texcoord[1].y;
  const float e = (textures.sample(exponent, u, v).x * ts0.z + tb0.z) * x0.w;
  // The power stays within 0 to 64: e = 1 with x1.w = 0 gives 64 * 0.75 = 48.
  const float power = 64.0f * phat_saturate(0.75f * e + x1.w);
  const vector4 h = textures.sample(horizon, in.texcoord[1].z, in.texcoord[1].w);
  // A tenth of the sun highlight survives where the horizon map answers 0. The bounce highlight sb
  // does not use this factor.
  const float sun_visible = std::fmax(0.1f, h.y);
  const float shadow = road_shadow(p, in, textures, d);
  const f3 sun = rgb(r.sun_color());
  const f3 ss = sun * (sun_visible * phat_pow(phat_saturate(dot(reflected, rgb(r.sun_direction()))), power));
  const f3 sb = sun * (r.bounce_ratio().x * phat_saturate(dot(reflected, rgb(r.bounce_direction()))));
  const float si = (textures.sample(specular, u, v).x * ts0.y + tb0.y + mt.x) * x2.y;
  // The shadow term dims only the highlight; the light sum below carries no shadow factor.
  const f3 highlight = (sb + ss) * (shadow * fs * phat_saturate(6.0f * si + x3.y));
  const float alpha = phat_saturate(x2.x + x3.x) * fa;

  // Moves the cosine from -1..1 to 0..1, so a normal square to the ambient direction blends the
  // two ramps half and half.
  const float a = dot(rgb(r.ambient_direction()), n) * 0.5f + 0.5f;
  vector4 q[9];
  for (int i = 0; i < 9; ++i) q[i] = r.irradiance(i);
  const float emissive = phat_saturate(x1.y);
  const f3 light = lerp3(rgb(in.texcoord[7]), rgb(in.texcoord[8]), a) * phat_saturate(0.65f * x0.z + x1.z) +
                   f3{emissive, emissive, emissive} + irradiance(q, n);

  const f3 dc = rgb(textures.sample(diffuse, u, v)) * ts0.x + f3{tb0.x, tb0.x, tb0.x};
  const float g = textures.sample(grunge, pos.x * gp.x, pos.z * gp.y).x * ts0.w + tb0.w;
  // g = 1 leaves the diffuse colour alone and g = 0 replaces it with the grunge colour.
  f3 albedo = dc * g + rgb(r.grunge_low()) * (1.0f - g);
  const float nz = textures.sample(noise, pos.x * np.x, pos.z * np.y).x * ts1.x + tb1.x;
  const vector4 levels = r.levels();
  albedo = albedo * (1.0f + levels.x * (nz - 1.0f));
  albedo = albedo * (f3{1, 1, 1} + (mt - f3{1, 1, 1}) * levels.y);
  const vector4 colour_matrix[4] = {r.colour_matrix(0), r.colour_matrix(1), r.colour_matrix(2), r.colour_matrix(3)};
  // The matrix acts on the finished layers, and its result is clamped before lighting, so light
  // can still push the colour past 1.
  albedo = saturate3(colour_through(albedo, colour_matrix));

  const f3 colour = light * albedo + highlight;
  const f3 out = depth_fog(colour, r.depthfog_color(), r.depthfog_control(), d);
  return {finite(out.x), finite(out.y), finite(out.z), finite(alpha)};
}
