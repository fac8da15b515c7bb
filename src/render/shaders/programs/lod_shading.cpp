/*
 * Evaluates the vertex and pixel stages of the road, city, building and bush programs as plain
 * functions over float register rows. Each vertex function places the vertex and packs everything
 * its pixel partner needs into spare interpolant components, so the slots written and the slots
 * read must change together. The pixel functions derive a surface, a view and a horizon light, sum
 * the lit terms, and pass them through finish for fog and final terms. Nothing is kept between
 * calls. The PUV pair is simpler: it passes depth on and turns it into a colour.
 */
#include "render/shaders/programs/lod_shading.h"

#include <cmath>

#include "core/math/scalar/fast_math.h"
#include "render/shaders/programs/phat_shading.h"
#include "render/shaders/programs/shading_terms.h"

using namespace shading_vectors;
using namespace shading_terms;

// The height is a constant and t.y is not read, so every road vertex lies in one plane. The
// compressed pair maps to world x and z, not x and y.
vector4 road_lod_position(float x, float y, const vector4& t) {
  return {x * t.w + t.x, 14.5f, y * t.w + t.z, 1.0f};
}

// A fixed linear map from world x and z: u grows with x while v falls with z. At x = z = 1000 it
// gives u = 0.446264 and v = 0.357229.
vector4 road_lod_horizon_coordinates(const vector4& w) {
  return {0.000103f * w.x + 0.343264f, -0.000206f * w.z + 0.563229f, 0.0f, 0.0f};
}

// The parameter shares the function's name and hides it in the body. Exactly 0.5 still keeps a0; a
// NaN fails the comparison, so it is the override that finite then has to clean up.
float road_lod_alpha(float a0, const vector4& road_lod_alpha) {
  return finite(road_lod_alpha.x <= 0.5f ? a0 : road_lod_alpha.x);
}

// Over the byte range this spans 15 (A1 = 0) to 652.5 (A1 = 255) in steps of 2.5.
float building_lod_height(float a1) { return 2.5f * a1 + 15.0f; }

float bush_sine(float phi) {
  const float q = phi / two_pi + 0.25f;
  // Taking the fraction first keeps x within -pi to pi, where the short series holds; outside it
  // the x^10 term would run away. The error is largest at the ends: phi = 3 pi / 2 gives x = -pi
  // and about -1.002 instead of -1.
  const float x = two_pi * (q - std::floor(q)) - pi;
  const float x2 = x * x;
  // cos(x) to x^10 in Horner form; with x = phi - pi / 2 (mod 2 pi) it is
  // sin(phi).
  const float c = 1.0f + x2 * (-1.0f / 2 + x2 * (1.0f / 24 + x2 * (-1.0f / 720 + x2 * (1.0f / 40320 + x2 * (-1.0f / 3628800)))));
  return finite(c);
}

float bush_sway(float c, const vector4& movement, float time, float alpha) {
  const float phi = movement.x * c + 0.1f * time * alpha * movement.z;
  return finite(c + movement.y * bush_sine(phi));
}

// The division is done per pixel, on the z and w that puv_shade_vertex passes on undivided.
vector4 puv_depth_colour(const vector4& clip) {
  const float d = finite(phat_divide(clip.z, clip.w));
  return {d, d, d, d};
}

namespace {

vector4 four(f3 v, float w) { return {v.x, v.y, v.z, w}; }
// The exit of the road, city, building and bush pixel programs; a non-finite channel from any
// earlier term is caught here.
vector4 finite4(f3 c, float a) { return {finite(c.x), finite(c.y), finite(c.z), finite(a)}; }

// What the level-of-detail pixel programs share after their own surface
// terms: the lit colour Ld x albedo + highlight, then the depth fog and the
// final terms.
f3 finish(const register_block& r, f3 lit, f3 albedo, f3 highlight, int fog_rows, float fog_amount, float d) {
  const f3 colour = depth_fog(lit * albedo + highlight, r.at(fog_rows), r.at(fog_rows + 1), d);
  return final_terms(colour, r.at(fog_rows + 2), fog_amount, r.at(fog_rows + 3));
}

// The sun's diffuse term the programs carry at 1e-9.
f3 faint_sun(const horizon_terms& h, f3 sun_colour, f3 n, float weight) {
  return sun_colour * (phat_saturate(dot(n, rgb(h.sun_direction))) * weight * 1e-9f);
}

// Rounds to the nearest byte, so a component stored as 37 / 255 comes back as 37 even when the
// product lands just below it.
int byte_of(float component) { return static_cast<int>(std::floor(255.0f * phat_saturate(component) + 0.5f)); }

}  // namespace

puv_vertex_outputs puv_shade_vertex(const float* rows, const vector4& position) {
  const vector4 clip = point_through(rows, 0, position);
  return {clip, {0.0f, 0.0f, clip.z, clip.w}};
}

lod_vertex_outputs road_lod_shade_vertex(const float* rows, float x, float y, const float (&uv)[2]) {
  const vector4 p = road_lod_position(x, y, row_at(rows, 30));
  lod_vertex_outputs out{};
  out.clip = point_through(rows, 16, p);
  vector4 w = point_through(rows, 20, p);
  // The interpolated position is a point from here on, whatever the matrix left in w; the horizon,
  // ambient and fog steps below take it in this form.
  w.w = 1.0f;
  const vector4 h = road_lod_horizon_coordinates(w);
  lod_interpolants& t = out.pixel;
  t.texcoord[0] = w;
  t.texcoord[1] = {uv[0] * 0.0009765625f, uv[1] * 0.0009765625f, h.x, h.y};
  ambient_and_fog(rows, 0, 24, 25, w, t.texcoord[2], t.texcoord[3]);
  return out;
}

vector4 road_lod_shade_pixel(const float* registers, const lod_interpolants& in, const phat_texture_reader& textures) {
  const register_block r{registers, 41};
  const vector4 p = in.texcoord[0], uv = in.texcoord[1];
  // The road has no normal map or vertex normal: one almost exactly upward normal serves every
  // pixel, with tiny x and z parts.
  const f3 n{0.000001f, 1.0f, 0.0000001f};
  vector4 x[4], colour_matrix[4], q[9];
  r.rows_from(9, x);
  r.rows_from(13, colour_matrix);
  r.rows_from(0, q);
  const vector4 ts0 = r.at(17), ts1 = r.at(18), tb0 = r.at(19), tb1 = r.at(20);

  // 1. The diffuse map through the colour matrix twice, the noise between.
  const f3 d0 = colour_through(rgb(textures.sample(6, uv.x, uv.y)), colour_matrix) * ts0.x + f3{tb0.x, tb0.x, tb0.x};
  const vector4 per_metre = r.at(38);
  const float noise = textures.sample(3, p.x * per_metre.x, p.z * per_metre.y).x;
  // Row 39's x is the noise strength: at 0 the factor m is 1 and the noise has no effect, at 1 m
  // is the scaled and biased noise itself. The noise is looked up by world x and z, so its pattern
  // does not depend on the mesh's own coordinates.
  const float m = 1.0f + r.at(39).x * (noise * ts1.x + tb1.x - 1.0f);
  const f3 albedo = saturate3(colour_through(d0 * m, colour_matrix));

  // 2. The material values.
  const float e = effect_slot(x, 1, 0.0f), ambience = effect_slot(x, 2, 1.0f);
  const float power = 64.0f * effect_slot(x, 3, textures.sample(5, uv.x, uv.y).x * ts0.z + tb0.z);
  const float opacity = effect_slot(x, 4, 1.0f);
  const float specularity = effect_slot(x, 5, textures.sample(4, uv.x, uv.y).x * ts0.y + tb0.y);

  // 3-5. Horizon, light and highlight.
  const horizon_terms h(r, 29);
  const vector4 texel = textures.sample(0, uv.z, uv.w);
  // The sun's visibility never drops below a tenth, so the highlight survives in full horizon
  // shadow; fmax also yields 0.1 when the texel is NaN. The texel's z separately weights the sky.
  const float visible = std::fmax(0.1f, texel.y);
  const f3 lit = irradiance(q, n) + ambient_between(in.texcoord[2], in.texcoord[3], r.at(22), n) * ambience +
                 h.sky(n, texel.z) + faint_sun(h, rgb(h.sun_color) * visible, n, texel.z) + f3{e, e, e};
  const view_terms v = view_of(rgb(r.at(21)), rgb(p), n, r.at(23));
  const f3 highlight = h.highlight(v.reflected, visible, power) * (v.fs * specularity);

  // 6-7.
  const f3 colour = finish(r, lit, albedo, highlight, 25, in.texcoord[2].w, v.distance);
  const float a0 = translucent_alpha(opacity * v.fa, highlight, e, r.at(24).x);
  return finite4(colour, road_lod_alpha(a0, r.at(40)));
}

lod_vertex_outputs city_lod_shade_vertex(const float* rows, const vector4& position, const vector4& colour,
                                         const vector4& normal) {
  const vector4 t = row_at(rows, 30);
  // Only x, y and z are decompressed. The input's w is a separate byte value and must not reach
  // the matrices, hence the literal 1.
  const vector4 p{position.x * t.w + t.x, position.y * t.w + t.y, position.z * t.w + t.z, 1.0f};
  lod_vertex_outputs out{};
  out.clip = point_through(rows, 16, p);
  vector4 w = point_through(rows, 20, p);
  w.w = 1.0f;
  lod_interpolants& i = out.pixel;
  ambient_and_fog(rows, 0, 24, 25, w, i.colour[0], i.colour[1]);
  i.texcoord[0] = {w.x, w.y, w.z, position.w / 255.0f};
  i.texcoord[1] = normal;
  i.texcoord[2] = colour;
  return out;
}

vector4 city_lod_shade_pixel(const float* registers, const lod_interpolants& in) {
  const register_block r{registers, 35};
  const f3 p = rgb(in.texcoord[0]), n = rgb(in.texcoord[1]);
  // The normal's w carries the weight of the sky and sun terms, and the colour's w the sun
  // visibility; the road reads both from its horizon map, while this program samples no texture.
  const float nw = in.texcoord[1].w;
  const vector4 c = in.texcoord[2], shiny = r.at(34);
  vector4 x[4], colour_matrix[4], q[9];
  r.rows_from(9, x);
  r.rows_from(13, colour_matrix);
  r.rows_from(0, q);

  const view_terms v = view_of(rgb(r.at(17)), p, n, r.at(19));
  const float e = effect_slot(x, 1, 0.0f), ambience = effect_slot(x, 2, 1.0f);
  const float power = 64.0f * effect_slot(x, 3, shiny.y), opacity = effect_slot(x, 4, 1.0f);
  const float specularity = effect_slot(x, 5, shiny.x);
  const horizon_terms h(r, 25);
  const float visible = std::fmax(0.1f, c.w);
  const f3 highlight = h.highlight(v.reflected, visible, power) * (v.fs * specularity);
  const float alpha = translucent_alpha(opacity * v.fa, highlight, e, r.at(20).x);
  const f3 lit = faint_sun(h, rgb(h.sun_color) * visible, n, nw) + f3{e, e, e} +
                 ambient_between(in.colour[0], in.colour[1], r.at(18), n) * ambience + h.sky(n, nw) + irradiance(q, n);
  // The vertex colour is squared before the colour matrix, so a stored 0.5 enters it as 0.25.
  const f3 albedo = saturate3(colour_through(rgb(c) * rgb(c), colour_matrix));
  return finite4(finish(r, lit, albedo, highlight, 21, in.colour[0].w, v.distance), alpha);
}

building_lod_vertex building_lod_unpack(const vector4& colour0, const vector4& colour1) {
  const int r0 = byte_of(colour0.x), g0 = byte_of(colour0.y), b0 = byte_of(colour0.z), a0 = byte_of(colour0.w);
  const int r1 = byte_of(colour1.x), g1 = byte_of(colour1.y), b1 = byte_of(colour1.z);
  // Unlike the other bytes, A1 is floored without the added half: 100.9 becomes 100 here, where
  // byte_of would give 101.
  const int a1 = static_cast<int>(std::floor(255.0f * phat_saturate(colour1.w)));
  building_lod_vertex b{};
  const int k = a0 & 63;
  if (k == 0) {
    b.normal = {0, 1, 0, 0};
  } else {
    // The second term equals one half-step of 2 pi / 32, so theta is 2 pi (k - 1) / 64. k = 1
    // faces (-1, 0, 0) and k = 17 faces (0, 0, -1); k = 0 is kept for upward faces.
    const float theta = 6.28318530718f * static_cast<float>(k) / 64.0f - 3.14159265359f / 32.0f;
    b.normal = {-std::cos(theta), 0, -std::sin(theta), 0};
  }
  const int a6 = (a0 >> 6) & 1, a7 = (a0 >> 7) & 1, b6 = (r1 >> 6) & 1, b7 = (r1 >> 7) & 1;
  b.tile_width = a0 < 64 ? 0.125f : 0.0625f;
  // B0's high nibble picks one of 16 columns; its low nibble picks one of 16 rows, and bit 5 of R1
  // moves to the lower or upper half. B0 = 37 with the bit set gives (2 / 16, 5 / 32 + 1 / 2) =
  // (0.125, 0.65625).
  b.tile_origin = {static_cast<float>(b0 / 16) / 16.0f,
                   static_cast<float>(b0 % 16) / 32.0f + static_cast<float>((r1 >> 5) & 1) / 2.0f, 0, 0};
  // Bits 6 and 7 of R1 supply the extra units for G0 and R0, and A0's bit 7 swaps both these bits
  // and the axes. With that bit clear, G0 = 7, R1 bit 6 set and A0 bit 6 set give gy = 4 and u =
  // 8.
  const float gy = static_cast<float>(g0 + (a7 != 0 ? b7 : b6)) / 2.0f;
  const float rz = static_cast<float>(r0 + (a7 != 0 ? b6 : b7)) / 2.0f;
  b.u = a7 == 0 ? gy * static_cast<float>(1 + a6) : 2.0f * rz;
  b.v = a7 == 0 ? rz : gy * static_cast<float>(1 + a6) / 2.0f;
  const int q = 255 - g1;
  // Six bits of visibility: two from B1's low end above four from G1's inverted high nibble. B1 =
  // 3 and G1 = 15 give q = 240, so (48 + 15) / 63 = 1. The low nibble's weight runs from 0.033 to
  // 1.033, slightly past 1.
  b.sun_visibility = static_cast<float>((b1 % 4) * 16 + q / 16) / 63.0f;
  b.diffuse_weight = (static_cast<float>(q % 16) + 0.5f) / 15.0f;
  b.band = static_cast<float>(b1 / 4) / 63.0f;
  b.passed = static_cast<uint32_t>(r1 & 31);
  b.height = building_lod_height(static_cast<float>(a1));
  return b;
}

lod_vertex_outputs building_lod_shade_vertex(const float* rows, float x, float y, const vector4& colour0,
                                             const vector4& colour1) {
  const building_lod_vertex b = building_lod_unpack(colour0, colour1);
  const vector4 p{0.01f * x, b.height, 0.01f * y, 1.0f};
  lod_vertex_outputs out{};
  // The clip position is taken from p before the translation below, so the rows at 0 must already
  // account for it. Only x and z are scaled by 0.01; the unpacked height is used as it is.
  out.clip = point_through(rows, 0, p);
  const vector4 t = row_at(rows, 4);
  const vector4 w{p.x + t.x, p.y + t.y, p.z + t.z, p.w + t.w};
  lod_interpolants& i = out.pixel;
  i.texcoord[0] = w;
  i.texcoord[1] = {b.tile_origin.x, b.tile_origin.y, static_cast<float>(byte_of(colour0.y)),
                   static_cast<float>(byte_of(colour0.x))};
  i.texcoord[2] = {b.normal.x, b.normal.y, b.normal.z, static_cast<float>(b.passed)};
  i.texcoord[3] = {b.u, b.v, b.tile_width, 0.03125f};
  i.texcoord[4] = {b.band, b.sun_visibility, b.diffuse_weight, 0.0f};
  ambient_and_fog(rows, 140, 156, 157, w, i.colour[0], i.colour[1]);
  return out;
}

vector4 building_lod_shade_pixel(bool translucent_flag, const float* registers, const lod_interpolants& in,
                                 const phat_texture_reader& textures) {
  const register_block r{registers, translucent_flag ? 165 : 164};
  // The flag's own row at 151 pushes the fog, exposure and horizon rows down by one; rows below
  // 151 are the same in both programs.
  const int after = translucent_flag ? 152 : 151;  // the fog colours, exposure and horizon from here
  const f3 p = rgb(in.texcoord[0]), n = rgb(in.texcoord[2]);
  const vector4 tile = in.texcoord[3], origin = in.texcoord[1];

  // 1. The atlas: the tile's fraction within its cell of the atlas.
  const float fu = in.texcoord[3].x - std::floor(tile.x), fv = tile.y - std::floor(tile.y);
  const float au = fu * tile.z + origin.x, av = fv * tile.w + origin.y;
  const vector4 sh = textures.sample(4, au, av), dt = textures.sample(5, au, av);

  // 2-4. View, highlight, alpha.
  const view_terms v = view_of(rgb(r.at(149)), p, n, {0, 0, 0, 0});
  const vector4 m_fresnel = r.at(5);
  const float f = phat_saturate(-v.nv * m_fresnel.x + m_fresnel.y);
  const horizon_terms h(r, after + 4);
  const float visible = std::fmax(0.1f, in.texcoord[4].y);
  const f3 highlight = h.highlight(v.reflected, visible, 64.0f * (sh.z + 0.0865f)) * sh.z;
  const float lum = dot(highlight, f3{0.3f, 0.59f, 0.11f});
  const float translucent = translucent_flag ? r.at(151).x : 0.0f;
  // Moves the base alpha towards 1 by half the highlight's luminance, so glints stay visible on
  // clear surfaces: 0.4 with a luminance of 0.5 gives 0.4 x 0.75 + 0.25 = 0.55.
  const float alpha = translucent * (1.0f - 0.5f * lum) + 0.5f * lum;

  // 5. The reflection and the diffuse colour.
  const f3 rn = unit(v.reflected);
  const float across = phat_sqrt(rn.x * rn.x + rn.z * rn.z);
  const vector4 sky = r.at(6), horizon = r.at(9);
  const f3 e = rgb(r.at(7)) * rn.y + rgb(r.at(8)) * across;
  const f3 env = rgb(textures.sample_cube(v.reflected.x, v.reflected.y, v.reflected.z));
  const float hb = phat_saturate(v.reflected.y * sky.w + horizon.w);
  const f3 tint = lerp3(rgb(horizon), rgb(sky) * 0.0001f + f3{1, 1, 1}, hb);
  // Blends from the diffuse texel to the tinted reflection. sh.y = 1 turns the reflection off and,
  // through the saturated sum below, also makes the albedo independent of f.
  const f3 base = rgb(dt) + (e * env * tint - rgb(dt)) * (sh.z * (1.0f - sh.y));
  const f3 albedo = base * (phat_saturate(f + sh.y) * 0.83f);

  // 6-7.
  vector4 q[9];
  r.rows_from(140, q);
  const float wd = in.texcoord[4].z;
  const f3 lit = faint_sun(h, rgb(h.sun_color) * visible, n, wd) +
                 ambient_between(in.colour[0], in.colour[1], r.at(150), n) + h.sky(n, wd) + irradiance(q, n);
  return finite4(finish(r, lit, albedo, highlight, after, in.colour[0].w, v.distance), alpha);
}

bush_vertex_outputs bush_shade_vertex(const float* rows, const bush_vertex_inputs& in) {
  const vector4 movement = row_at(rows, 44);
  const float time = row_at(rows, 45).x;
  // The sway comes before every transform, so clip, shadow, gobo and horizon coordinates all
  // follow the moved vertex. The normal and tangent are passed on unswayed.
  const vector4 swayed{bush_sway(in.position.x, movement, time, in.colour.w),
                       bush_sway(in.position.y, movement, time, in.colour.w),
                       bush_sway(in.position.z, movement, time, in.colour.w), 1.0f};
  bush_vertex_outputs out{};
  out.clip = point_through(rows, 20, swayed);
  vector4 l = point_through(rows, 24, swayed);
  l.w = 1.0f;
  vector4* t = out.pixel.texcoord;
  t[0] = l;
  t[1] = point_through(rows, 28, l);
  t[2] = point_through(rows, 32, l);
  t[3] = {in.uv[0], in.uv[1], 0.0f, 1.0f};
  const vector4 g = point_through(rows, 16, l);
  const f3 tangent = rgb(in.tangent), normal = rgb(in.normal);
  t[4] = four(tangent, g.z);
  t[5] = four(unit(cross(tangent, normal)), g.y);
  t[6] = four(normal, g.x);
  ambient_and_fog(rows, 0, 36, 37, l, t[7], t[8]);
  t[9] = {dot_point(l, row_at(rows, 42)), dot_point(l, row_at(rows, 43)), 0.0f, 0.0f};
  return out;
}

vector4 bush_shade_pixel(const float* registers, const bush_interpolants& in, const phat_texture_reader& textures,
                         bool one_cascade) {
  const register_block r{registers, one_cascade ? 54 : 53};
  const vector4* t = in.texcoord;
  const f3 p = rgb(t[0]), n = rgb(t[6]);
  vector4 x[4], colour_matrix[4], q[9], to_world[3];
  r.rows_from(9, x);
  r.rows_from(29, colour_matrix);
  r.rows_from(0, q);
  r.rows_from(33, to_world);

  // 2. The horizon and the material values.
  const horizon_terms h(r, 44);
  const vector4 texel = textures.sample(0, t[9].x, t[9].y);
  const float visible = std::fmax(0.1f, texel.y);
  const f3 sun = rgb(h.sun_color) * visible;
  const float e = effect_slot(x, 1, 0.0f), ambience = effect_slot(x, 2, 1.0f);
  const float power = 64.0f * effect_slot(x, 3, 1.0f);
  const view_terms v = view_of(rgb(r.at(36)), p, n, r.at(38));
  float shadow = 1.0f;
  // Needs the view distance, so view_of has to run first. Without the cascade the factor stays 1
  // and row 53, which that layout lacks, is not read.
  if (one_cascade) shadow = shadow_fades(r.at(53), shadow_one_cascade(textures, 1, t[1]), v.distance);

  // 1. The four lights; light 1 through the gobo.
  const f3 gobo = rgb(textures.sample(4, phat_divide(t[6].w, t[5].w) + 0.5f, phat_divide(t[4].w, t[5].w) + 0.5f));
  f3 diffuse = faint_sun(h, sun, n, texel.z) + f3{e, e, e}, reach{0, 0, 0}, specular{0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    const light_reach light = point_light(p, r.at(13 + i), r.at(17 + i), r.at(25 + i));
    // Shadow caps light 0 instead of multiplying it: attenuation 0.3 under shadow 0.5 stays 0.3,
    // not 0.15.
    f3 c = rgb(r.at(21 + i)) * (i == 0 ? std::fmin(shadow, light.attenuation) : light.attenuation);
    if (i == 1) c = c * gobo;
    diffuse += c * phat_saturate(dot(n, light.to_light));
    specular += c * phat_pow(phat_saturate(dot(v.reflected, light.to_light)), power);
    // Sums the light arriving regardless of the normal; the rim term below uses it, so edges can
    // glow even where the diffuse term is zero.
    reach += c;
  }

  // 3-6.
  const f3 lit = irradiance(q, n) + diffuse + ambient_between(t[7], t[8], r.at(37), n) * ambience + h.sky(n, texel.z);
  specular += h.highlight(v.reflected, visible, power) * shadow;
  const float shine = phat_saturate(x[3].y) * v.fs, refl = phat_saturate(x[3].z) * v.fs;
  const vector4 leaf = textures.sample(5, t[3].x, t[3].y);
  const f3 albedo = saturate3(colour_through(rgb(leaf), colour_matrix));
  const vector4 rim = r.at(39);
  const f3 extra = specular * shine + reach * (phat_pow(1.0f - std::fabs(v.nv), rim.w) * ambience) * rgb(rim) +
                   environment_at(textures, v.reflected, to_world) * refl;
  // The alpha is the leaf texture's own, with no fresnel or highlight added as in the other
  // programs.
  return finite4(finish(r, lit, albedo, extra, 40, t[7].w, v.distance), leaf.w);
}
