// Loading textures from a merged package: a 64 MB package of mipmapped
// 512 x 512 A8R8G8B8 textures opened through the renderer's handlers into
// the Direct3D stand-in (device textures made, every level copied), against
// memcpy of the same texel bytes in the same run. Both report bytes per
// second of texels; the package's copy into place and its release are left
// out of the timing. The stand-in keeps each level in fresh C heap memory,
// zero-filled when made: most of a load's time is the system handing out
// and clearing those pages, which memcpy into a buffer it reuses never pays.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "core/memory/heap.h"
#include "d3d9/d3d9_control.h"
#include "fixtures/packs/apk_writer.h"
#include "fixtures/render_data/ngl/ngl_texture_writer.h"
#include "render/ngl/ngl.h"
#include "render/ngl/textures/ngl_texture.h"
#include "resources/apk/apk_format.h"
#include "resources/apk/apk_package.h"
#include "win32/user/user_test_window.h"

namespace {

constexpr uint32_t edge = 512, levels = 10;
constexpr uint64_t package_target = 64ull << 20;

struct built_package {
  std::vector<uint8_t> bytes;
  uint64_t texel_bytes = 0;
};

const built_package& package() {
  static const built_package built = [] {
    std::vector<ngl_texture_desc> descs;
    uint64_t total = 0;
    for (int i = 0; total < package_target; ++i) {
      ngl_texture_desc s;
      s.name = "bench_texture_" + std::to_string(i);
      s.width = s.height = edge;
      s.levels = levels;
      s.format = 21;
      total += ngl_texture_texel_bytes(s);
      descs.push_back(s);
    }
    apk_writer w;
    add_ngl_textures(w, descs);
    return built_package{w.build(), total};
  }();
  return built;
}

struct renderer {
  renderer() {
    HWND window = platform::create_test_render_window(64, "texture load bench");
    nglSetWindowed(true);
    nglSetVideoMode(64, 48, false);
    started = nglSetWindowAndInit(window);
    d3d9_control_set_logging(false);
  }
  ~renderer() { nglShutdown(); }
  bool started = false;
};

void BM_TextureLoad_ruvade(benchmark::State& state) {
  static renderer r;
  if (!r.started) {
    state.SkipWithError("the renderer did not start");
    return;
  }
  const built_package& p = package();
  const auto size = static_cast<uint32_t>(p.bytes.size());
  auto* block = static_cast<uint8_t*>(aligned_alloc((size + 4095) & ~4095u, 4096, 0));
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(block, p.bytes.data(), size);
    state.ResumeTiming();
    apk_directory* dir = apk_open(block, size);
    benchmark::DoNotOptimize(dir);
    state.PauseTiming();
    if (dir == nullptr) {
      state.SkipWithError("the package was refused");
      break;
    }
    apk_close(dir);
    state.ResumeTiming();
  }
  aligned_free(block);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.texel_bytes));
}
BENCHMARK(BM_TextureLoad_ruvade)->Name("texture_load/ruvade/64MB")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TextureLoad_memcpy(benchmark::State& state) {
  const built_package& p = package();
  std::vector<uint8_t> to(p.texel_bytes, 1);
  const uint8_t* from = p.bytes.data() + (p.bytes.size() - p.texel_bytes) / 2;  // any texel-sized run
  for (auto _ : state) {
    std::memcpy(to.data(), from, to.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.texel_bytes));
}
BENCHMARK(BM_TextureLoad_memcpy)->Name("texture_load/memcpy/64MB")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"memcpy"}); }
