// Test support: behaviour machines put together in C++ (states, metastates,
// rules with condition texts, recording senses and commands) and a runner
// that stands in for a controller, so the machine model, the byte code and
// the update can be tested object by object (slim_text_machine_test_support.h
// builds the same objects from a machine text).
#pragma once

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ai/slim/runtime/slim_machine.h"
#include "ai/slim/runtime/slim_machine_runner.h"
#include "ai/slim/runtime/slim_manager.h"
#include "core/base/service_table.h"
#include "entity/model/services/game_state.h"

namespace slim_test {

using namespace slim;

// A runner that hands itself to senses and commands as the controller (an
// opaque pointer the kit's objects turn back).
class test_runner : public slim_machine_runner {
 public:
  test_runner() : slim_machine_runner(reinterpret_cast<slim_generic_controller*>(this)) {}
  static test_runner* of(slim_generic_controller* c) { return reinterpret_cast<test_runner*>(c); }

  bool is_ready() const override { return ready; }
  void on_state_enter(const slim_state* s) override { log.push_back("on_enter " + std::string(s ? s->name.c_str() : "-")); }
  void on_state_exit(const slim_state* s) override { log.push_back("on_exit " + std::string(s->name.c_str())); }

  // Gives the runner a machine as a controller's set_machine does.
  void run(const slim_machine* m) {
    machine = m;
    current_state = previous_state = nullptr;
    step_flags = 0;
    rebuild_sense_cache(m != nullptr ? m->max_senses : 0);
  }

  bool ready = true;
  std::vector<std::string> log;
  std::string tag;  // names the runner in shared logs
};

// A sense whose value tests set per runner (or for all), counting its
// evaluations.
class recording_sense : public slim_sense {
 public:
  explicit recording_sense(const char* name) : slim_sense(name, 0x7E57) {}
  bool evaluate(slim_generic_controller* c, uint32_t, float) const override {
    ++evaluations;
    if (trace != nullptr) trace->push_back(name.c_str());
    const auto it = per_runner.find(c);
    return it != per_runner.end() ? it->second : value;
  }
  void init() override { ++inits; }

  bool value = false;
  std::map<const slim_generic_controller*, bool> per_runner;
  mutable int evaluations = 0;
  mutable std::vector<std::string>* trace = nullptr;
  int inits = 0;
};

// A command that logs "<name> <phase> <dt>" into its runner's log and runs
// an optional action.
class recording_command : public slim_command {
 public:
  recording_command(const char* name, uint32_t phase_mask) : slim_command(name, phase_mask) {}
  void execute(slim_generic_controller* c, float dt, uint32_t phase) const override {
    ++runs;
    last_dt = dt;
    last_phase = phase;
    last_controller = c;
    if (c != nullptr && log_to_runner) {
      char text[64];
      std::snprintf(text, sizeof text, "%s %x %g", name.c_str(), phase, dt);
      test_runner::of(c)->log.push_back(text);
    }
    if (action) action(c, dt, phase);
  }
  void on_state_exit(slim_generic_controller* c) const override {
    if (c != nullptr && log_to_runner) test_runner::of(c)->log.push_back(std::string(name.c_str()) + " state_exit");
  }

  std::function<void(slim_generic_controller*, float, uint32_t)> action;
  bool log_to_runner = true;
  mutable int runs = 0;
  mutable float last_dt = -1.0f;
  mutable uint32_t last_phase = 0;
  mutable slim_generic_controller* last_controller = nullptr;
};

// Puts a machine together in member order: senses first, then rules with
// their commands, then states (and metastates) with their commands, as the
// builder lays them out. The kit owns every object.
class machine_kit {
 public:
  explicit machine_kit(const char* name) {
    machine_.name = name;
    machine_.name_hash = string_hash(name);
  }

  recording_sense* sense(const char* name) { return add(std::make_unique<recording_sense>(name)); }
  slim_state* state(const char* name, int32_t asg = ASG_STATE_TYPE_DONT_CARE) {
    return add(std::make_unique<slim_state>(name, asg, false, false));
  }
  slim_state* hub(const char* name) { return state(name, ASG_STATE_TYPE_HUB); }
  slim_metastate* metastate(const char* name, int8_t mode) { return add(std::make_unique<slim_metastate>(name, mode)); }
  slim_rule* rule(const char* name, slim_from_state* from, slim_state* to, const char* condition) {
    return add(std::make_unique<slim_rule>(name, from, to, condition));
  }
  recording_command* command(const char* name, uint32_t phases = 0) {
    return add(std::make_unique<recording_command>(name, phases));
  }
  // Places an object made unplaced, or one of another kit, as the next
  // member.
  void place(slim_base* object) { order_.push_back(object); }
  // Objects made now and placed later (a state a rule names before it).
  slim_state* unplaced_state(const char* name, int32_t asg = ASG_STATE_TYPE_DONT_CARE) {
    return keep(std::make_unique<slim_state>(name, asg, false, false));
  }
  slim_metastate* unplaced_metastate(const char* name, int8_t mode) {
    return keep(std::make_unique<slim_metastate>(name, mode));
  }

  // The member array, as the builder hands it over (not prepared).
  slim_machine* layout() {
    members_ = order_;
    members_.push_back(nullptr);
    machine_.members = members_.data();
    return &machine_;
  }
  // The member array, linked and compiled once.
  slim_machine* prepare() {
    prepare_machine(layout());
    return &machine_;
  }
  slim_machine* machine() { return &machine_; }

 private:
  template <typename T>
  T* keep(std::unique_ptr<T> object) {
    T* raw = object.get();
    owned_.push_back(std::move(object));
    return raw;
  }
  template <typename T>
  T* add(std::unique_ptr<T> object) {
    T* raw = keep(std::move(object));
    order_.push_back(raw);
    return raw;
  }

  slim_machine machine_;
  std::vector<std::unique_ptr<slim_base>> owned_;
  std::vector<slim_base*> order_;
  std::vector<slim_base*> members_;
};

// The game frame number the runtime reads, set by tests.
inline uint32_t g_test_frame = 1;
inline game_state_record frame_state() {
  game_state_record s = g_game_state;
  s.frame_count = &g_test_frame;
  return s;
}
class frame_scope {
 public:
  explicit frame_scope(uint32_t first = 1) : state_(frame_state()) { g_test_frame = first; }

 private:
  scoped_game_state state_;
};

}  // namespace slim_test
