#pragma once
// A scripted layer machine for tests of AI code that drives animation: the
// test sets its current state, whether it is active or leaving a state, the
// time left in its animation (looping or not), its length and progress, its
// named values and event times; the machine records every request and
// numbered variable written. It plugs into a detached logic system as one of
// its layers, so code reaches it as it reaches a real layer machine.

#include <cstdint>
#include <map>
#include <vector>

#include "anim/als/animation_logic_system.h"
#include "anim/als/machine/als_state_machine.h"

namespace als_stand_in {

struct request_record {
  uint32_t name;
  bool forced;
  uint32_t option;  // the flag of a plain request, the word of a forced one
};

class scripted_layer : public als::layer_state_machine {
 public:
  explicit scripted_layer(uint32_t layer) : als::layer_state_machine(nullptr), layer_id(layer) {}

  // ---- what the test scripts ----
  uint32_t layer_id;
  uint32_t current = 0;
  uint32_t current_category = 0;  // the category of the current state
  bool running = true;
  uint32_t leaving = 0;  // the name it reports leaving; 0: none
  uint32_t pending = 0;  // a name with a request pending; 0: none
  bool looping = false;
  float time_left = 1.0f;
  float length = 0.0f;
  float progress = 0.0f;
  std::map<uint32_t, float> floats;
  std::map<uint32_t, int32_t> ints;
  std::map<uint32_t, uint32_t> hashes;
  std::map<uint32_t, float> event_times;
  std::vector<uint32_t> categories;  // the categories its definition holds

  // ---- what it records ----
  std::vector<request_record> requests;
  std::vector<std::pair<uint32_t, float>> float_writes;
  std::vector<std::pair<uint32_t, vector3d>> vector_writes;
  uint32_t exit_requests = 0;
  std::vector<float> speeds;  // playback speeds set

  uint32_t get_layer_id() const override { return layer_id; }
  bool is_active() const override { return running; }
  string_hash* get_category_name(string_hash* out) const override {
    *out = string_hash(current_category);
    return out;
  }
  string_hash* get_state_name(string_hash* out) const override {
    *out = string_hash(current);
    return out;
  }
  void request(uint32_t name, als::animation_logic_system*, bool flag) override {
    requests.push_back({name, false, flag ? 1u : 0u});
  }
  void force_request(uint32_t name, uint32_t word) override { requests.push_back({name, true, word}); }
  void request_exit() override { ++exit_requests; }
  // A named value of the current state: any scripted float, int or hash.
  bool has_param(uint32_t name) const override {
    return floats.count(name) != 0 || ints.count(name) != 0 || hashes.count(name) != 0;
  }
  bool has_category(uint32_t name) const override {
    for (uint32_t c : categories)
      if (c == name) return true;
    return false;
  }
  bool is_leaving_category(uint32_t name) const override { return leaving != 0 && name == leaving; }
  bool is_request_pending_for(uint32_t name) const override { return pending != 0 && name == pending; }
  float get_time_remaining(bool allow_looping, bool) const override {
    return looping && !allow_looping ? -1.0f : time_left;
  }
  float get_anim_length() const override { return length; }
  float get_anim_phase() const override { return progress; }
  float get_float_param_or_default(uint32_t name, float fallback, bool* found) const override {
    auto it = floats.find(name);
    if (found) *found = it != floats.end();
    return it != floats.end() ? it->second : fallback;
  }
  int32_t get_int_param_or_default(uint32_t name, int32_t fallback, bool* found) const override {
    auto it = ints.find(name);
    if (found) *found = it != ints.end();
    return it != ints.end() ? it->second : fallback;
  }
  uint32_t* get_hash_param_or_default(uint32_t* out, uint32_t name, uint32_t fallback, bool* found) const override {
    auto it = hashes.find(name);
    if (found) *found = it != hashes.end();
    *out = it != hashes.end() ? it->second : fallback;
    return out;
  }
  float get_time_to_event(uint32_t name, bool* found, bool, als::event_value*) const override {
    auto it = event_times.find(name);
    if (found) *found = it != event_times.end();
    return it != event_times.end() ? it->second : -1.0f;
  }
  // Every name through the scripted times above.
  void get_times_to_events(const uint32_t* names, uint32_t count, float* times, bool* found) const override {
    als::state_machine_interface::get_times_to_events(names, count, times, found);
  }
  void set_float_variable(uint32_t index, float value) override { float_writes.push_back({index, value}); }
  void set_anim_speed(float speed) override { speeds.push_back(speed); }
  void set_vector_variable(uint32_t index, const vector3d& value) override {
    vector_writes.push_back({index, value});
  }
};

// A detached logic system whose base machine and one further layer are
// scripted. The system does not own them.
struct scripted_system {
  als::animation_logic_system system;
  scripted_layer base{0};
  scripted_layer layer;

  explicit scripted_system(uint32_t layer_id = 3) : layer(layer_id) {
    // The base machine slot takes a base machine; the scripted base answers
    // through the layer list, which the system searches for its id too.
    system.base = nullptr;
    system.add_layer(&base);
    system.add_layer(&layer);
  }
  ~scripted_system() {
    system.layers[0] = nullptr;
    system.layers[1] = nullptr;
    system.layer_count = 0;
    system.base = &system.base_machine;
  }
};

}  // namespace als_stand_in
