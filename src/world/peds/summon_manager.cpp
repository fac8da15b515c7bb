#include "world/peds/summon_manager.h"

#include "common/call_log.h"
#include "core/base/stub_log.h"

summon_manager* g_summon_manager = nullptr;

summon_manager::summon_manager() { platform::call_log_record("engine", "summon_manager::summon_manager"); }
summon_manager::~summon_manager() { platform::call_log_record("engine", "summon_manager::~summon_manager"); }

void summon_manager::clear() { stub_call("summon_manager::clear"); }
void summon_manager::start() { stub_call("summon_manager::start"); }
void summon_manager::end_summon() { stub_call("summon_manager::end_summon"); }
