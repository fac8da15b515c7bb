/*
 * Defines the two process-wide pointers, both null at start, and logs the manager's construction,
 * destruction and frame step; the constructor leaves g_region_spawn_manager alone, so the code
 * that creates a manager must assign it.
 */
#include "world/peds/region_spawn_manager.h"

#include "common/call_log.h"
#include "core/base/stub_log.h"

region_spawn_manager* g_region_spawn_manager = nullptr;
spawn_data_persistence* g_spawn_data_persistence = nullptr;

region_spawn_manager::region_spawn_manager() { platform::call_log_record("engine", "region_spawn_manager::region_spawn_manager"); }
region_spawn_manager::~region_spawn_manager() { platform::call_log_record("engine", "region_spawn_manager::~region_spawn_manager"); }

void region_spawn_manager::frame_advance(float dt) { frame_trace("region_spawn_manager::frame_advance", dt); }

void spawn_table_selector_reselect() { stub_call("spawn_table_selector_reselect"); }
