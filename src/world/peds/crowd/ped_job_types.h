#pragma once
// Job types of the peds, vendors, fake peds and the ped spawn searches; the
// ped frame and the spawn searches submit them.

#include <cstdint>

#include "core/jobs/job_type.h"

extern job_type ped_job_type;
extern job_type vendor_job_type;
extern job_type fake_ped_job_type;
extern job_type ped_spawn_pos_search_job_type;
extern job_type ped_spawn_quad_search_job_type;
