/*
 * Logs the meter manager's construction and destruction and traces the per-frame meter call with
 * its time step; the global pointer starts null.
 */
#include "world/peds/meter_manager.h"

#include "common/call_log.h"
#include "core/base/stub_log.h"

meter_manager* g_meter_manager = nullptr;

meter_manager::meter_manager() { platform::call_log_record("engine", "meter_manager::meter_manager"); }
meter_manager::~meter_manager() { platform::call_log_record("engine", "meter_manager::~meter_manager"); }

void hero_meters_frame_advance(entity* hero, float dt) { frame_trace("hero_meters_frame_advance", dt); }
