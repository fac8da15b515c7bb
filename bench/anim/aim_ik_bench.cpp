// The aim IK's full look-at: eyes, head and spine of the generated biped
// turned toward a target that circles the body, as an aiming node runs it
// each frame after the animation posed the skeleton. The pose is put back
// before every call, as the animation would; BM_repose_only times that copy
// alone. Reported: microseconds per call (Time), smooth (bounded turns) and
// immediate; against a 16.6 ms frame a call takes Time / 16600 of it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "anim/ik/aim/aim_ik_rig.h"
#include "anim/mocomp/movement/biped_rig_test_support.h"
#include "entity_world_bench_scope.h"

namespace {

struct posed_biped {
  entity_world_scope world;
  biped_rig_test::biped biped;
  conglomerate* g = nullptr;
  aim_ik_rig rig;
  std::vector<matrix4x4> pose;

  posed_biped() {
    g = biped.load();
    if (g == nullptr) return;
    rig.bind(g);
    pose.assign(g->bone_matrices.data, g->bone_matrices.data + g->bone_matrices.count);
  }
  ~posed_biped() { biped.release(); }
  void repose() {
    for (size_t i = 0; i < pose.size(); ++i) g->bone_matrices.data[i] = pose[i];
  }
};


void BM_look_at_with_spine(benchmark::State& st) {
  const bool smooth = st.range(0) != 0;
  posed_biped b;
  if (b.g == nullptr) {
    st.SkipWithError("the biped did not load");
    return;
  }
  int frame = 0;
  for (auto _ : st) {
    b.repose();
    const float a = 0.05f * static_cast<float>(frame++);
    const vector3d t(3.0f * std::sin(a), 1.6f + 0.5f * std::sin(0.3f * a), 3.0f * std::cos(a));
    benchmark::DoNotOptimize(b.rig.look_at_with_spine(t, 0.04f, smooth, false));
  }
  st.SetLabel(smooth ? "smooth" : "immediate");
}
BENCHMARK(BM_look_at_with_spine)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_repose_only(benchmark::State& st) {
  posed_biped b;
  if (b.g == nullptr) {
    st.SkipWithError("the biped did not load");
    return;
  }
  for (auto _ : st) {
    b.repose();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_repose_only)->Unit(benchmark::kMicrosecond);

}  // namespace
