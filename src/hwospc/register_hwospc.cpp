#include "hwospc/register_hwospc.h"

#include <new>

#include "hwospc/input/devices/dinput_mgr.h"
#include "hwospc/input/input_mgr.h"

void register_hwospc() {
  g_dinput_mgr = new (std::nothrow) dinput_mgr();
  g_input_mgr = new (std::nothrow) input_mgr();
}

void unregister_hwospc() {
  delete g_input_mgr;
  g_input_mgr = nullptr;
  delete g_dinput_mgr;
  g_dinput_mgr = nullptr;
}
