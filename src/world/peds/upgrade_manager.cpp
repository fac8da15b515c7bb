#include "world/peds/upgrade_manager.h"

#include <cstring>

#include "common/call_log.h"
#include "core/base/stub_log.h"

upgrade_manager* g_upgrade_manager = nullptr;

upgrade_manager::upgrade_manager() { platform::call_log_record("engine", "upgrade_manager::upgrade_manager"); }
upgrade_manager::~upgrade_manager() { platform::call_log_record("engine", "upgrade_manager::~upgrade_manager"); }

void upgrade_manager::frame(float dt) { frame_trace("upgrade_manager::frame", dt); }

void upgrade_manager::write_progression(uint8_t* out) const {
  if (!saved_progression.empty()) std::memcpy(out, saved_progression.data(), saved_progression.size());
}

void upgrade_manager::read_progression(const uint8_t* in, uint32_t size) { saved_progression.assign(in, in + size); }
