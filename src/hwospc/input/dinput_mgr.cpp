/*
 * Defines the process-wide manager pointer, null at start, and logs construction and destruction
 * by name.
 */
#include "hwospc/input/dinput_mgr.h"

#include "common/call_log.h"

dinput_mgr* g_dinput_mgr = nullptr;

dinput_mgr::dinput_mgr() { platform::call_log_record("engine", "dinput_mgr::dinput_mgr"); }
dinput_mgr::~dinput_mgr() { platform::call_log_record("engine", "dinput_mgr::~dinput_mgr"); }
