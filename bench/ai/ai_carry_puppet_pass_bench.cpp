// 600 AI frames' module passes (the frame pass, the post-frame pass and the
// carry commands queued for the main thread after them) over 200 idle
// civilians with carry and puppet modules (each offering itself for a
// pick-up, so its prompt step runs every frame) plus 20 active carries (20
// carriers each holding one more civilian, whose animation system is a
// scripted stand-in). Against the same actors with bare modules of the same
// kinds (15 and 9) in the same run: modules that stand in the same passes
// and want the same frames but do nothing in them. On the job queue's three
// workers ("ruvade", "bare") and with jobs off ("inline" group).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "ai/civilian/carry/carry_main_thread.h"
#include "ai/civilian/carry/std_carry_inode.h"
#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/actor_core/info_node.h"
#include "ai/framework/actor_core/module_passes.h"
#include "ai/framework/ai_frame.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "ai/puppet/std_puppet_inode.h"
#include "bench_ratio.h"
#include "core/base/process_flags.h"
#include "entity/actor/actor_services.h"
#include "entity_world_bench_scope.h"
#include "fixtures/crowd_kit/ai_trace_runner.h"

namespace {

constexpr uint32_t idle_count = 200;
constexpr uint32_t carry_count = 20;
constexpr uint32_t frames = 600;
constexpr float frame_time = 1.0f / 30.0f;
constexpr uint32_t puppet_kind = 9;
constexpr uint32_t carry_kind = 15;

// A module of a given kind in the passes its real counterpart stands in,
// wanting the frames that one wants now, doing nothing in them.
class bare_module : public info_node {
 public:
  explicit bare_module(uint32_t module_kind) { kind = module_kind; }
  bool registers_for_pass(uint32_t pass) const override { return mirror->registers_for_pass(pass); }
  bool wants_frame(uint32_t pass) const override { return wants[pass & 1]; }
  const info_node* mirror = nullptr;  // set once the real module is made
  bool wants[2] = {false, false};
};

struct civilian {
  explicit civilian(uint32_t i, bool animated) : body("civilian") {
    body.core->owner = &body;
    body.core->alive = 1;
    body.core->team = 3;
    body.core->flags |= ai_core_flags::region_exempt;
    body.set_abs_position(vector3d(static_cast<float>(i % 20) * 3.0f, 0.0f, static_cast<float>(i / 20) * 3.0f));
    carry = static_cast<std_carry_inode*>(body.core->add_inode(new std_carry_inode()));
    puppet = static_cast<std_puppet_inode*>(body.core->add_inode(new std_puppet_inode()));
    if (animated) {
      als = static_cast<als_inode*>(body.core->add_inode(new als_inode()));
      als->system = &anim.system;
    }
    carry->set_allow_pickup(1);
    bare_carry.mirror = carry;
    bare_puppet.mirror = puppet;
    bare_carry.set_owner(body.core);
    bare_puppet.set_owner(body.core);
  }
  ~civilian() {
    if (als != nullptr) als->system = nullptr;
  }
  // Which of the two sets stands in the passes; the bare ones take the real
  // ones' answers of this moment.
  void use_modules(bool real) {
    for (uint32_t pass = 0; pass < 2; ++pass) bare_carry.wants[pass] = carry->wants_frame(pass);
    info_node* in[2] = {carry, puppet};
    info_node* out[2] = {&bare_carry, &bare_puppet};
    if (!real) std::swap(in, out);
    for (info_node* m : out) m->unregister_frame_lists();
    for (info_node* m : in) m->register_frame_lists();
  }
  als_stand_in::scripted_system anim{9};
  ai_test::ai_actor body;
  std_carry_inode* carry;
  std_puppet_inode* puppet;
  als_inode* als = nullptr;
  bare_module bare_carry{carry_kind};
  bare_module bare_puppet{puppet_kind};
};

struct scene {
  scene() {
    install_actor_ai_services();
    for (uint32_t i = 0; i < idle_count; ++i) idle.push_back(std::make_unique<civilian>(i, false));
    for (uint32_t i = 0; i < carry_count; ++i) {
      carriers.push_back(std::make_unique<civilian>(idle_count + i, false));
      carried.push_back(std::make_unique<civilian>(idle_count + i, true));
      carried.back()->body.core->flags |= ai_core_flags::slave;
      carriers.back()->carry->pick_up_ai(carried.back()->carry, false);
    }
    jobs = std::make_unique<ai_jobs_scope>(3);
  }
  ~scene() {
    jobs.reset();
    for (auto& c : carriers) c->carry->drop_all();
    carried.clear();
    carriers.clear();
    idle.clear();
    actor_ai.reset();
  }
  void use_modules(bool real) {
    for (auto* list : {&idle, &carriers, &carried})
      for (auto& c : *list) c->use_modules(real);
  }
  uint32_t active_carries() const {
    uint32_t n = 0;
    for (const auto& c : carriers) n += c->carry->carried_actors.size();
    return n;
  }

  std::vector<std::unique_ptr<civilian>> idle, carriers, carried;
  std::unique_ptr<ai_jobs_scope> jobs;
};
scene* g_scene = nullptr;

void run_frames(benchmark::State& state, bool real, bool with_jobs) {
  scene& s = *g_scene;
  if (s.active_carries() != carry_count) {
    state.SkipWithError("the carries were not made");
    return;
  }
  s.use_modules(real);
  jobs_enabled = with_jobs;
  for (auto _ : state) {
    for (uint32_t f = 0; f < frames; ++f) {
      ai_module_pass(frame_time, module_frame_pass);
      ai_module_pass(frame_time, module_post_frame_pass);
      carry_run_queued();
    }
  }
  jobs_enabled = true;
  s.use_modules(true);
  state.counters["carries"] = s.active_carries();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * frames);
}

void modules_jobs(benchmark::State& state) { run_frames(state, true, true); }
void bare_jobs(benchmark::State& state) { run_frames(state, false, true); }
void modules_inline(benchmark::State& state) { run_frames(state, true, false); }
void bare_inline(benchmark::State& state) { run_frames(state, false, false); }

BENCHMARK(modules_jobs)->Name("carry_puppet_frames/ruvade")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(bare_jobs)->Name("carry_puppet_frames/bare")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(modules_inline)->Name("carry_puppet_frames_inline/ruvade")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(bare_inline)->Name("carry_puppet_frames_inline/bare")->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The module classes are bound before the world fills the class registry.
  bind_ai_core_mash_classes();
  bind_carry_mash_classes();
  return entity_world_bench_main(argc, argv, g_scene, {"bare"});
}
