#include "anim/animation_job_types.h"

#include "common/call_log.h"

jq_job_descriptor animation_event_signal_jqCallback = {nullptr};
int32_t animation_event_signal_job_type = -1;

void register_animation_event_signal_job_type() {
  platform::call_log_record("engine", "register", "animation_event_signal_jqCallback");
  animation_event_signal_job_type = jq_register_job_type();
}

void unregister_animation_event_signal_job_type() {
  platform::call_log_record("engine", "unregister", "animation_event_signal_jqCallback");
  jq_unregister_job_type(animation_event_signal_job_type);
  animation_event_signal_job_type = -1;
}

jq_job_descriptor multi_animation_event_signal_jqCallback = {nullptr};
int32_t multi_animation_event_signal_job_type = -1;

void register_multi_animation_event_signal_job_type() {
  platform::call_log_record("engine", "register", "multi_animation_event_signal_jqCallback");
  multi_animation_event_signal_job_type = jq_register_job_type();
}

void unregister_multi_animation_event_signal_job_type() {
  platform::call_log_record("engine", "unregister", "multi_animation_event_signal_jqCallback");
  jq_unregister_job_type(multi_animation_event_signal_job_type);
  multi_animation_event_signal_job_type = -1;
}

jq_job_descriptor pre_animation_event_signal_jqCallback = {nullptr};
int32_t pre_animation_event_signal_job_type = -1;

void register_pre_animation_event_signal_job_type() {
  platform::call_log_record("engine", "register", "pre_animation_event_signal_jqCallback");
  pre_animation_event_signal_job_type = jq_register_job_type();
}

void unregister_pre_animation_event_signal_job_type() {
  platform::call_log_record("engine", "unregister", "pre_animation_event_signal_jqCallback");
  jq_unregister_job_type(pre_animation_event_signal_job_type);
  pre_animation_event_signal_job_type = -1;
}

jq_job_descriptor multi_pre_animation_event_signal_jqCallback = {nullptr};
int32_t multi_pre_animation_event_signal_job_type = -1;

void register_multi_pre_animation_event_signal_job_type() {
  platform::call_log_record("engine", "register", "multi_pre_animation_event_signal_jqCallback");
  multi_pre_animation_event_signal_job_type = jq_register_job_type();
}

void unregister_multi_pre_animation_event_signal_job_type() {
  platform::call_log_record("engine", "unregister", "multi_pre_animation_event_signal_jqCallback");
  jq_unregister_job_type(multi_pre_animation_event_signal_job_type);
  multi_pre_animation_event_signal_job_type = -1;
}

jq_job_descriptor animation_controller_jqCallback = {nullptr};
int32_t animation_controller_job_type = -1;

void register_animation_controller_job_type() {
  platform::call_log_record("engine", "register", "animation_controller_jqCallback");
  animation_controller_job_type = jq_register_job_type();
}

void unregister_animation_controller_job_type() {
  platform::call_log_record("engine", "unregister", "animation_controller_jqCallback");
  jq_unregister_job_type(animation_controller_job_type);
  animation_controller_job_type = -1;
}

jq_job_descriptor multi_animation_controller_jqCallback = {nullptr};
int32_t multi_animation_controller_job_type = -1;

void register_multi_animation_controller_job_type() {
  platform::call_log_record("engine", "register", "multi_animation_controller_jqCallback");
  multi_animation_controller_job_type = jq_register_job_type();
}

void unregister_multi_animation_controller_job_type() {
  platform::call_log_record("engine", "unregister", "multi_animation_controller_jqCallback");
  jq_unregister_job_type(multi_animation_controller_job_type);
  multi_animation_controller_job_type = -1;
}

jq_job_descriptor animation_signal_jqCallback = {nullptr};
int32_t animation_signal_job_type = -1;

void register_animation_signal_job_type() {
  platform::call_log_record("engine", "register", "animation_signal_jqCallback");
  animation_signal_job_type = jq_register_job_type();
}

void unregister_animation_signal_job_type() {
  platform::call_log_record("engine", "unregister", "animation_signal_jqCallback");
  jq_unregister_job_type(animation_signal_job_type);
  animation_signal_job_type = -1;
}

jq_job_descriptor multi_animation_signal_jqCallback = {nullptr};
int32_t multi_animation_signal_job_type = -1;

void register_multi_animation_signal_job_type() {
  platform::call_log_record("engine", "register", "multi_animation_signal_jqCallback");
  multi_animation_signal_job_type = jq_register_job_type();
}

void unregister_multi_animation_signal_job_type() {
  platform::call_log_record("engine", "unregister", "multi_animation_signal_jqCallback");
  jq_unregister_job_type(multi_animation_signal_job_type);
  multi_animation_signal_job_type = -1;
}

jq_job_descriptor animation_pose_jqCallback = {nullptr};
int32_t animation_pose_job_type = -1;

void register_animation_pose_job_type() {
  platform::call_log_record("engine", "register", "animation_pose_jqCallback");
  animation_pose_job_type = jq_register_job_type();
}

void unregister_animation_pose_job_type() {
  platform::call_log_record("engine", "unregister", "animation_pose_jqCallback");
  jq_unregister_job_type(animation_pose_job_type);
  animation_pose_job_type = -1;
}

jq_job_descriptor als_jqCallback = {nullptr};
int32_t als_job_type = -1;

void register_als_job_type() {
  platform::call_log_record("engine", "register", "als_jqCallback");
  als_job_type = jq_register_job_type();
}

void unregister_als_job_type() {
  platform::call_log_record("engine", "unregister", "als_jqCallback");
  jq_unregister_job_type(als_job_type);
  als_job_type = -1;
}

jq_job_descriptor als_mocomp_jqCallback = {nullptr};
int32_t als_mocomp_job_type = -1;

void register_als_mocomp_job_type() {
  platform::call_log_record("engine", "register", "als_mocomp_jqCallback");
  als_mocomp_job_type = jq_register_job_type();
}

void unregister_als_mocomp_job_type() {
  platform::call_log_record("engine", "unregister", "als_mocomp_jqCallback");
  jq_unregister_job_type(als_mocomp_job_type);
  als_mocomp_job_type = -1;
}

jq_job_descriptor multi_als_mocomp_jqCallback = {nullptr};
int32_t multi_als_mocomp_job_type = -1;

void register_multi_als_mocomp_job_type() {
  platform::call_log_record("engine", "register", "multi_als_mocomp_jqCallback");
  multi_als_mocomp_job_type = jq_register_job_type();
}

void unregister_multi_als_mocomp_job_type() {
  platform::call_log_record("engine", "unregister", "multi_als_mocomp_jqCallback");
  jq_unregister_job_type(multi_als_mocomp_job_type);
  multi_als_mocomp_job_type = -1;
}
