#pragma once
// Job type of the vehicle level-of-detail update.
//
// TODO(ai): the job callback and the traffic update that submits it.

#include <cstdint>

#include "core/jobs/job_queue.h"

extern jq_job_descriptor vehicle_lod_jqCallback;
extern int32_t vehicle_lod_job_type;  // -1 when not registered
void register_vehicle_lod_job_type();
void unregister_vehicle_lod_job_type();
