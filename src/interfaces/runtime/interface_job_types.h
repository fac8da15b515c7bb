#pragma once
// Job types of the standing, damage and physical interfaces.

#include <cstdint>

#include "core/jobs/job_type.h"

extern job_type standing_job_type;
extern job_type damage_interface_job_type;
extern job_type physical_interface_job_type;
