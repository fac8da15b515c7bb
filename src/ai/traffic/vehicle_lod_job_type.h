#pragma once
// Job type of the vehicle level-of-detail update.
//
// TODO(ai): the job callback and the traffic update that submits it.

#include <cstdint>

#include "core/jobs/job_type.h"

extern job_type vehicle_lod_job_type;
