// The palette programs' fetch and the skinned programs' four-bone blend,
// each against its floor in the same run:
// - "palette_fetch/ruvade": the trilinear palette fetch of one pixel
//   (8 point-sampled index reads at two explicit levels, 16 palette reads,
//   the bilinear and level blends) over a 512 x 512 grid of texture
//   coordinates, palette_fetch_in over the benchmark's reader;
// - "palette_fetch/floor": the same 24 texel reads and weighted sums at
//   coordinates precomputed for the grid, inline.
// - "skinning/ruvade": character_skin of 10,000 vertices (four bones each);
// - "skinning/floor": the four weighted matrix products per vertex, inline.
// Figures are per grid and per 10,000 vertices.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench_ratio.h"
#include "render/shaders/programs/character_shading.h"
#include "render/shaders/programs/palette_shading.h"

namespace {

constexpr int grid = 512;
constexpr int index_size = 64;  // the index texture, with levels down to 1 x 1

// Point-sampled textures in memory: the index texture's levels (one float
// each) and a 16 x 256 palette of colours.
struct memory_textures final : palette_texture_reader {
  std::vector<std::vector<float>> levels;
  std::vector<vector4> palette = std::vector<vector4>(16 * 256);
  memory_textures() {
    for (int size = index_size; size >= 1; size /= 2) {
      std::vector<float> level(size * size);
      for (int i = 0; i < size * size; ++i) level[i] = float((i * 37) & 255) / 255.0f;
      levels.push_back(std::move(level));
    }
    for (int i = 0; i < 16 * 256; ++i) palette[i] = {float(i & 15) / 16.0f, float(i >> 4) / 256.0f, 0.5f, 1.0f};
  }
  static int wrap(float t, int size) {
    const int i = static_cast<int>(std::floor(t * size)) % size;
    return i < 0 ? i + size : i;
  }
  vector4 sample(int stage, float u, float v) const override {
    if (stage == 8) return palette[wrap(v, 256) * 16 + wrap(u, 16)];
    return sample_level(stage, u, v, 0);
  }
  vector4 sample_level(int, float u, float v, int level) const override {
    const int l = level < int(levels.size()) ? level : int(levels.size()) - 1;
    const int size = index_size >> l;
    return {levels[l][wrap(v, size) * size + wrap(u, size)], 0, 0, 0};
  }
  vector4 sample_cube(float, float, float) const override { return {0, 0, 0, 0}; }
};

struct fetch_setup {
  memory_textures textures;
  std::vector<float> registers = std::vector<float>(64 * 4, 0.0f);
  float rho = 0.75f;
  fetch_setup() {
    const float rows[4][4] = {{0, 255.0f / 256.0f, 0, 0.5f / 256.0f},
                              {6.5f / 16.0f, 0.5f / 256.0f, 0, 0.5f / 256.0f},
                              {7.5f / 16.0f, 0.5f / 256.0f, 0, 0.5f / 256.0f},
                              {1.0f / index_size, 1.0f / index_size, 0, 0}};
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) registers[4 * (60 + r) + c] = rows[r][c];
  }
  static float coordinate(int i) { return (float(i) + 0.37f) / float(grid); }
};

fetch_setup& setup() {
  static fetch_setup s;
  return s;
}

void palette_fetch_ruvade(benchmark::State& state) {
  fetch_setup& s = setup();
  const character_pixel_program program{s.registers.data(), 64};
  for (auto _ : state) {
    float sum = 0.0f;
    for (int y = 0; y < grid; ++y)
      for (int x = 0; x < grid; ++x) {
        const palette_colours c = palette_fetch_in(program, 60, 7, 8, fetch_setup::coordinate(x),
                                                fetch_setup::coordinate(y), s.rho, true, s.textures);
        sum += c.colour.x + c.parameters.y;
      }
    benchmark::DoNotOptimize(sum);
  }
}

// The floor: per pixel the 8 index coordinates and the weights were worked
// out beforehand; what is left is the 24 reads (each index's two palette
// coordinates from it) and the weighted sums of both colours, inline.
struct floor_pixel {
  float u[8], v[8];
  float fx[2], fy[2], f;
};

void palette_fetch_floor(benchmark::State& state) {
  fetch_setup& s = setup();
  const palette_levels l = palette_levels_of(s.rho);
  std::vector<floor_pixel> pixels(grid * grid);
  for (int y = 0; y < grid; ++y)
    for (int x = 0; x < grid; ++x) {
      floor_pixel& p = pixels[y * grid + x];
      const float u = fetch_setup::coordinate(x), v = fetch_setup::coordinate(y);
      for (int k = 0; k < 2; ++k) {
        const int size = index_size >> (l.level + k);
        const float step = 1.0f / size;
        const float offsets[4][2] = {{0, 0}, {step, 0}, {0, step}, {step, step}};
        for (int i = 0; i < 4; ++i) p.u[4 * k + i] = u + offsets[i][0], p.v[4 * k + i] = v + offsets[i][1];
        p.fx[k] = u * size - std::floor(u * size);
        p.fy[k] = v * size - std::floor(v * size);
      }
      p.f = l.weight;
    }
  const float* r = s.registers.data() + 4 * 60;  // palette_v, palette_u0, palette_u1
  const vector4* palette = s.textures.palette.data();
  auto blend = [](const vector4& a, const vector4& b, float t) {
    return vector4(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t);
  };
  for (auto _ : state) {
    float sum = 0.0f;
    for (const floor_pixel& p : pixels) {
      vector4 colour[2], parameter[2];
      for (int k = 0; k < 2; ++k) {
        const int size = index_size >> (l.level + k);
        const std::vector<float>& level = s.textures.levels[l.level + k];
        vector4 c[4], q[4];
        for (int i = 0; i < 4; ++i) {
          const float index = level[memory_textures::wrap(p.v[4 * k + i], size) * size +
                                    memory_textures::wrap(p.u[4 * k + i], size)];
          const float pv = r[1] * index;
          c[i] = palette[memory_textures::wrap(pv + r[5], 256) * 16 + memory_textures::wrap(r[0] * index + r[4], 16)];
          q[i] = palette[memory_textures::wrap(pv + r[9], 256) * 16 + memory_textures::wrap(r[0] * index + r[8], 16)];
        }
        colour[k] = blend(blend(c[0], c[1], p.fx[k]), blend(c[2], c[3], p.fx[k]), p.fy[k]);
        parameter[k] = blend(blend(q[0], q[1], p.fx[k]), blend(q[2], q[3], p.fx[k]), p.fy[k]);
      }
      const vector4 c = blend(colour[0], colour[1], p.f), q = blend(parameter[0], parameter[1], p.f);
      sum += c.x + q.y;
    }
    benchmark::DoNotOptimize(sum);
  }
}

constexpr int vertex_count = 10000;

struct skin_setup {
  std::vector<float> rows = std::vector<float>(256 * 4);
  std::vector<character_vertex_inputs> vertices = std::vector<character_vertex_inputs>(vertex_count);
  skin_setup() {
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = 0.001f * float(i % 97) + ((i % 5) == 0 ? 1.0f : 0.0f);
    for (int v = 0; v < vertex_count; ++v) {
      character_vertex_inputs& in = vertices[v];
      in.position[0] = float(v % 13), in.position[1] = float(v % 7), in.position[2] = float(v % 3);
      for (int i = 0; i < 4; ++i) {
        in.bones[i] = (v * 7 + i * 13) % 64;
        in.weights[i] = 0.25f;
      }
    }
  }
};

skin_setup& skins() {
  static skin_setup s;
  return s;
}

void skinning_ruvade(benchmark::State& state) {
  skin_setup& s = skins();
  for (auto _ : state) {
    float sum = 0.0f;
    for (const character_vertex_inputs& in : s.vertices) {
      const vector4 p{in.position[0], in.position[1], in.position[2], 1.0f};
      const vector4 q = character_skin(s.rows.data(), in.bones, in.weights, p, true);
      sum += q.x + q.y + q.z;
    }
    benchmark::DoNotOptimize(sum);
  }
}

void skinning_floor(benchmark::State& state) {
  skin_setup& s = skins();
  for (auto _ : state) {
    float sum = 0.0f;
    for (const character_vertex_inputs& in : s.vertices) {
      const float x = in.position[0], y = in.position[1], z = in.position[2];
      float px = 0, py = 0, pz = 0;
      for (int i = 0; i < 4; ++i) {
        const float* r = s.rows.data() + 12 * in.bones[i];
        const float w = in.weights[i];
        px += w * (r[0] * x + r[1] * y + r[2] * z + r[3]);
        py += w * (r[4] * x + r[5] * y + r[6] * z + r[7]);
        pz += w * (r[8] * x + r[9] * y + r[10] * z + r[11]);
      }
      sum += px + py + pz;
    }
    benchmark::DoNotOptimize(sum);
  }
}

BENCHMARK(palette_fetch_ruvade)->Name("palette_fetch/ruvade")->Unit(benchmark::kMillisecond);
BENCHMARK(palette_fetch_floor)->Name("palette_fetch/floor")->Unit(benchmark::kMillisecond);
BENCHMARK(skinning_ruvade)->Name("skinning/ruvade")->Unit(benchmark::kMicrosecond);
BENCHMARK(skinning_floor)->Name("skinning/floor")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_interleaved_main(argc, argv, {"floor"}); }
