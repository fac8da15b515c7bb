#pragma once
// Job types of the AI frame's passes.
//
// TODO(ai): the job callbacks and the AI frame that submits them.

#include <cstdint>

#include "core/jobs/job_queue.h"

extern jq_job_descriptor ai_inode_determiner_jqCallback;
extern int32_t ai_inode_determiner_job_type;  // -1 when not registered
void register_ai_inode_determiner_job_type();
void unregister_ai_inode_determiner_job_type();

extern jq_job_descriptor ai_inode_jqCallback;
extern int32_t ai_inode_job_type;  // -1 when not registered
void register_ai_inode_job_type();
void unregister_ai_inode_job_type();

extern jq_job_descriptor post_ai_inode_jqCallback;
extern int32_t post_ai_inode_job_type;  // -1 when not registered
void register_post_ai_inode_job_type();
void unregister_post_ai_inode_job_type();

extern jq_job_descriptor ai_core_jqCallback;
extern int32_t ai_core_job_type;  // -1 when not registered
void register_ai_core_job_type();
void unregister_ai_core_job_type();

extern jq_job_descriptor pre_ai_core_jqCallback;
extern int32_t pre_ai_core_job_type;  // -1 when not registered
void register_pre_ai_core_job_type();
void unregister_pre_ai_core_job_type();
