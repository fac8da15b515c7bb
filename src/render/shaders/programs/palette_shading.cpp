/*
 * Runs the vertex and pixel stages of the palette-textured programs in plain C++. The vertex side
 * expands a packed position and fills the interpolants from fixed constant rows. The pixel side
 * chooses registers and texture stages by program, fetches two palette colours, finds a normal,
 * turns both into surface values and passes them to character_light_pixel. Both tables are indexed
 * by the numeric value of palette_program, so their order has to follow the enum.
 */
#include "render/shaders/programs/palette_shading.h"

#include <cmath>

namespace {

vector4 row_at(const float* rows, int r) { return {rows[4 * r], rows[4 * r + 1], rows[4 * r + 2], rows[4 * r + 3]}; }
// A register outside the program's range reads as zeros, whereas row_at reads its row unchecked.
vector4 at(const character_pixel_program& p, int r) {
  return r < 0 || r >= p.register_count ? vector4(0, 0, 0, 0) : row_at(p.registers, r);
}
float dot4(const vector4& a, const vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
// Treats p as a row vector with w taken as 1, whatever p.w holds, so the fourth row is added whole
// as the translation.
vector4 point_through(const float* rows, int first, const vector4& p) {
  const vector4 a = row_at(rows, first), b = row_at(rows, first + 1), c = row_at(rows, first + 2),
                d = row_at(rows, first + 3);
  return {p.x * a.x + p.y * b.x + p.z * c.x + d.x, p.x * a.y + p.y * b.y + p.z * c.y + d.y,
          p.x * a.z + p.y * b.z + p.z * c.z + d.z, p.x * a.w + p.y * b.w + p.z * c.w + d.w};
}
float frac(float x) { return x - std::floor(x); }

constexpr character_pixel_layout layouts[] = {
    {59, 36, 37, -1, 38, 40, 41, 42, 43, 45, 46},  // qn_phat_palette
    {55, 36, 37, -1, 38, 40, 41, 42, 43, 45, 46},  // qn_phat_palette_normal
    {36, 37, 38, -1, 39, 41, 42, 43, 44, 46, 47},  // qn_phatpalettechar
    {59, 36, 37, -1, 38, 40, 41, 42, 43, 45, 46},  // qn_phatpalettecharnormal
};
// First of four consecutive registers for each program: palette_v, palette_u0, palette_u1 and
// texel_size. For palettechar these are 60 to 63.
constexpr int palette_v_at[] = {60, 56, 60, 55};

}  // namespace

// The highest row read is 41 and nothing checks the length, so rows must hold at least 168 floats.
phat_vertex_outputs palette_shade_vertex(const float* rows, const palette_vertex_inputs& in) {
  const vector4 trans = row_at(rows, 41);
  // Row 41 carries the centre in xyz and the scale in w: a packed 1000 with scale 0.001 and centre
  // 1 becomes 2.
  const vector4 p{in.position[0] * trans.w + trans.x, in.position[1] * trans.w + trans.y,
                  in.position[2] * trans.w + trans.z, 1.0f};
  phat_vertex_outputs out{};
  vector4* o = out.pixel.texcoord;
  out.clip = point_through(rows, 20, p);
  o[0] = p;
  o[5] = point_through(rows, 24, p);
  o[6] = point_through(rows, 28, p);
  const vector4 g = point_through(rows, 16, p);
  const vector4 uvso = row_at(rows, 33);
  o[1] = {in.uv[0] * uvso.x * (1.0f / 1024.0f) + uvso.z, in.uv[1] * uvso.y * (1.0f / 1024.0f) + uvso.w,
          dot4(p, row_at(rows, 39)), dot4(p, row_at(rows, 40))};
  const vector4 n = in.normal, t = in.tangent;
  // The operand order is tangent x normal. Swapping it would flip the binormal: x cross z gives
  // -y.
  const vector4 b = phat_normalise({t.y * n.z - t.z * n.y, t.z * n.x - t.x * n.z, t.x * n.y - t.y * n.x, 0.0f});
  // The spare w slots take g in the order x, z, y, the packing phat_shade_vertex also uses.
  o[2] = {n.x, n.y, n.z, g.x};
  o[3] = {t.x, t.y, t.z, g.z};
  o[4] = {b.x, b.y, b.z, g.y};
  vector4 low, high;
  phat_ambient_ramps(rows, 0, 32, p, &low, &high);
  o[7] = {low.x, low.y, low.z, phat_fog_volume(rows, 34, p)};
  o[8] = {high.x, high.y, high.z, 1.0f};
  return out;
}

// For rho 3, log2 is 1.585, so the level is 2 and the weight 0.585. For rho 0.75, log2 is -0.415,
// so the level is 0 and the weight again 0.585.
palette_levels palette_levels_of(float rho) {
  const float l = std::log2(rho);
  const float a = std::floor(l) + 1.0f;
  // The floor of 0.5 makes the weight 0 for smaller footprints, which then use level 0 alone.
  const float f = frac(std::log2(std::fmax(rho, 0.5f)));
  // The negated test also catches the NaN that a negative or NaN rho produces and sends it to
  // level 0.
  if (!(a > 0.0f)) return {0, std::isfinite(f) ? f : 0.0f};
  // Past the largest texture's levels the footprint is clamped.
  return {a < 12.0f ? static_cast<int>(a) : 12, std::isfinite(f) ? f : 0.0f};
}

palette_colours palette_fetch(const character_pixel_program& program, int palette_v, int index_stage,
                              int palette_stage, float u, float v, float rho, bool trilinear,
                              const palette_texture_reader& textures) {
  return palette_fetch_in(program, palette_v, index_stage, palette_stage, u, v, rho, trilinear, textures);
}

character_surface palette_surface(const character_pixel_program& program, const palette_colours& c,
                                  const float n[3]) {
  // (scale, offset) of a phat slot: rows 9-10 slots 0-3, rows 11-12 slots 4-7.
  auto slot = [&](int s, float input) {
    // Indexing from &scale.x relies on vector4 keeping its four floats side by side. Slot 5 reads
    // the y of rows 11 and 12.
    const vector4 scale = at(program, 9 + (s < 4 ? 0 : 2)), offset = at(program, 10 + (s < 4 ? 0 : 2));
    return phat_saturate(input * (&scale.x)[s % 4] + (&offset.x)[s % 4]);
  };
  character_surface out{};
  out.n[0] = n[0], out.n[1] = n[1], out.n[2] = n[2];
  out.diffuse[0] = c.colour.x, out.diffuse[1] = c.colour.y, out.diffuse[2] = c.colour.z;
  out.opacity = slot(4, c.colour.w);
  out.specularity = slot(5, c.parameters.x);
  out.reflectivity = slot(6, c.parameters.z);
  // The slot is clamped to 0..1 first, so the power stays within 0..64.
  out.specular_power = 64.0f * slot(3, c.parameters.y);
  out.emissive = slot(1, c.parameters.w);
  out.ambience = slot(2, 1.0f);
  return out;
}

const character_pixel_layout& palette_layout_of(palette_program program) {
  return layouts[static_cast<int>(program)];
}

vector4 palette_shade_pixel(palette_program program, const character_pixel_program& registers,
                            const phat_pixel_inputs& in, float rho, const palette_texture_reader& textures) {
  // Relief programs have their palette textures one stage later, at 7 and 8 instead of 6 and 7.
  const bool relief = program == palette_program::palette || program == palette_program::palettechar;
  const int index_stage = relief ? 7 : 6, palette_stage = relief ? 8 : 7;
  const int i = static_cast<int>(program);
  // Only palettecharnormal takes the bilinear path, where rho has no effect and level 0 is read.
  const palette_colours c = palette_fetch(registers, palette_v_at[i], index_stage, palette_stage, in.texcoord[1].x,
                                          in.texcoord[1].y, rho, program != palette_program::palettecharnormal,
                                          textures);
  const character_pixel_layout& layout = palette_layout_of(program);
  // The static relief kind forms its binormal from the frame.
  const vector4 n = relief ? character_relief_normal(registers, layout.horizon + 9, 5, 6, in, textures,
                                                     program == palette_program::palette)
                           : character_map_normal(5, in, textures);
  const float normal[3] = {n.x, n.y, n.z};
  return character_light_pixel(layout, registers, palette_surface(registers, c, normal), in, textures);
}
