// What the screen programs of the post-process chain compute for one pixel
// (the qn_bright_filter set): a copy of colorSampler, the 13-tap blur
// (BlurKernel offsets, BlurWeights in x, brightnessMultiplier.x), and the
// desaturate pass that tints a grey ramp of the source by DesaturateColor.
// The phat programs' arithmetic rules hold (phat_shading.h): every answer
// is finite.
#pragma once

#include "core/math/vector4.h"
#include "render/shaders/programs/phat_shading.h"

// colorSampler is stage 0 of the reader.
vector4 screen_copy(const phat_texture_reader& textures, float u, float v);
vector4 screen_blur13(const vector4 (&kernel)[13], const vector4 (&weights)[13], const vector4& brightness,
                      const phat_texture_reader& textures, float u, float v);
vector4 screen_desaturate(const vector4& colour, const phat_texture_reader& textures, float u, float v);
// The grey ramp of desaturate for s = r + g + b.
float screen_desaturate_level(float s);
