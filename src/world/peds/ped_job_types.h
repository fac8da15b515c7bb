#pragma once
// Job types of the peds, vendors, fake peds and the ped spawn searches.
//
// TODO(world): the job callbacks and the ped frames that submit them.

#include <cstdint>

#include "core/jobs/job_queue.h"

extern jq_job_descriptor ped_jqCallback;
extern int32_t ped_job_type;  // -1 when not registered
void register_ped_job_type();
void unregister_ped_job_type();

extern jq_job_descriptor vendor_jqCallback;
extern int32_t vendor_job_type;  // -1 when not registered
void register_vendor_job_type();
void unregister_vendor_job_type();

extern jq_job_descriptor fake_ped_jqCallback;
extern int32_t fake_ped_job_type;  // -1 when not registered
void register_fake_ped_job_type();
void unregister_fake_ped_job_type();

extern jq_job_descriptor ped_spawn_pos_search_jqCallback;
extern int32_t ped_spawn_pos_search_job_type;  // -1 when not registered
void register_ped_spawn_pos_search_job_type();
void unregister_ped_spawn_pos_search_job_type();

extern jq_job_descriptor ped_spawn_quad_search_jqCallback;
extern int32_t ped_spawn_quad_search_job_type;  // -1 when not registered
void register_ped_spawn_quad_search_job_type();
void unregister_ped_spawn_quad_search_job_type();
