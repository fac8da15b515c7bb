#pragma once
// The input manager: owner of the input devices and the control slots.
//
// TODO(hwospc): the 128 control slots, the device slots, bindings, device
// upkeep and the rumble controller.

#include "core/base/singleton.h"

class input_mgr : public singleton {
 public:
  input_mgr();
  ~input_mgr() override;

  // Polls every device once; first thing every tick. No devices yet.
  void poll_devices();
};

extern input_mgr* g_input_mgr;
