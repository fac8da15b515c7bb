#pragma once
// Job type of the traffic pool update ("vehicle_lod_jqCallback"): the
// traffic frame submits one a frame and waits for it.

#include <cstdint>

#include "core/jobs/job_type.h"

extern job_type vehicle_lod_job_type;
