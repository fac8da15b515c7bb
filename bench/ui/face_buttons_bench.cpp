// The button prompts: the face-button system with 20 glyphs shown in four
// rows and blinking, updated (fades, blinks, life timers, the row layout and
// the listener poll) and drawn for 1,000 frames, against the floor in the
// same run: 20 plain widgets on the same glyph models at the same places,
// drawn through the same Render3D path for the same frames without the
// prompt logic. Glyph types without the d-pad's hidden members are used, so
// both draw the same meshes.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench_hud_scene.h"
#include "bench_ratio.h"
#include "render/ngl/frame/ngl_lists.h"
#include "ui/hud/prompts/face_buttons.h"

namespace {

constexpr int frame_count = 1000;
constexpr int glyph_count = 20;
constexpr float dt = 1.0f / 60.0f;
// Faces, shoulders, triggers and sticks.
constexpr int32_t types[10] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10};

// Where glyph i stands: four rows of five.
float home_x(int i) { return 200.0f + 40.0f * static_cast<float>(i % 5); }
float home_y(int i) { return 100.0f + 60.0f * static_cast<float>(i / 5); }

using scene = hud_bench_world;
scene* g_scene = nullptr;

void BM_prompts(benchmark::State& state) {
  scene& s = *g_scene;
  resource_context_scope scope(&s.pack->slot);
  uint64_t drawn = 0;
  for (auto _ : state) {
    IGO3DFaceButtonSystem prompts;
    for (int i = 0; i < glyph_count; ++i) {
      const int32_t id = prompts.ShowGameButton(types[i % 10], -1.0f, 0.0f);
      prompts.SetGameButtonPos(id, home_x(i), home_y(i));
      IGO3DFaceButtonWidget* g = prompts.Find(id);
      g->StartBlink(0.2f, 1.0f, 1000, 0.5f, 0, 0, 0.0f);
      s.give_meshes(*g);
    }
    for (int f = 0; f < frame_count; ++f) {
      ngl_reset_frame();
      prompts.Update(dt);
      prompts.Draw();
      drawn += ngl_current_frame().meshes.size();
    }
    s.give_back();
  }
  state.counters["meshes_per_frame"] = static_cast<double>(drawn) / static_cast<double>(state.iterations() * frame_count);
  state.SetItemsProcessed(state.iterations() * frame_count);
}

void BM_floor(benchmark::State& state) {
  scene& s = *g_scene;
  resource_context_scope scope(&s.pack->slot);
  uint64_t drawn = 0;
  for (auto _ : state) {
    std::vector<std::unique_ptr<IGO3DWidget>> widgets;
    for (int i = 0; i < glyph_count; ++i) {
      widgets.push_back(std::make_unique<IGO3DWidget>(compute_string_hash("face_button_default")));
      IGO3DWidget& w = *widgets.back();
      w.LoadModel(compute_string_hash(face_button_glyph_name(types[i % 10])));
      w.SetVisible(true);
      w.SetPosition2D(home_x(i), home_y(i));
      s.give_meshes(w);
    }
    for (int f = 0; f < frame_count; ++f) {
      ngl_reset_frame();
      for (auto& w : widgets) w->Update(dt);
      for (auto& w : widgets) w->Draw();
      drawn += ngl_current_frame().meshes.size();
    }
    s.give_back();
  }
  state.counters["meshes_per_frame"] = static_cast<double>(drawn) / static_cast<double>(state.iterations() * frame_count);
  state.SetItemsProcessed(state.iterations() * frame_count);
}

BENCHMARK(BM_prompts)->Name("face_buttons/ruvade/20_blinking_glyphs_1000_frames")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_floor)->Name("face_buttons/floor/20_blinking_glyphs_1000_frames")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  scene s;
  g_scene = &s;
  const int result = bench_ratio_interleaved_main(argc, argv, {"floor"});
  g_scene = nullptr;
  return result;
}
