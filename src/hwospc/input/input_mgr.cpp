#include "hwospc/input/input_mgr.h"

#include "common/call_log.h"

input_mgr* g_input_mgr = nullptr;

input_mgr::input_mgr() { platform::call_log_record("engine", "input_mgr::input_mgr"); }
input_mgr::~input_mgr() { platform::call_log_record("engine", "input_mgr::~input_mgr"); }

void input_mgr::poll_devices() {}
