// Entities that spin at a constant rate: a process-wide table of rotators
// turned once per frame, as jobs when the job queue allows.
#pragma once

#include <cstdint>

#include "core/jobs/job_type.h"

// The rotator job's type ("simple_rotators_jqCallback"); its callback turns
// one record's entity.
extern job_type simple_rotators_job_type;

// The per-frame step of the world: turns every rotator's entity by dt.
// TODO(entity): the rotator table and its job body.
void simple_rotators_frame(float dt);
