#pragma once
// For the HUD's tests: an input manager holding one device, a keyboard or a
// pad, that binds the prompt tokens the test names and names each key by a
// function the test gives.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "core/strings/mstring.h"
#include "hwospc/input/devices/input_device.h"
#include "hwospc/input/input_mgr.h"

namespace hud_test {

class test_keys : public input_device {
 public:
  test_keys(bool keyboard, std::map<std::string, int> bindings, std::function<std::string(int)> names)
      : keyboard(keyboard), bindings(std::move(bindings)), names(std::move(names)) {}
  void get_control_name(mString& out, int code) override { out = names(code).c_str(); }
  void get_device_name(mString& out) override { out = "keys"; }
  uint32_t get_index() override { return keyboard ? 0 : 1; }
  int get_control_count() override { return 25; }
  uint32_t map_control(uint32_t id) override { return id; }
  float get_value(uint32_t, uint32_t) override { return 0.0f; }
  float get_previous_value(uint32_t, uint32_t) override { return 0.0f; }
  float get_delta(uint32_t, uint32_t) override { return 0.0f; }
  void poll() override {}
  bool is_keyboard() override { return keyboard; }
  int find_prompt_binding(mString token) override {
    auto it = bindings.find(token.c_str());
    return it != bindings.end() ? it->second : -1;
  }
  void device_operation(uint32_t, uint32_t, uint32_t, uint32_t) override {}
  void set_rumble(float) override {}
  void stop_rumble() override {}
  bool has_rumble() override { return false; }

  bool keyboard;
  std::map<std::string, int> bindings;
  std::function<std::string(int)> names;
};

// The input manager of the test while this lives (replaced by each use).
class input_in_use {
 public:
  input_in_use() = default;
  ~input_in_use() { clear(); }
  input_in_use(const input_in_use&) = delete;
  input_in_use& operator=(const input_in_use&) = delete;

  test_keys& use(bool keyboard, std::map<std::string, int> bindings, std::function<std::string(int)> names) {
    clear();
    mgr_ = new input_mgr;
    for (int i = 0; i < input_mgr::device_slot_count; ++i)
      if (input_device* d = mgr_->get_device(i)) mgr_->remove_device(d);
    auto* keys = new test_keys(keyboard, std::move(bindings), std::move(names));
    mgr_->add_device(keys);
    g_input_mgr = mgr_;
    return *keys;
  }
  void clear() {
    if (g_input_mgr == mgr_) g_input_mgr = nullptr;
    delete mgr_;
    mgr_ = nullptr;
  }

 private:
  input_mgr* mgr_ = nullptr;
};

}  // namespace hud_test
