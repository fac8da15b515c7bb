// The mission success screen's lines: IGO3DDialogWidget::Clear and
// FillMissionSuccessLines over a progression registry of 200 listed
// objectives (50 global objectives, then 5 stages of 20 objectives with one
// sub-objective each), their lines formatted and their rewards split. Two
// references in the same run, each the same registry walk, the same line
// texts and the same split by weight over std::vectors of the values,
// pairs and group flags: "floor" keeps the texts as std::string, "texts"
// makes each line the text widget the dialog must draw ("objectives_text",
// typed out, hidden) and deletes it again, so it leaves only the dialog's
// own bookkeeping to compare. Reported in microseconds per fill; the goal
// is within 2x.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "bench_ratio.h"
#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"
#include "ui/dialogs/dialog_widget.h"
#include "ui/text/text.h"
#include "world/missions/objectives/mission_progression_data.h"

namespace {

// Times a dialog that builds its success lines from the global mission registry against two
// hand-written builds of the same lines. Each benchmark rebuilds that registry before its timed
// loop and destroys it afterwards. Inside the loop the last pass's lines are cleared first, so
// every pass starts empty. In the hand-written builds plain_lines::add gathers the lines one by
// one and split runs last, because it needs the sums over all of them.
constexpr int global_count = 50;
constexpr int stage_count = 5;
constexpr int objectives_per_stage = 20;

// Varies the data by index: objective 7 gets scores 1 and 2, and 1 + 7 % 4 = 4 points.
mission_objective_data* listed(mission_objective_data* o, int i) {
  o->description = mString(0, "Objective number %d of the mission", i);
  o->set_flag(mission_progression_data::flag_activated, true);
  o->init_tracking_scores(static_cast<float>(i % 3), static_cast<float>(i % 5));
  o->set_awarded_points(static_cast<float>(1 + i % 4), 0.0f, false);
  return o;
}

void build_registry() {
  // Dropped first so that a repeated run doesn't add to the objectives of an earlier one.
  mission_progression_registry::destroy();
  mission_progression_registry* reg = mission_progression_registry::instance();
  int n = 0;
  for (int i = 0; i < global_count; ++i) listed(reg->create_global_objective_data(i % 2 == 0, false, false, true), n++);
  for (int s = 0; s < stage_count; ++s) {
    mission_stage_data* stage = reg->create_stage_data(vector3d(0, 0, 0), vector3d(0, 0, 1));
    // Each pass lists a parent and its sub-objective, so 20 / 2 = 10 passes give 20 per stage.
    for (int i = 0; i < objectives_per_stage / 2; ++i) {
      mission_objective_data* o = listed(stage->create_child_data(i % 2 == 0, false, false, true), n++);
      listed(o->create_child_data(false, false, false, true), n++);
    }
  }
}

void BM_ours(benchmark::State& state) {
  build_registry();
  IGO3DPauselessDialogWidget d;
  int64_t sum = 0;
  for (auto _ : state) {
    d.Clear();
    d.FillMissionSuccessLines();
    sum += static_cast<int64_t>(d.lines.size());
  }
  benchmark::DoNotOptimize(sum);
  d.Clear();
  mission_progression_registry::destroy();
}

// Entry i of texts, values, pairs and groups belongs to the same line, and split relies on that.
template <bool widgets>
struct plain_lines {
  std::vector<std::string> texts;
  std::vector<IGO3DText*> widgets_made;
  ~plain_lines() { clear(); }
  // The vectors keep their capacity, so later passes don't pay again for growing them. The widgets
  // are owned here and must be deleted before their pointers are dropped.
  void clear() {
    texts.clear();
    for (IGO3DText* t : widgets_made) delete t;
    widgets_made.clear();
    values.clear();
    pairs.clear();
    groups.clear();
  }
  std::vector<int32_t> values;
  std::vector<std::pair<float, float>> pairs;
  std::vector<bool> groups;

  void add(const mission_objective_data& o, bool sub) {
    constexpr uint32_t shown = mission_progression_data::flag_activated | mission_progression_data::flag_displayable;
    // Both flags must be set; an objective with just one of them gets no line.
    if ((o.flags & shown) != shown) return;
    char head[64] = "";
    // A target of 4 gives "(4) " while the actual score is 0 and "(2/4) " once it is 2; a target
    // of 0 gives no head.
    if (o.target_score != 0.0f) {
      if (o.actual_score == 0.0f)
        std::snprintf(head, sizeof head, "(%d) ", static_cast<int>(o.target_score));
      else
        std::snprintf(head, sizeof head, "(%d/%d) ", static_cast<int>(o.actual_score),
                      static_cast<int>(o.target_score));
    }
    std::string text = "- ";
    if (sub) text += "  -";
    text += head;
    text += o.description.c_str();
    if constexpr (widgets) {
      auto* t = new IGO3DText(compute_string_hash("objectives_text"));
      t->SetText(mString(text.c_str()));
      t->typewriter = 1;
      t->ResetRevealFlags();
      t->SetVisible(false);
      widgets_made.push_back(t);
    }
    // Moved only now, since the widget branch above still reads the text.
    texts.push_back(std::move(text));
    // A failed objective weighs 0, so it takes no share while any weight sum is nonzero.
    values.push_back(o.has_flag(mission_progression_data::flag_failed) ? 0 : static_cast<int32_t>(o.awarded_points_a));
    pairs.emplace_back(o.actual_score, o.target_score);
    // Group 0 holds the required objectives and group 1 the others; split uses the flag as an
    // array index.
    groups.push_back(!o.has_flag(mission_progression_data::flag_required));
  }

  // Shares first among group 0 and second among group 1 by weight: weights 1 and 3 with a total of
  // 400 become 100 and 300.
  void split(double first, double second) {
    int64_t sums[2] = {0, 0}, counts[2] = {0, 0};
    for (size_t i = 0; i < values.size(); ++i) {
      sums[groups[i]] += values[i];
      ++counts[groups[i]];
    }
    // With no weight in either group, every line counts as 1, so three lines of a group share its
    // total evenly.
    if (sums[0] == 0 && sums[1] == 0) {
      std::fill(values.begin(), values.end(), 1);
      sums[0] = counts[0];
      sums[1] = counts[1];
    }
    const double totals[2] = {first, second};
    for (size_t i = 0; i < values.size(); ++i) {
      if (values[i] == 0) continue;
      const int g = groups[i];
      const double part = sums[g] == 0 ? 0.0 : values[i] * totals[g] / static_cast<double>(sums[g]);
      // Clamped before the cast because converting an out-of-range double to int32_t is undefined.
      // The cast drops fractions, so three equal shares of 100 are 33 each.
      values[i] = static_cast<int32_t>(std::clamp(part, -2147483648.0, 2147483647.0));
    }
  }
};

template <bool widgets>
void BM_floor(benchmark::State& state) {
  build_registry();
  const mission_progression_registry* reg = mission_progression_registry::instance();
  plain_lines<widgets> lines;
  int64_t sum = 0;
  for (auto _ : state) {
    lines.clear();
    for (const auto& [id, o] : reg->global_objectives)
      if (o != nullptr) lines.add(*o, false);
    for (const auto& [id, stage] : reg->stages)
      for (const auto& [oid, child] : stage->children) {
        // The type test must come before the downcast, and failing it also skips the child's own
        // children.
        if (!child->is_mission_objective_data()) continue;
        lines.add(*static_cast<const mission_objective_data*>(child), false);
        for (const auto& [sid, sub] : child->children)
          if (sub->is_mission_objective_data()) lines.add(*static_cast<const mission_objective_data*>(sub), true);
      }
    // With zero totals every value ends as 0, but the sums and divisions are still carried out.
    lines.split(0.0, 0.0);
    sum += static_cast<int64_t>(lines.texts.size());
  }
  benchmark::DoNotOptimize(sum);
  mission_progression_registry::destroy();
}

}  // namespace

BENCHMARK(BM_ours)->Name("mission_success_lines/ruvade/200_objectives")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_floor<false>)->Name("mission_success_lines/floor/200_objectives")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_floor<true>)->Name("mission_success_lines/texts/200_objectives")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return bench_ratio_interleaved_main(argc, argv, {"floor", "texts"}); }
