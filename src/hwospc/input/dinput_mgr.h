#pragma once
// Owner of the process's DirectInput interface, from which the keyboard and
// mouse devices are made. Created before the input manager.
//
// TODO(hwospc): creating and releasing the interface, the result-code texts
// and the failure report.

#include "core/base/singleton.h"

class dinput_mgr : public singleton {
 public:
  dinput_mgr();
  ~dinput_mgr() override;
};

extern dinput_mgr* g_dinput_mgr;
