/*
 * Defines the pool of biped driver state records and the hooks that set up, clear and release the
 * interface statics. The hooks change no interface state here: four record their name in the
 * engine call log, and the deferred release step leaves a frame trace.
 */
#include "interfaces/runtime/interface_statics.h"

#include "common/call_log.h"
#include "core/base/stub_log.h"
#include "entity/model/entity_pool.h"

entity_pool physical_interface_driver_biped_state_pool("physical_interface_driver_biped_state_t", 8, 1024, true, 4);

void physical_interface_statics_init() { platform::call_log_record("engine", "physical_interface_statics_init"); }
void damage_statics_init(int mode) { platform::call_log_record("engine", "damage_statics_init"); }
void entity_interface_statics_term() { platform::call_log_record("engine", "entity_interface_statics_term"); }

void physical_interface_table_clear() { platform::call_log_record("engine", "physical_interface_table_clear"); }

void interfaces_deferred_release_step() { frame_trace("interfaces_deferred_release_step"); }
