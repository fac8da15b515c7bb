// What the phat pixel shaders compute for one pixel: the native program
// family of the set, one body for all 357 pairs. The group decides which
// material maps take part, the variant the horizon terms, the lights, the
// gobo and the shadow maps; the constants are read from the pixel registers
// the pair's record names, so the body reads exactly what the draw uploaded.
//
// Where hardware differs we fix one answer: a square root of a negative is
// 0, saturate of a NaN is 0, the unit vector of a zero (or NaN) vector is 0,
// a power with a non-positive exponent is 1, and a colour component that is
// not finite leaves as 0 (NaN) or the largest float (infinite), so a pixel
// is always a finite colour.
//
// TODO(render): pixel output needs a real device (the stand-in runs only its
// copy family on draws), so the set's programs are checked through this body.
#pragma once

#include <cstdint>

#include "core/math/vector4.h"
#include "render/shaders/phat/phat_shader_table.h"

// The interpolated inputs texcoord0-8 (see the vertex programs of the four
// kinds): position, map and horizon coordinates, the tangent frame with the
// gobo projection in its w, both cascades' projective coordinates, the two
// ambient ramp colours with the fog amount and the vertex lighting factor.
struct phat_pixel_inputs {
  vector4 texcoord[9];
};

// The textures a pixel reads, by sampler stage (fixed across the set).
class phat_texture_reader {
 public:
  virtual ~phat_texture_reader() = default;
  virtual vector4 sample(int stage, float u, float v) const = 0;
  virtual vector4 sample_cube(float x, float y, float z) const = 0;
};

// One pair's program: the pixel float registers as uploaded (four floats a
// register, `register_count` of them; a register past them reads 0).
struct phat_program_input {
  int group;    // 1-17
  int variant;  // 0-20
  const float* registers;
  int register_count;
};

// The colour and alpha of one pixel.
vector4 phat_shade_pixel(const phat_program_input& program, const phat_pixel_inputs& in,
                         const phat_texture_reader& textures);
// The shadow factor S of step 5 alone (1 for variants without shadow maps),
// `d` the pixel's distance from the eye.
float phat_shadow_factor(const phat_program_input& program, const phat_pixel_inputs& in,
                         const phat_texture_reader& textures, float d);

// The main vertex programs of the four kinds: qn_phat's reads its 48 rows
// (a full decompression matrix at c36-c39, the ambient plane at c40, the
// fog at c41-c45, the horizon rows at c46-c47); qn_phatnormal's and the baby
// kinds' read 45 (ambient plane c36, fog c37-c41, horizon c42-c43, the
// decompression (cx, cy, cz, s) at c44). All take the clip rows at c32-c35,
// the texture rows at c28-c31, the cascades at c20-c27, the gobo at c16-c19
// and the ambient ramps at c0-c15. The light weight (texcoord 8's w) is the
// position's fourth component / 255, or 1 for qn_phatnormal.
enum class phat_vertex_program : uint8_t { phat, phatnormal, babyphat, babyphatnormal };
struct phat_vertex_inputs {
  float position[4];  // compressed x, y, z; w the occlusion byte 0-255
  float uv[2];        // in 1/1024 steps
  vector4 normal, binormal, tangent;
};
struct phat_vertex_outputs {
  vector4 clip;
  phat_pixel_inputs pixel;
};
// `rows` holds the program's 48 or 45 rows, four floats each.
phat_vertex_outputs phat_shade_vertex(phat_vertex_program program, const float* rows, const phat_vertex_inputs& in);

// What every lit vertex program computes alike, from its rows: the low and
// high ambient colours at p (ramps at `lo` and `lo` + 8, the plane at
// `plane`), and the fog-volume amount (the five fog rows from `fog`).
void phat_ambient_ramps(const float* rows, int lo, int plane, const vector4& p, vector4* low, vector4* high);
float phat_fog_volume(const float* rows, int fog, const vector4& p);

// The programs' arithmetic.
float phat_saturate(float x);
float phat_sqrt(float x);
// a / b, finite: a non-zero over 0 is the largest float of the quotient's
// sign, 0 over 0 is 0.
float phat_divide(float a, float b);
float phat_pow(float base, float exponent);
vector4 phat_normalise(const vector4& v);  // x, y, z; w 0
