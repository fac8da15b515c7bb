// The state machines' part of a frame for a crowd: 300 logic systems, each a
// base machine and two active layer machines (600 layers), over one loaded
// definition whose transition sets carry 10 rules each. Game code writes a
// few variables per machine, then every system updates and latches its
// machines. Reported: microseconds per frame and the share of a 16.6 ms
// frame (the goal is at most 5%).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "anim/als/definition/als_definition_test_support.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/animation_logic_system.h"
#include "fixtures/anim_data/als_writer.h"

namespace {

using namespace als;

constexpr int systems = 300;
constexpr int layers_per_system = 2;
constexpr int rules_per_set = 10;
constexpr int sets_per_state = 2;
constexpr int states_per_machine = 4;

uint32_t h(const std::string& s) { return compute_string_hash(s.c_str()); }

// Nine rules that hold on the variables written each frame, and a tenth that
// holds only while float `trigger` is above 0.5: most frames every rule of a
// set is read and nothing fires.
als_rules_desc set_rules(uint32_t trigger) {
  als_rules_desc rules;
  for (int i = 0; i < rules_per_set - 1; ++i) rules.push_back(als_rule_desc(4, {uint32_t(10 + i % 4), -1.0f}));
  rules.push_back(als_rule_desc(4, {trigger, 0.5f}));
  return rules;
}

als_machine_desc machine(const std::string& prefix, uint32_t layer_id) {
  als_machine_desc m;
  m.layer_id = layer_id;
  for (int s = 0; s < states_per_machine; ++s) {
    als_state_desc st;
    st.base_layer = layer_id == 0;
    st.name = prefix + std::to_string(s);
    st.category = prefix + "cat";
    st.flags = s == 0 ? uint32_t(INITIAL_STATE) : 0u;
    st.anim_name = st.name;
    for (int k = 0; k < sets_per_state; ++k) {
      als_entry_desc set;
      set.rules = set_rules(uint32_t(20 + k));
      set.priority = k;
      als_transition_desc t;
      t.kind = 0;
      t.targets.push_back({h(prefix + std::to_string((s + 1 + k) % states_per_machine)), 1.0f});
      set.transitions.push_back(t);
      st.entries.longs.push_back(set);
    }
    m.states.push_back(st);
  }
  als_category_desc c;
  c.name = prefix + "cat";
  m.categories.push_back(c);
  return m;
}

struct crowd {
  als_loaded_definition image;
  animation_logic_system_shared* definition = nullptr;
  std::vector<std::unique_ptr<animation_logic_system>> logic;
  std::vector<std::unique_ptr<state_machine>> machines;

  explicit crowd(const std::vector<uint8_t>& bytes) : image(bytes), definition(image.definition) {
    if (!definition) return;
    for (int i = 0; i < systems; ++i) {
      auto system = std::make_unique<animation_logic_system>();
      system->definition = definition;
      auto base = std::make_unique<base_state_machine>(system.get());
      system->base = base.get();
      base->init_started(system.get(), definition->base);
      machines.push_back(std::move(base));
      for (int l = 0; l < layers_per_system; ++l) {
        auto layer = std::make_unique<layer_state_machine>(system.get());
        layer->init_idle(system.get(), definition->layers.data[l]);
        layer->force_request(h("L" + std::to_string(l) + "_0"), 0);
        system->add_layer(layer.get());
        machines.push_back(std::move(layer));
      }
      logic.push_back(std::move(system));
    }
  }
  ~crowd() {
    // The machines go before the definition they point into.
    machines.clear();
    logic.clear();
  }

  void frame(int n) {
    for (size_t m = 0; m < machines.size(); ++m) {
      state_machine* machine = machines[m].get();
      for (uint32_t v = 10; v < 14; ++v) machine->set_float_variable(v, 1.0f);
      // Each machine fires a transition about one frame in 30.
      if ((n + static_cast<int>(m)) % 30 == 0) machine->set_float_variable(20 + (n & 1), 1.0f);
    }
    for (auto& system : logic) system->update_machines();
  }
};

std::vector<uint8_t> definition_image() {
  als_definition_desc d;
  d.base = machine("B", 0);
  for (int l = 0; l < layers_per_system; ++l) d.layers.push_back(machine("L" + std::to_string(l) + "_", l + 1));
  return als_write_definition(d);
}

void BM_AlsMachinesCrowdFrame(benchmark::State& state) {
  als_bind_definition_classes();
  crowd c(definition_image());
  if (!c.definition) {
    state.SkipWithError("the definition did not load");
    return;
  }
  int n = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) c.frame(n++);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double per_frame_us = seconds * 1e6 / static_cast<double>(state.iterations());
  state.counters["us_per_frame"] = per_frame_us;
  state.counters["pct_of_16.6ms"] = per_frame_us / 16600.0 * 100.0;
  state.counters["machines"] = static_cast<double>(c.machines.size());
  // How often a transition fires, over 30 more frames (not timed).
  int entries = 0;
  int active = 0;
  for (int k = 0; k < 30; ++k) {
    c.frame(n++);
    for (auto& m : c.machines) {
      entries += m->is_state_changed() ? 1 : 0;
      active += m->is_active() ? 1 : 0;
    }
  }
  state.counters["entries_per_frame"] = entries / 30.0;
  state.counters["active_machines"] = active / 30.0;
}
BENCHMARK(BM_AlsMachinesCrowdFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
