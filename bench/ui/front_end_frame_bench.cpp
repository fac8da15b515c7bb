// The front end's frame with its three screens: UIFrontEnd::UpdateFrontEnd
// (mode 3, the main menu shown) and UIFrontEnd::DrawFrontEnd, for 10^4
// frames, against an empty frame: the same frame reset and update of the
// manager without any screen. The goal is under 0.2 ms more a frame.

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "render/ngl/frame/ngl_record.h"
#include "ui/front_end/ui_main_menu.h"
#include "ui/front_end/ui_screens.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"

namespace {

constexpr int frame_count = 10000;
constexpr float dt = 1.0f / 60.0f;

struct front_end_scope {
  FEManager manager;
  explicit front_end_scope(bool screens) {
    g_fe_manager = &manager;
    manager.CreateFrontEnd();
    if (screens && manager.ui != nullptr) {
      manager.StartFrontEnd();
      // The start screen passed: the main menu shows on its entries.
      if (manager.ui->start_screen != nullptr) manager.ui->start_screen->done = 1;
      if (manager.ui->main_menu != nullptr) manager.ui->main_menu->Activate();
    }
  }
  ~front_end_scope() { g_fe_manager = nullptr; }
};

// The same frame with the three screens (the main menu shown) or none.
void run_frames(benchmark::State& state, bool screens) {
  front_end_scope scope(screens);
  UIFrontEnd* root = scope.manager.ui;
  if (root == nullptr || (screens && root->main_menu == nullptr)) {
    state.SkipWithError("no front end");
    return;
  }
  for (auto _ : state) {
    for (int f = 0; f < frame_count; ++f) {
      ngl_reset_frame();
      scope.manager.Update(dt);
      benchmark::DoNotOptimize(root->UpdateFrontEnd(dt, 3));
      root->DrawFrontEnd();
    }
  }
}

void BM_front_end(benchmark::State& state) { run_frames(state, true); }
void BM_empty(benchmark::State& state) { run_frames(state, false); }

BENCHMARK(BM_front_end)->Name("front_end/ruvade/10000_frames")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_empty)->Name("front_end/empty/10000_frames")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_interleaved_main(argc, argv, {"empty"}); }
