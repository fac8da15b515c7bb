// The script texts and the script widget lists against their floors in the
// same run:
//  - script_text_format: format_script_text over one mission template with
//    %d, %f, %t and %T, 100,000 times with changing values, against
//    snprintf writing the same text from the same values (the minutes,
//    seconds and thousandths worked out as the formatter does). Goal:
//    within 2x.
//  - script_widget_valid: UIFrontEnd::LiveScriptWidgetById, the validity
//    test every widget native makes of the serial a script holds, 100,000
//    times over 500 widgets spread over the three lists (300 general, 100
//    mission texts, 100 hint texts), each call asking for the next widget in
//    turn, against a plain linear scan of the same three lists for the
//    serial written here (the floor; goal: within 1.5x), with a
//    std::unordered_set lookup of the widgets' pointers recorded beside them.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench_ratio.h"
#include "core/strings/mstring.h"
#include "entity/handles/entity_handle.h"
#include "script/library/script_native_support.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/widgets/script_widget.h"

namespace {

constexpr int runs = 100000;
constexpr const char* separator = ".";
constexpr const char* template_text = "Score %d, rate %f, left %t, best %T";

uint32_t word_of(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// The values of run i: they change every run, so nothing is formatted once.
void values_of(int i, float v[4]) {
  v[0] = static_cast<float>(i % 5000) + 0.75f;
  v[1] = static_cast<float>(i % 977) * 0.125f;
  v[2] = static_cast<float>(i % 3600) + 0.5f;
  v[3] = static_cast<float>(i % 600) + 0.375f;
}

void BM_format(benchmark::State& state) {
  size_t total = 0;
  for (auto _ : state) {
    for (int i = 0; i < runs; ++i) {
      float v[4];
      values_of(i, v);
      const uint32_t words[4] = {word_of(v[0]), word_of(v[1]), word_of(v[2]), word_of(v[3])};
      const mString text = format_script_text(template_text, words, separator);
      total += static_cast<size_t>(text.length());
    }
  }
  benchmark::DoNotOptimize(total);
}

void BM_snprintf(benchmark::State& state) {
  size_t total = 0;
  for (auto _ : state) {
    for (int i = 0; i < runs; ++i) {
      float v[4];
      values_of(i, v);
      const int32_t left = static_cast<int32_t>(v[2]);
      const int32_t best = static_cast<int32_t>(v[3]);
      int32_t thousandths = static_cast<int32_t>((v[3] - static_cast<float>(best)) * 1000.0f);
      if (thousandths >= 1000) thousandths = 0;
      char buffer[128];
      const int n = std::snprintf(buffer, sizeof buffer, "Score %d, rate %0.3f, left %02d:%02d, best %02d:%02d%s%02d",
                                  static_cast<int32_t>(v[0]), static_cast<double>(v[1]), left / 60, left % 60,
                                  best / 60, best % 60, separator, thousandths);
      const mString text(buffer);
      total += static_cast<size_t>(n) + static_cast<size_t>(text.length());
    }
  }
  benchmark::DoNotOptimize(total);
}

// ---- the widget lists ----

struct widget_scene {
  widget_scene() {
    entity_handle_table_init();
    g_fe_manager = new FEManager;
    g_fe_manager->CreateFrontEnd();
    ui = g_fe_manager->ui;
    for (int i = 0; i < 500; ++i) {
      IGO3DScriptWidget* w = i < 300   ? ui->CreateScriptWidget(0)
                             : i < 400 ? ui->CreateMissionTextWidget(0, 0, 0)
                                       : ui->CreateHintTextWidget(0, 0, 0);
      widgets.push_back(w);
      ids.push_back(w->id);
      set.insert(w);
    }
  }
  ~widget_scene() {
    delete g_fe_manager;
    g_fe_manager = nullptr;
    entity_handle_table_free();
  }
  UIFrontEnd* ui = nullptr;
  std::vector<IGO3DScriptWidget*> widgets;
  std::vector<uint32_t> ids;
  std::unordered_set<const void*> set;
};

widget_scene* g_widgets = nullptr;

// The order the calls ask in: every widget in turn, interleaved across the
// lists so no list's end is favoured.
const void* asked(int i) { return g_widgets->widgets[static_cast<size_t>(i * 7) % 500]; }
uint32_t asked_id(int i) { return g_widgets->ids[static_cast<size_t>(i * 7) % 500]; }

bool live_model(const IGO3DScriptWidget* w) { return w->model == 0 || entity_from_handle(w->model) != nullptr; }

void BM_valid(benchmark::State& state) {
  UIFrontEnd& ui = *g_widgets->ui;
  uint32_t found = 0;
  for (auto _ : state)
    for (int i = 0; i < runs; ++i) found += ui.LiveScriptWidgetById(asked_id(i)) != nullptr;
  if (found % runs != 0) state.SkipWithError("a listed widget was not found");
  benchmark::DoNotOptimize(found);
}

void BM_linear_scan(benchmark::State& state) {
  UIFrontEnd& ui = *g_widgets->ui;
  uint32_t found = 0;
  for (auto _ : state)
    for (int i = 0; i < runs; ++i) {
      const uint32_t id = asked_id(i);
      const IGO3DScriptWidget* hit = nullptr;
      for (const std::vector<IGO3DScriptWidget*>* list : {&ui.script_widgets, &ui.mission_texts, &ui.hint_texts}) {
        auto it = std::find_if(list->begin(), list->end(), [id](const IGO3DScriptWidget* w) { return w->id == id; });
        if (it != list->end()) {
          hit = *it;
          break;
        }
      }
      found += hit != nullptr && live_model(hit);
    }
  benchmark::DoNotOptimize(found);
}

void BM_unordered_set(benchmark::State& state) {
  const std::unordered_set<const void*>& set = g_widgets->set;
  uint32_t found = 0;
  for (auto _ : state)
    for (int i = 0; i < runs; ++i) {
      const void* widget = asked(i);
      found += set.count(widget) != 0 && live_model(static_cast<const IGO3DScriptWidget*>(widget));
    }
  benchmark::DoNotOptimize(found);
}

BENCHMARK(BM_format)->Name("script_text_format/ruvade/100000_texts")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_snprintf)->Name("script_text_format/snprintf/100000_texts")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_valid)->Name("script_widget_valid/ruvade/100000_calls_500_widgets")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_linear_scan)->Name("script_widget_valid/linear_scan/100000_calls_500_widgets")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_unordered_set)
    ->Name("script_widget_valid/unordered_set/100000_calls_500_widgets")
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  widget_scene widgets;
  g_widgets = &widgets;
  const int result = bench_ratio_interleaved_main(argc, argv, {"snprintf", "linear_scan", "unordered_set"});
  g_widgets = nullptr;
  return result;
}
