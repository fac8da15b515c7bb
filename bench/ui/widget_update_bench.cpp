// 200 widgets built from their layouts in a loaded pack and run for 1,000
// frames (a tween, a fade-in and a blink each, all running the whole time),
// against the floor in the same run: the same steps written plainly - the
// record found by name and copied into a 64-aligned block, Rz Ry Rx T built
// on every tweened frame, the log10 ease and the fade and blink formulas -
// with no virtual setters, record walk or string counting. Reported in ms
// for the whole run of one set of widgets.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/ui/uip3dw_writer.h"
#include "resources/handlers/resource_handler.h"
#include "resources/mash/mash_memory.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"
#include "ui/widgets/widget.h"
#include "ui/widgets/widget_records.h"

namespace {

// Both benchmarks draw on one pack of eight layouts, built on first use and shared until the
// process ends. BM_widgets makes widgets from it by name hash, starts their three animations and
// steps them in a fixed order; BM_floor finds the same records and keeps the running state in
// plain structs. The two compare fairly only while their constants agree, because durations,
// delays, easing numbers and the 4/3 aspect factor are written out separately in each. Building
// and freeing the widgets is timed together with the frames.
constexpr int widget_count = 200;
constexpr int frame_count = 1000;
constexpr int layout_count = 8;
constexpr float dt = 1.0f / 60.0f;

struct bench_pack {
  bench_pack() {
    // The table is emptied and the widget handlers put in before the pack loads, so that its
    // records meet their handler as they come in.
    resource_handler_table_reset();
    register_widget_record_handlers();
    for (int i = 0; i < layout_count; ++i) {
      uip3dw_record r;
      r.model = "ui_model_" + std::to_string(i);
      r.x = 100.0f + 50.0f * i;
      r.y = 80.0f + 30.0f * i;
      r.spin = 0.1f * i;
      // Widget i uses layout i % 8 and so alignment i % 4: each of the four values gets 50 of the
      // 200 widgets, and every branch of plain_place is exercised.
      r.widescreen_alignment = static_cast<uint32_t>(i % 4);
      r.texts = {{"label", "ui_text"}};
      const std::string name = "ui_layout_" + std::to_string(i);
      writer.add(name + ".UIP3DW", igo_widget_parameters_type, uip3dw_write(r));
      // The hash leaves out the .UIP3DW ending, since both benchmarks look a layout up by its bare
      // name.
      names.push_back(compute_string_hash(name.c_str()));
    }
    pack = std::make_unique<pack_test::loaded_pack>(writer);
    pack->load_in_steps();
  }
  pack_writer writer;
  std::unique_ptr<pack_test::loaded_pack> pack;
  std::vector<uint32_t> names;
};

bench_pack& the_pack() {
  static bench_pack p;
  return p;
}

void BM_widgets(benchmark::State& state) {
  bench_pack& p = the_pack();
  resource_context_scope scope(&p.pack->slot);
  ui_set_aspect_factor(4.0f / 3.0f);
  std::vector<std::unique_ptr<IGO3DWidget>> widgets;
  widgets.reserve(widget_count);
  for (auto _ : state) {
    for (int i = 0; i < widget_count; ++i) {
      auto w = std::make_unique<IGO3DWidget>(p.names[i % layout_count]);
      // The tween lasts 20 s and the run 1000 / 60 = 16.7 s, so it is still moving on the last
      // frame.
      w->MoveTo(20.0f, w->GetX(), w->GetY(), 0.0f, 320.0f, 240.0f, 10.0f, static_cast<uint32_t>(i % 3));
      w->FadeIn(10.0f, 0.0f, 1.0f, 2.0f);
      w->StartBlink(0.2f, 1.0f, 40, 16.0f, 1, 1, 0.5f);
      widgets.push_back(std::move(w));
    }
    for (int f = 0; f < frame_count; ++f)
      for (auto& w : widgets) {
        w->Update(dt);
        w->UpdateFade(dt);
        w->UpdateBlink(dt);
      }
    benchmark::DoNotOptimize(widgets.back()->GetAlpha());
    widgets.clear();
  }
  // The factor is global and outlives this function, so it is put back to 1 for whatever runs
  // next.
  ui_set_aspect_factor(1.0f);
}

// The floor's widget: what the run needs and nothing more.
struct plain_widget {
  // Owned for one pass: allocated in the setup and freed after the last frame.
  uint8_t* block;
  float x, y, depth, tilt, rotation, spin;
  uint32_t alignment;
  matrix4x4 placement;
  float from[3], to[3], elapsed, duration;
  uint32_t easing;
  float alpha;
  float fade_left, fade_duration, fade_start, fade_change;
  float blink_left, blink_time, blink_half, blink_a, blink_b;
};

void plain_place(plain_widget& w, float k) {
  // Screen units become offsets from the centre (320, 240) with y turned upwards: x = 100, y = 80
  // gives -220 and 160, placed at -2.2 and 1.6 after the 0.01 scale.
  const float x0 = w.x - 320.0f, y0 = 240.0f - w.y;
  const float margin = 640.0f * 0.103f * 0.5f;
  float a = 0.0f;
  if (k != 1.0f) {
    // With k = 4/3 the margin is 32.96, so alignment 1 shifts by -106.67 + 10.99 = -95.68 and
    // alignment 2 by the same amount the other way. Alignment 3 stretches the offset itself to k *
    // x0.
    if (w.alignment == 1) a = -(320.0f * k - 320.0f) + (k * margin - margin);
    if (w.alignment == 2) a = (320.0f * k - 320.0f) - (k * margin - margin);
    if (w.alignment == 3) a = k * x0 - x0;
  }
  matrix4x4 rz, ry, rx, t, m;
  matrix4x4_from_axis_angle(rz, vector3d(0, 0, 1), w.spin);
  matrix4x4_from_axis_angle(ry, vector3d(0, 1, 0), w.rotation + 3.14159265f);
  matrix4x4_from_axis_angle(rx, vector3d(1, 0, 0), w.tilt - 1.5707963f);
  matrix4x4_translation(t, vector3d((x0 + a) * 0.01f, y0 * 0.01f, w.depth * 0.01f + 5.14f));
  matrix4x4_multiply(m, rz, ry);
  matrix4x4_multiply(m, m, rx);
  matrix4x4_multiply(w.placement, m, t);
}

void BM_floor(benchmark::State& state) {
  bench_pack& p = the_pack();
  resource_context_scope scope(&p.pack->slot);
  const float k = 4.0f / 3.0f;
  // The entries are reused by every pass, so the setup below must reset each running field.
  std::vector<plain_widget> widgets(widget_count);
  for (auto _ : state) {
    for (int i = 0; i < widget_count; ++i) {
      plain_widget& w = widgets[i];
      uint32_t size = 0;
      auto* rec = static_cast<uint8_t*>(
          resource_find(resource_key(p.names[i % layout_count], igo_widget_parameters_type), &size, nullptr));
      // Unsigned arithmetic: the record must be longer than 16 bytes or the count wraps round.
      const uint32_t bytes = size - 16;
      w.block = static_cast<uint8_t*>(mash_aligned_alloc(bytes, 64));
      std::memcpy(w.block, rec, bytes);
      const auto* r = reinterpret_cast<const IGO3DWidgetParameters*>(w.block);
      w.x = r->x, w.y = r->y, w.depth = r->depth, w.tilt = r->tilt, w.rotation = r->rotation, w.spin = r->spin;
      w.alignment = r->widescreen_alignment;
      plain_place(w, k);
      w.from[0] = w.x, w.from[1] = w.y, w.from[2] = 0.0f;
      w.to[0] = 320.0f, w.to[1] = 240.0f, w.to[2] = 10.0f;
      w.elapsed = 0.0f, w.duration = 20.0f, w.easing = static_cast<uint32_t>(i % 3);
      w.alpha = 1.0f;
      w.fade_left = 12.0f, w.fade_duration = 10.0f, w.fade_start = 0.0f, w.fade_change = 1.0f;
      w.blink_left = 16.5f, w.blink_time = 16.0f, w.blink_half = 16.0f / 80.0f, w.blink_a = 0.2f, w.blink_b = 1.0f;
    }
    for (int f = 0; f < frame_count; ++f)
      for (plain_widget& w : widgets) {
        w.elapsed += dt;
        const float u = w.elapsed / w.duration;
        // Halfway through, easing 1 gives log10(5.5) = 0.74, easing 0 gives 0.26 and the rest 0.5.
        // No clamp is needed because u ends near 0.83.
        const float e = w.easing == 1 ? std::log10(9.0f * u + 1.0f)
                        : w.easing == 0 ? 1.0f - std::log10(1.0f + 9.0f * (1.0f - u))
                                        : u;
        w.x = w.from[0] + (w.to[0] - w.from[0]) * e;
        w.y = w.from[1] + (w.to[1] - w.from[1]) * e;
        w.depth = w.from[2] + (w.to[2] - w.from[2]) * e;
        plain_place(w, k);
        w.fade_left -= dt;
        // fade_left starts at delay plus duration, 2 + 10, so alpha stays untouched for the first
        // two seconds; at 5 left it is 0.5.
        if (w.fade_left <= w.fade_duration)
          w.alpha = w.fade_start + w.fade_change * (w.fade_duration - w.fade_left) / w.fade_duration;
        w.blink_left -= dt;
        // Coming after the fade, the blink overrides its alpha once the half-second delay is over.
        // With 15.9 s left, 15.9 / 0.2 truncates to 79, odd, giving 1.0; with 15.7 left it is 78,
        // giving 0.2. The countdown ends near -0.17, which still truncates to 0; a longer run
        // could reach -1, where the conversion is undefined.
        if (w.blink_left <= w.blink_time)
          w.alpha = (static_cast<uint32_t>(w.blink_left / w.blink_half) & 1u) ? w.blink_b : w.blink_a;
      }
    benchmark::DoNotOptimize(widgets.back().alpha);
    for (plain_widget& w : widgets) mash_aligned_free(w.block);
  }
}

BENCHMARK(BM_widgets)->Name("widgets/ruvade/200_widgets_1000_frames")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_floor)->Name("widgets/floor/200_widgets_1000_frames")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_interleaved_main(argc, argv, {"floor"}); }
