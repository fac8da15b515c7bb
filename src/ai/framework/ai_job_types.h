#pragma once
// Job types of the AI frame's passes.
//
// TODO(ai): the job callbacks and the AI frame that submits them.

#include <cstdint>

#include "core/jobs/job_type.h"

extern job_type ai_inode_determiner_job_type;
extern job_type ai_inode_job_type;
extern job_type post_ai_inode_job_type;
extern job_type ai_core_job_type;
extern job_type pre_ai_core_job_type;
