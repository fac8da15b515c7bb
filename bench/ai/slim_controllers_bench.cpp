// Behaviour controllers at work against the bare calls they make, in the
// same run: 1,000 actor controllers run a ring of 20 states (each state has
// an enter, an update and an exit command and two rules, "hold & go" and
// "go"), one frame being a step and a frame_update of every controller. The
// reference loop makes exactly the same virtual sense and command calls
// (checked by counting before timing) with the state index in a plain
// array; the difference is what the controllers' runner (sense cache, rule
// byte code, state lists, the state-graph request checks) costs, divided by
// 1,000 for the overhead per controller.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <memory>
#include <vector>

#include "ai/modules/ai_basic_inode.h"
#include "ai/slim/runtime/controllers.h"
#include "ai/slim/runtime/slim_machine_test_support.h"
#include "bench_ratio.h"

namespace {

constexpr int controller_count = 1000;
constexpr int state_count = 20;
constexpr float frame_dt = 1.0f / 30.0f;

// The frame the senses read: "go" holds on every fourth frame.
uint32_t g_frame = 1;

class frame_sense : public slim::slim_sense {
 public:
  frame_sense(const char* name, uint32_t period) : slim::slim_sense(name, 0x42), period_(period) {}
  bool evaluate(slim::slim_generic_controller*, uint32_t, float) const override {
    ++calls;
    return period_ != 0 && g_frame % period_ == 0;
  }
  mutable uint64_t calls = 0;

 private:
  uint32_t period_;
};

class counting_command : public slim::slim_command {
 public:
  counting_command(const char* name, uint32_t phases) : slim::slim_command(name, phases) {}
  void execute(slim::slim_generic_controller*, float dt, uint32_t) const override {
    ++calls;
    time += dt;
  }
  mutable uint64_t calls = 0;
  mutable float time = 0.0f;
};

struct ring_world {
  ring_world() : frames(slim_test::g_test_frame) {
    hold = std::make_unique<frame_sense>("hold", 0);
    go = std::make_unique<frame_sense>("go", 4);
    kit.place(hold.get());
    kit.place(go.get());
    for (int i = 0; i < state_count; ++i) states.push_back(kit.unplaced_state(("s" + std::to_string(i)).c_str()));
    for (int i = 0; i < state_count; ++i) {
      kit.rule("held", states[i], states[(i + 2) % state_count], "hold & go");
      kit.rule("next", states[i], states[(i + 1) % state_count], "go");
    }
    for (int i = 0; i < state_count; ++i) {
      kit.place(states[i]);
      for (uint32_t phase : {slim::SLIM_PHASE_ENTER, slim::SLIM_PHASE_UPDATE, slim::SLIM_PHASE_EXIT}) {
        commands.push_back(std::make_unique<counting_command>("c", phase));
        kit.place(commands.back().get());
      }
    }
    machine = kit.prepare();
    for (int i = 0; i < controller_count; ++i) {
      auto c = std::make_unique<slim::slim_actor_controller>("", nullptr, 0, nullptr);
      c->set_owner_node(&node, false);
      c->host = reinterpret_cast<enhanced_state*>(&host_word);
      c->als_node = reinterpret_cast<info_node*>(&host_word);
      c->set_machine(machine);
      controllers.push_back(std::move(c));
    }
  }
  ~ring_world() {
    for (auto& c : controllers) c->reset_and_clear_machine();
  }
  const counting_command* command(int state, int which) const { return commands[state * 3 + which].get(); }
  uint64_t calls() const {
    uint64_t n = hold->calls + go->calls;
    for (const auto& c : commands) n += c->calls;
    return n;
  }

  slim_test::frame_scope frames;
  slim_test::machine_kit kit{"ring"};
  std::unique_ptr<frame_sense> hold, go;
  std::vector<slim::slim_state*> states;
  std::vector<std::unique_ptr<counting_command>> commands;
  const slim::slim_machine* machine = nullptr;
  ai_basic_inode node;
  int host_word = 0;
  std::vector<std::unique_ptr<slim::slim_actor_controller>> controllers;
};

void controllers_frame(ring_world& w) {
  slim_test::g_test_frame = ++g_frame;
  for (auto& c : w.controllers) {
    c->step(frame_dt, 0);
    c->frame_update(frame_dt);
  }
}

// The same calls with the state in a plain array: enter commands at the
// step after entering, then the two rules' senses ("hold" first; "go" only
// for the second rule, as "hold" is false), then exit or update.
struct bare_ring {
  std::vector<int> state = std::vector<int>(controller_count, -1);
  std::vector<uint8_t> entering = std::vector<uint8_t>(controller_count, 0);
  std::vector<float> time = std::vector<float>(controller_count, 0.0f);
};

void bare_frame(ring_world& w, bare_ring& r) {
  slim_test::g_test_frame = ++g_frame;
  const slim::slim_sense* hold = w.hold.get();
  const slim::slim_sense* go = w.go.get();
  for (int i = 0; i < controller_count; ++i) {
    slim::slim_generic_controller* c = w.controllers[i].get();
    int& s = r.state[i];
    if (s < 0) {
      s = 0;
      r.entering[i] = 1;
      r.time[i] = 0.0f;
    }
    if (r.entering[i]) {
      r.entering[i] = 0;
      w.command(s, 0)->execute(c, r.time[i], slim::SLIM_PHASE_ENTER);
    }
    const bool held = hold->evaluate(c, 0, frame_dt);
    bool next = !held && go->evaluate(c, 1, frame_dt);
    if (held) next = go->evaluate(c, 1, frame_dt);
    if (next) {
      w.command(s, 2)->execute(c, r.time[i], slim::SLIM_PHASE_EXIT);
      for (int k = 0; k < 3; ++k) w.command(s, k)->on_state_exit(c);
      s = (s + 1) % state_count;
      r.entering[i] = 1;
      r.time[i] = 0.0f;
    } else {
      w.command(s, 1)->execute(c, frame_dt, slim::SLIM_PHASE_UPDATE);
      r.time[i] += frame_dt;
    }
  }
}

// Both ways make the same calls over a few hundred frames from the start.
bool same_calls() {
  uint64_t ours = 0, bare = 0;
  {
    ring_world w;
    g_frame = 1;
    for (int f = 0; f < 300; ++f) controllers_frame(w);
    ours = w.calls();
  }
  {
    ring_world w;
    bare_ring r;
    g_frame = 1;
    for (int f = 0; f < 300; ++f) bare_frame(w, r);
    bare = w.calls();
  }
  if (ours != bare) std::fprintf(stderr, "slim_controllers: %llu calls against %llu\n",
                                 static_cast<unsigned long long>(ours), static_cast<unsigned long long>(bare));
  return ours == bare;
}

void slim_controllers_ruvade(benchmark::State& state) {
  if (!same_calls()) {
    state.SkipWithError("the controllers and the bare loop make different calls");
    return;
  }
  ring_world w;
  for (auto _ : state) controllers_frame(w);
  state.SetItemsProcessed(state.iterations() * controller_count);
}

void slim_controllers_virtual(benchmark::State& state) {
  ring_world w;
  bare_ring r;
  for (auto _ : state) bare_frame(w, r);
  state.SetItemsProcessed(state.iterations() * controller_count);
}

BENCHMARK(slim_controllers_ruvade)->Name("slim_controllers/ruvade/1000x20")->Unit(benchmark::kMicrosecond);
BENCHMARK(slim_controllers_virtual)->Name("slim_controllers/virtual/1000x20")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"virtual"}); }
