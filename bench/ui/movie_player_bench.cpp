// The movie player's frame for the 640 x 480 test movie (the codec's decode
// into the staging planes, then the three plane uploads of the draw) against
// its floor, the same two plane copies made with plain memcpy; and the
// credits parse of a 5,000-line text against a plain split of it into lines.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench_d3d9_device.h"
#include "bench_ratio.h"
#include "bink/bink_control.h"
#include "fixtures/movies/movie_writer.h"
#include "fixtures/support/data_root.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/frame/ngl_record.h"
#include "ui/movies/credits_roll.h"
#include "ui/movies/movie_manager.h"

namespace {

void BM_movie(benchmark::State& state) {
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = bench_d3d9_device(d3d);
  if (device == nullptr) {
    state.SkipWithError("no device");
    return;
  }
  nglDevice = device;
  data_root root;
  root.write_file("movies/vga.bik", write_movie(vga_test_movie()));
  root.make_current();
  platform::bink_control_set_never_wait(true);
  movie_manager player;
  player.play("vga", false);
  g_movie_settings.loop = true;
  if (player.state != movie_manager::state_playing) state.SkipWithError("the movie did not open");
  for (auto _ : state) {
    ngl_reset_frame();
    player.update(1.0f / 30.0f);
    player.render();
  }
  player.stop();
  ngl_reset_frame();
  nglDevice = nullptr;
  device->Release();
  d3d->Release();
}

// Codec output to staging planes, staging planes to the three textures.
void BM_movie_floor(benchmark::State& state) {
  const uint32_t y = 640 * 480, c = 320 * 240;
  std::vector<uint8_t> file(4 * (y + 2 * c), 7), staging(y + 2 * c), textures(y + 2 * c);
  uint32_t frame = 0;
  for (auto _ : state) {
    const uint8_t* from = file.data() + size_t(frame) * (y + 2 * c);
    std::memcpy(staging.data(), from, y);
    std::memcpy(staging.data() + y, from + y, c);
    std::memcpy(staging.data() + y + c, from + y + c, c);
    std::memcpy(textures.data(), staging.data(), y);
    std::memcpy(textures.data() + y, staging.data() + y, c);
    std::memcpy(textures.data() + y + c, staging.data() + y + c, c);
    benchmark::DoNotOptimize(textures.data());
    benchmark::ClobberMemory();
    frame = (frame + 1) % 4;
  }
}

std::string five_thousand_lines() {
  static const char* const kinds[] = {"# Title of a part", "= A heading", "- small print", "> indented name",
                                      "+ continued", "plain name of a person", ":", "| WWISE_logo", "^ a comment",
                                      ""};
  std::string text;
  for (int i = 0; i < 5000; ++i) text += std::string(kinds[i % 10]) + " " + std::to_string(i) + "\n";
  return text;
}

void BM_credits(benchmark::State& state) {
  const std::string text = five_thousand_lines();
  for (auto _ : state) {
    credits_roll_reset();
    benchmark::DoNotOptimize(credits_roll_parse(text.data(), uint32_t(text.size())));
  }
  credits_roll_reset();
}

// A copy of the text split at its line feeds into pointers.
void BM_credits_floor(benchmark::State& state) {
  const std::string text = five_thousand_lines();
  std::vector<char> copy;
  std::vector<const char*> lines;
  for (auto _ : state) {
    copy.assign(text.begin(), text.end());
    copy.push_back(0);
    lines.clear();
    char* p = copy.data();
    lines.push_back(p);
    for (; *p != 0; ++p)
      if (*p == '\n') {
        *p = 0;
        lines.push_back(p + 1);
      }
    benchmark::DoNotOptimize(lines.data());
  }
}

}  // namespace

BENCHMARK(BM_movie)->Name("movie_frame/ruvade/640x480")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_movie_floor)->Name("movie_frame/floor/640x480")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_credits)->Name("credits_parse/ruvade/5000_lines")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_credits_floor)->Name("credits_parse/floor/5000_lines")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return bench_ratio_interleaved_main(argc, argv, {"floor"}); }
