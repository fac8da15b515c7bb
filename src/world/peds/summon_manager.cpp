#include "world/peds/summon_manager.h"

#include "common/call_log.h"
#include "core/base/stub_log.h"

summon_manager* g_summon_manager = nullptr;

summon_manager::summon_manager() { platform::call_log_record("engine", "summon_manager::summon_manager"); }
summon_manager::~summon_manager() { platform::call_log_record("engine", "summon_manager::~summon_manager"); }

void summon_manager::clear() { stub_call("summon_manager::clear"); }
void summon_manager::start() { stub_call("summon_manager::start"); }
void summon_manager::load() {}
void summon_manager::frame_advance(float dt) { frame_trace("summon_manager::frame_advance", dt); }
void summon_manager::end_summon() { stub_call("summon_manager::end_summon"); }

uint32_t summon_manager::get_summon_entry(int32_t i) const {
  if (i < 0 || i >= get_summon_count()) return 0;
  return summon_entries[static_cast<size_t>(i)];
}

bool summon_manager::is_current_summon(int32_t i) const {
  const uint32_t e = get_summon_entry(i);
  return e != 0 && e == current_summon;
}

const summon_ally_record* summon_manager::get_unlocked_ally(int32_t i) const {
  // The allies run beside the entries; a shorter ally list answers null
  // rather than reading past its end.
  if (i < 0 || i >= get_summon_count() || static_cast<size_t>(i) >= unlocked_allies.size()) return nullptr;
  return unlocked_allies[static_cast<size_t>(i)];
}
