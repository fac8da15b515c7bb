#include "world/peds/ped_job_types.h"

#include "common/call_log.h"

namespace {
// TODO(world): the spawn searches' job bodies (a free position near the
// camera, a free quad of the ped zones).
void ped_spawn_pos_search_job(jq_job* job) { (void)job; }
void ped_spawn_quad_search_job(jq_job* job) { (void)job; }
}  // namespace

jq_job_descriptor ped_jqCallback = {nullptr};
int32_t ped_job_type = -1;

void register_ped_job_type() {
  platform::call_log_record("engine", "register", "ped_jqCallback");
  ped_job_type = jq_register_job_type();
}

void unregister_ped_job_type() {
  platform::call_log_record("engine", "unregister", "ped_jqCallback");
  jq_unregister_job_type(ped_job_type);
  ped_job_type = -1;
}

jq_job_descriptor vendor_jqCallback = {nullptr};
int32_t vendor_job_type = -1;

void register_vendor_job_type() {
  platform::call_log_record("engine", "register", "vendor_jqCallback");
  vendor_job_type = jq_register_job_type();
}

void unregister_vendor_job_type() {
  platform::call_log_record("engine", "unregister", "vendor_jqCallback");
  jq_unregister_job_type(vendor_job_type);
  vendor_job_type = -1;
}

jq_job_descriptor fake_ped_jqCallback = {nullptr};
int32_t fake_ped_job_type = -1;

void register_fake_ped_job_type() {
  platform::call_log_record("engine", "register", "fake_ped_jqCallback");
  fake_ped_job_type = jq_register_job_type();
}

void unregister_fake_ped_job_type() {
  platform::call_log_record("engine", "unregister", "fake_ped_jqCallback");
  jq_unregister_job_type(fake_ped_job_type);
  fake_ped_job_type = -1;
}

jq_job_descriptor ped_spawn_pos_search_jqCallback = {ped_spawn_pos_search_job};
int32_t ped_spawn_pos_search_job_type = -1;

void register_ped_spawn_pos_search_job_type() {
  platform::call_log_record("engine", "register", "ped_spawn_pos_search_jqCallback");
  ped_spawn_pos_search_job_type = jq_register_job_type();
}

void unregister_ped_spawn_pos_search_job_type() {
  platform::call_log_record("engine", "unregister", "ped_spawn_pos_search_jqCallback");
  jq_unregister_job_type(ped_spawn_pos_search_job_type);
  ped_spawn_pos_search_job_type = -1;
}

jq_job_descriptor ped_spawn_quad_search_jqCallback = {ped_spawn_quad_search_job};
int32_t ped_spawn_quad_search_job_type = -1;

void register_ped_spawn_quad_search_job_type() {
  platform::call_log_record("engine", "register", "ped_spawn_quad_search_jqCallback");
  ped_spawn_quad_search_job_type = jq_register_job_type();
}

void unregister_ped_spawn_quad_search_job_type() {
  platform::call_log_record("engine", "unregister", "ped_spawn_quad_search_jqCallback");
  jq_unregister_job_type(ped_spawn_quad_search_job_type);
  ped_spawn_quad_search_job_type = -1;
}
