#include "world/peds/spawn_tables/region_pack_manager.h"

#include "core/base/stub_log.h"

region_pack_manager* g_region_pack_manager = nullptr;

region_pack_manager::region_pack_manager() {}
region_pack_manager::~region_pack_manager() {}

void region_pack_manager::frame_advance(float dt) { frame_trace("region_pack_manager::frame_advance", dt); }
