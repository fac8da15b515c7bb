#pragma once
// Test-only states for driving state machines: "machine_test_state" answers,
// frame by frame, the codes queued for its node name (106 when none is
// queued) and logs its life; "machine_test_launcher" is a launch_layer_state
// that launches nothing itself (tests link its layer by hand). Both bind to
// the factory's table of test classes.

#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "ai/framework/states/enhanced_state.h"
#include "ai/framework/states/bases/state_bases.h"
#include "ai/framework/states/state_factory.h"
#include "ai/data/state_graph.h"

namespace machine_test {

struct queued_exit {
  uint32_t code;
  uint32_t hand_over;
};

// What the test states do and saw.
struct script {
  std::map<uint32_t, std::deque<queued_exit>> exits;  // by node name
  std::vector<std::string> log;
  bool logging = true;

  void queue(uint32_t node, uint32_t code, uint32_t hand_over = 0) { exits[node].push_back({code, hand_over}); }
  void note(const char* what, const state_graph_node* node, uint32_t value) {
    if (!logging) return;
    char line[64];
    std::snprintf(line, sizeof line, "%s %08x %u", what, node != nullptr ? node->name : 0u, value);
    log.emplace_back(line);
  }
  void reset() {
    exits.clear();
    log.clear();
    logging = true;
  }
};

inline script& the_script() {
  static script s;
  return s;
}

// The next queued code of a node, after the base frame has had its say.
inline uint32_t scripted_frame(enhanced_state& state, const state_graph_node* node, uint32_t base) {
  script& s = the_script();
  s.note("frame", node, base);
  if (base != NO_EXIT) return base;
  auto it = node != nullptr ? s.exits.find(node->name) : s.exits.end();
  if (it == s.exits.end() || it->second.empty()) return NO_EXIT;
  const queued_exit next = it->second.front();
  it->second.pop_front();
  state.set_hand_over(next.hand_over);
  return next.code;
}

class scripted_state : public enhanced_state {
  MASH_CLASS(scripted_state, "machine_test_state", enhanced_state)

 public:
  scripted_state() {}
  void activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                uint32_t arg) override {
    enhanced_state::activate(m, n, previous, arg);
    the_script().note("activate", n, arg);
  }
  void deactivate(const state_graph_node* next) override {
    the_script().note("deactivate", node, 0);
    enhanced_state::deactivate(next);
  }
  uint32_t frame_advance(float dt) override {
    return scripted_frame(*this, node, enhanced_state::frame_advance(dt));
  }
  void resolve_exit(state_exit_record& out, float dt, uint32_t code) override {
    the_script().note("exit", node, code);
    enhanced_state::resolve_exit(out, dt, code);
  }
};

class scripted_launcher : public launch_layer_state {
  MASH_CLASS(scripted_launcher, "machine_test_launcher", launch_layer_state)

 public:
  scripted_launcher() {}
  void activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                uint32_t arg) override {
    enhanced_state::activate(m, n, previous, arg);
    the_script().note("activate", n, arg);
  }
  uint32_t frame_advance(float dt) override {
    return scripted_frame(*this, node, enhanced_state::frame_advance(dt));
  }
  void resolve_exit(state_exit_record& out, float dt, uint32_t code) override {
    the_script().note("exit", node, code);
    enhanced_state::resolve_exit(out, dt, code);
  }
};

inline void bind_test_states() {
  bind_test_state_class<scripted_state>();
  bind_test_state_class<scripted_launcher>();
}

}  // namespace machine_test
