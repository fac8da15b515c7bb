#pragma once
// Job types of the standing, damage and physical interfaces.
//
// TODO(entity): the job callbacks and the interface frames that submit them.

#include <cstdint>

#include "core/jobs/job_queue.h"

extern jq_job_descriptor standing_jqCallback;
extern int32_t standing_job_type;  // -1 when not registered
void register_standing_job_type();
void unregister_standing_job_type();

extern jq_job_descriptor damage_interface_jqCallback;
extern int32_t damage_interface_job_type;  // -1 when not registered
void register_damage_interface_job_type();
void unregister_damage_interface_job_type();

extern jq_job_descriptor physical_interface_jqCallback;
extern int32_t physical_interface_job_type;  // -1 when not registered
void register_physical_interface_job_type();
void unregister_physical_interface_job_type();
