#pragma once
// What the native programs' tests feed them: a texture reader whose stages
// answer a function of the coordinates, and a block of registers written
// row by row.

#include <functional>
#include <vector>

#include "core/math/vector4.h"
#include "render/shaders/programs/phat_shading.h"

namespace program_test_support {

struct reader : phat_texture_reader {
  std::function<vector4(int, float, float)> at = [](int, float, float) { return vector4(0, 0, 0, 0); };
  vector4 sample(int stage, float u, float v) const override { return at(stage, u, v); }
  vector4 sample_cube(float, float, float) const override { return {0, 0, 0, 0}; }
};

struct block {
  std::vector<float> rows;
  explicit block(int count) : rows(4 * count, 0.0f) {}
  void put(int r, vector4 v) { rows[4 * r] = v.x, rows[4 * r + 1] = v.y, rows[4 * r + 2] = v.z, rows[4 * r + 3] = v.w; }
  // An identity matrix at first..first + 3.
  void identity(int first) {
    for (int r = 0; r < 4; ++r) put(first + r, {r == 0 ? 1.0f : 0, r == 1 ? 1.0f : 0, r == 2 ? 1.0f : 0, r == 3 ? 1.0f : 0});
  }
  // Three identity colour rows (w 0) at first..first + 2.
  void identity_colour(int first) {
    for (int r = 0; r < 3; ++r) put(first + r, {r == 0 ? 1.0f : 0, r == 1 ? 1.0f : 0, r == 2 ? 1.0f : 0, 0});
  }
  const float* data() const { return rows.data(); }
  int count() const { return static_cast<int>(rows.size() / 4); }
};

}  // namespace program_test_support
