#pragma once
// For the options panels' tests: the front-end fixture with the game's two
// switched settings (autosave, camera invert) kept by the test, and a pad
// whose two menu axes (slots 30 and 26) the test holds.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audio/game_sound_objects.h"
#include "core/strings/string_hash.h"
#include "hwospc/input/input_mgr.h"
#include "hwospc/input/input_test_support.h"
#include "ui/front_end/front_end_test_support.h"

namespace panels_test {

struct game_settings {
  bool autosave = true;
  bool camera_inverted = false;
  static game_settings& now() {
    static game_settings s;
    return s;
  }
};

inline ui_game_services settings_services() {
  ui_game_services s = front_end_test::fake_services();
  s.autosave_enabled = [] { return game_settings::now().autosave; };
  s.set_autosave_enabled = [](bool on) { game_settings::now().autosave = on; };
  s.camera_inverted = [] { return game_settings::now().camera_inverted; };
  s.set_camera_inverted = [](bool on) { game_settings::now().camera_inverted = on; };
  return s;
}

// The input manager of the test with one pad; control 5 of the pad feeds
// slot 30, control 6 slot 26, both analog.
class pad_axes {
 public:
  static constexpr uint32_t first_control = 5;
  static constexpr uint32_t second_control = 6;
  pad_axes() : saved_(g_input_mgr) {
    manager_ = new input_mgr;
    for (int i = 0; i < input_mgr::device_slot_count; ++i)
      if (input_device* d = manager_->get_device(i)) manager_->remove_device(d);
    pad_ = new fake_device(input_mgr::pad_device);
    manager_->add_device(pad_);
    manager_->bind_control(30, input_mgr::pad_device, first_control);
    manager_->bind_control(26, input_mgr::pad_device, second_control);
    manager_->set_control_analog(30, true);
    manager_->set_control_analog(26, true);
    g_input_mgr = manager_;
  }
  ~pad_axes() {
    g_input_mgr = saved_;
    delete manager_;
  }
  pad_axes(const pad_axes&) = delete;
  pad_axes& operator=(const pad_axes&) = delete;
  void hold(float first, float second = 0.0f) {
    pad_->value[first_control] = first;
    pad_->value[second_control] = second;
    manager_->poll_devices();  // as the frame's poll, into the input record
  }
  input_mgr& manager() { return *manager_; }

 private:
  input_mgr* saved_;
  input_mgr* manager_;
  fake_device* pad_;
};

// The names of the events posted on the global sound object, by hash.
inline std::vector<uint32_t> posted_sounds() {
  std::vector<uint32_t> out;
  for (const sound_object_call& c : sound_object_calls())
    if (c.kind == sound_object_call::post && c.object == 0x10000000u) out.push_back(c.name);
  return out;
}
inline uint32_t sound(const char* name) { return compute_string_hash(name); }

class panel_fixture : public front_end_test::front_end_fixture {
 protected:
  void SetUp() override {
    front_end_fixture::SetUp();
    game_settings::now() = game_settings();
    sound_object_calls_clear();
  }
  scoped_install<ui_game_services> settings{ui_game_links, settings_services()};
};

}  // namespace panels_test
