#include "ai/framework/ai_job_types.h"

#include "common/call_log.h"

jq_job_descriptor ai_inode_determiner_jqCallback = {nullptr};
int32_t ai_inode_determiner_job_type = -1;

void register_ai_inode_determiner_job_type() {
  platform::call_log_record("engine", "register", "ai_inode_determiner_jqCallback");
  ai_inode_determiner_job_type = jq_register_job_type();
}

void unregister_ai_inode_determiner_job_type() {
  platform::call_log_record("engine", "unregister", "ai_inode_determiner_jqCallback");
  jq_unregister_job_type(ai_inode_determiner_job_type);
  ai_inode_determiner_job_type = -1;
}

jq_job_descriptor ai_inode_jqCallback = {nullptr};
int32_t ai_inode_job_type = -1;

void register_ai_inode_job_type() {
  platform::call_log_record("engine", "register", "ai_inode_jqCallback");
  ai_inode_job_type = jq_register_job_type();
}

void unregister_ai_inode_job_type() {
  platform::call_log_record("engine", "unregister", "ai_inode_jqCallback");
  jq_unregister_job_type(ai_inode_job_type);
  ai_inode_job_type = -1;
}

jq_job_descriptor post_ai_inode_jqCallback = {nullptr};
int32_t post_ai_inode_job_type = -1;

void register_post_ai_inode_job_type() {
  platform::call_log_record("engine", "register", "post_ai_inode_jqCallback");
  post_ai_inode_job_type = jq_register_job_type();
}

void unregister_post_ai_inode_job_type() {
  platform::call_log_record("engine", "unregister", "post_ai_inode_jqCallback");
  jq_unregister_job_type(post_ai_inode_job_type);
  post_ai_inode_job_type = -1;
}

jq_job_descriptor ai_core_jqCallback = {nullptr};
int32_t ai_core_job_type = -1;

void register_ai_core_job_type() {
  platform::call_log_record("engine", "register", "ai_core_jqCallback");
  ai_core_job_type = jq_register_job_type();
}

void unregister_ai_core_job_type() {
  platform::call_log_record("engine", "unregister", "ai_core_jqCallback");
  jq_unregister_job_type(ai_core_job_type);
  ai_core_job_type = -1;
}

jq_job_descriptor pre_ai_core_jqCallback = {nullptr};
int32_t pre_ai_core_job_type = -1;

void register_pre_ai_core_job_type() {
  platform::call_log_record("engine", "register", "pre_ai_core_jqCallback");
  pre_ai_core_job_type = jq_register_job_type();
}

void unregister_pre_ai_core_job_type() {
  platform::call_log_record("engine", "unregister", "pre_ai_core_jqCallback");
  jq_unregister_job_type(pre_ai_core_job_type);
  pre_ai_core_job_type = -1;
}
