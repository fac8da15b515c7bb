#pragma once
// A pad that plays a pad script through the pad stand-in, for tests above
// the input layer: the game counts as existing, pad 0 is plugged in, and an
// input manager made with it is published in g_input_mgr while this lives.
// Each frame, show() gives the pad the frame's state and polls the devices,
// as the start of an application tick does.

#include <memory>

#include "hwospc/input/input_game_services.h"
#include "hwospc/input/input_mgr.h"
#include "hwospc/input/pad_script.h"
#include "xinput/xinput_control.h"

class scripted_pad {
 public:
  scripted_pad() : saved_manager_(g_input_mgr), saved_created_(input_devices_created) {
    input_game_services game{};
    game.game_exists = [] { return true; };
    game_ = std::make_unique<scoped_install<input_game_services>>(input_game, game);
    xinput_control_reset();
    xinput_control_set_connected(0, true);
    input_devices_created = false;  // the manager looks for pads afresh
    manager_ = new input_mgr();
    g_input_mgr = manager_;
  }
  ~scripted_pad() {
    g_input_mgr = saved_manager_;
    delete manager_;
    input_devices_created = saved_created_;
    xinput_control_reset();
  }
  scripted_pad(const scripted_pad&) = delete;
  scripted_pad& operator=(const scripted_pad&) = delete;

  input_mgr& manager() { return *manager_; }

  void show(const pad_script_frame& f) {
    xinput_control_set_gamepad(0, pad_script_gamepad(f));
    manager_->poll_devices();
  }

 private:
  std::unique_ptr<scoped_install<input_game_services>> game_;
  input_mgr* manager_ = nullptr;
  input_mgr* saved_manager_;
  bool saved_created_;
};
