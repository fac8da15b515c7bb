/*
 * Defines the process-wide meter manager pointer, initially null, and logs the manager's
 * construction and destruction.
 */
#include "world/meter_manager.h"

#include "common/call_log.h"

meter_manager* g_meter_manager = nullptr;

meter_manager::meter_manager() { platform::call_log_record("engine", "meter_manager::meter_manager"); }
meter_manager::~meter_manager() { platform::call_log_record("engine", "meter_manager::~meter_manager"); }
