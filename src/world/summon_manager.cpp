/*
 * Defines the global summon manager pointer, which starts null, and a constructor and destructor
 * that each record their own call under "engine".
 */
#include "world/summon_manager.h"

#include "common/call_log.h"

summon_manager* g_summon_manager = nullptr;

summon_manager::summon_manager() { platform::call_log_record("engine", "summon_manager::summon_manager"); }
summon_manager::~summon_manager() { platform::call_log_record("engine", "summon_manager::~summon_manager"); }
