// The frame's als_mocomp step over 1,000 motion compensators of the combat
// and synchronised families mixed, inline and with 4 job workers, against
// als::use_anim_only on the same actors in the same run.
//
// The crowd: 100 synchronised pairs (200 compensators: sync, momentum sync
// and S-turn sync in turn; master and slave run the same class, so each
// pair is worked on once a frame by the slave's instance, which moves both
// actors) and 800 actors of the combat classes (the move and face variants,
// momentum, swing attack and radial moves). Every actor plays a looping
// one-hour animation advanced by dt each frame (the move and face family
// runs on animation time) and its root motion steps it 0.01
// forward, so each frame the pairs drift apart by their root motion and the
// alignment closes them again; the combat actors are carried toward a
// destination 40 units ahead and turned toward a facing. The travelling
// pairs slide and turn (momentum sync: "apply_slide", both actors turned;
// S-turn: the second actor turned).
//
// A frame is what the logic systems' frame pass does with the compensators:
// pre_update of each, the instance queued for the als_mocomp jobs, and the
// animation jobs' submission (animation_submit_jobs), which runs every
// synchronised compensator in one job and spreads the rest. use_anim_only
// goes through the same step on the same actors.
//
// "allocs_per_frame" (heap allocations after a warm-up, through the link's
// wrap of the heap) must read 0; "allocs_in_setup" shows the count is live.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "anim/als/als_variable_names.h"
#include "anim/jobs/animation_jobs.h"
#include "anim/jobs/animation_jobs_test_support.h"
#include "anim/mocomp/mocomp_interfaces_test_support.h"
#include "anim/mocomp/combat/combat_momentum.h"
#include "anim/mocomp/combat/combat_radial.h"
#include "anim/mocomp/combat/combat_swing.h"
#include "anim/mocomp/movement/move_and_face/move_and_face_variants.h"
#include "anim/mocomp/sync/sync_momentum.h"
#include "anim/mocomp/sync/sync_move_and_face.h"
#include "anim/mocomp/sync/sync_side_test_support.h"
#include "bench_ratio.h"
#include "entity_world_bench_scope.h"
#include "heap_count_wrap.h"

namespace {

constexpr int pair_count = 100;
constexpr int combat_count = 800;
constexpr float dt = 1.0f / 30.0f;

using sync_test::h;
using sync_test::side;

const uint32_t sync_classes[] = {
    als::sync_move_and_face::mash_class_hash,
    als::momentum_sync_move_and_face::mash_class_hash,
    als::sturn_sync_move_and_face::mash_class_hash,
};
// The combat classes: the move and face variants and the momentum, swing
// attack and radial moves.
const uint32_t combat_classes[] = {
    als::combat_move_and_face::mash_class_hash,
    als::combat_move_only::mash_class_hash,
    als::combat_face_only::mash_class_hash,
    als::combat_move_and_face_with_attack::mash_class_hash,
    als::combat_face_only_with_attack::mash_class_hash,
    als::momentum_combat_move_and_face::mash_class_hash,
    als::swing_attack_move_and_face::mash_class_hash,
    als::combat_radial_move_and_face::mash_class_hash,
};
constexpr uint32_t combat_class_count = sizeof(combat_classes) / sizeof(combat_classes[0]);

struct crowd {
  crowd() {
    animation_manager_clear();
    anim.duration = 3600.0f;
    anim.frames = 108000;
    anim.loops = true;
    for (int k = 0; k < pair_count; ++k) {
      const uint32_t cls = sync_classes[k % 3];
      side& master = add(cls, static_cast<float>(k % 20) * 4.0f, static_cast<float>(k / 20) * 4.0f, 0.0f);
      side& slave = add(cls, static_cast<float>(k % 20) * 4.0f + 1.5f, static_cast<float>(k / 20) * 4.0f, 1.2f);
      slave.follow(master);
      for (side* s : {&master, &slave}) {
        s->params().set_int(h("apply_slide"), k % 3 == 1 ? 1 : 0);
        s->params().set_float(h("slide_speed_max"), 0.5f);
        s->params().set_int(h("apply_turn"), k % 3 == 1 ? 3 : (k % 3 == 2 ? 2 : 0));
        s->params().set_float(h("reorient_to_vertical_speed"), 0.5f);
      }
      master.params().set_int(h("sync_lock_pos"), k % 2);
    }
    for (int i = 0; i < combat_count; ++i) {
      const float heading = static_cast<float>(i) * 0.61f;
      const vector3d forward(std::sin(heading), 0.0f, std::cos(heading));
      side& s = add(combat_classes[i % combat_class_count], static_cast<float>(i % 40), 100.0f + static_cast<float>(i / 40), heading);
      const vector3d at = s.position();
      s.base.set_vector_variable(als_var::DESIRED_DESTINATION,
                                 vector3d(at.x + 40.0f * forward.x, 0.0f, at.z + 40.0f * forward.z));
      s.base.set_vector_variable(als_var::DESIRED_FORWARD_VECTOR, forward);
    }
    for (auto& s : sides) {
      s->anim = anim;
      s->play();
      s->step(0.0f, 0.0f, 0.01f);
    }
  }
  ~crowd() {
    sides.clear();
    animation_manager_clear();
  }
  side& add(uint32_t cls, float x, float z, float heading) {
    sides.push_back(std::make_unique<side>(cls));
    side& s = *sides.back();
    s.place(vector3d(x, 0.0f, z), vector3d(std::sin(heading), 0.0f, std::cos(heading)));
    s.state.mocomp_hash = cls;
    own_class.push_back(cls);
    return s;
  }
  // Every actor's compensator of its own class, or of use_anim_only.
  void build(bool reference) {
    for (size_t i = 0; i < sides.size(); ++i) {
      sides[i]->state.mocomp_hash = reference ? als::use_anim_only::mash_class_hash : own_class[i];
      sides[i]->start();
    }
  }
  void frame() {
    anim_time += dt;
    for (auto& s : sides) {
      s->set_time(anim_time);
      als::motion_compensator* m = s->mocomp();
      m->pre_update(dt);
      animation_manager_add_mocomp(m, dt);
    }
    animation_submit_jobs(true);
  }

  entity_world_scope entities;
  mocomp_test::fake_interfaces interfaces;
  controller_test::fake_anim anim;
  std::vector<std::unique_ptr<side>> sides;
  std::vector<uint32_t> own_class;
  float anim_time = 0.0f;
};

void mocomp_step(benchmark::State& st, bool reference, int workers) {
  const uint32_t allocations_at_start = heap_allocations.load();
  std::optional<animation_job_queue_scope> queue;
  if (workers > 0) queue.emplace(workers);
  crowd c;
  c.build(reference);
  const uint32_t setup_allocations = heap_allocations.load() - allocations_at_start;
  for (int i = 0; i < 30; ++i) c.frame();  // warm: every lazily made record and list exists
  const uint32_t allocations_before = heap_allocations.load();
  for (auto _ : st) c.frame();
  const uint32_t allocations = heap_allocations.load() - allocations_before;
  const double frames = static_cast<double>(st.iterations());
  st.counters["ns_per_mocomp"] = benchmark::Counter(frames * static_cast<double>(c.sides.size()) * 1e-9,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  st.counters["allocs_per_frame"] = frames > 0 ? static_cast<double>(allocations) / frames : 0.0;
  st.counters["allocs_in_setup"] = static_cast<double>(setup_allocations);
}

void BM_inline(benchmark::State& st) { mocomp_step(st, false, 0); }
void BM_inline_anim_only(benchmark::State& st) { mocomp_step(st, true, 0); }
void BM_jobs(benchmark::State& st) { mocomp_step(st, false, 4); }
void BM_jobs_anim_only(benchmark::State& st) { mocomp_step(st, true, 4); }
BENCHMARK(BM_inline)->Name("combat_and_sync_inline/ruvade")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_inline_anim_only)->Name("combat_and_sync_inline/use_anim_only")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_jobs)->Name("combat_and_sync_4_workers/ruvade")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_jobs_anim_only)
    ->Name("combat_and_sync_4_workers/use_anim_only")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench_ratio_interleaved_main(argc, argv, {"use_anim_only"}); }
