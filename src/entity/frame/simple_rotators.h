// Entities that spin at a constant rate: a process-wide table of rotators
// turned once per frame, as jobs when the job queue allows.
#pragma once

#include <cstdint>

#include "core/jobs/job_queue.h"

// The rotator job's descriptor; its callback turns one record's entity.
extern jq_job_descriptor simple_rotators_jqCallback;
// The job-type id taken at start-up (-1 before).
extern int32_t simple_rotators_job_type;

// Start-up and shut-down of the job type.
void simple_rotators_register_job_type();
void simple_rotators_unregister_job_type();

// The per-frame step of the world: turns every rotator's entity by dt.
// TODO(entity): the rotator table and its job body.
void simple_rotators_frame(float dt);
