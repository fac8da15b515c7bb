#pragma once
// Job types of the animation library and the animation logic system.
//
// TODO(anim): the job callbacks and the frame code that submits them.

#include <cstdint>

#include "core/jobs/job_queue.h"

extern jq_job_descriptor animation_event_signal_jqCallback;
extern int32_t animation_event_signal_job_type;  // -1 when not registered
void register_animation_event_signal_job_type();
void unregister_animation_event_signal_job_type();

extern jq_job_descriptor multi_animation_event_signal_jqCallback;
extern int32_t multi_animation_event_signal_job_type;  // -1 when not registered
void register_multi_animation_event_signal_job_type();
void unregister_multi_animation_event_signal_job_type();

extern jq_job_descriptor pre_animation_event_signal_jqCallback;
extern int32_t pre_animation_event_signal_job_type;  // -1 when not registered
void register_pre_animation_event_signal_job_type();
void unregister_pre_animation_event_signal_job_type();

extern jq_job_descriptor multi_pre_animation_event_signal_jqCallback;
extern int32_t multi_pre_animation_event_signal_job_type;  // -1 when not registered
void register_multi_pre_animation_event_signal_job_type();
void unregister_multi_pre_animation_event_signal_job_type();

extern jq_job_descriptor animation_controller_jqCallback;
extern int32_t animation_controller_job_type;  // -1 when not registered
void register_animation_controller_job_type();
void unregister_animation_controller_job_type();

extern jq_job_descriptor multi_animation_controller_jqCallback;
extern int32_t multi_animation_controller_job_type;  // -1 when not registered
void register_multi_animation_controller_job_type();
void unregister_multi_animation_controller_job_type();

extern jq_job_descriptor animation_signal_jqCallback;
extern int32_t animation_signal_job_type;  // -1 when not registered
void register_animation_signal_job_type();
void unregister_animation_signal_job_type();

extern jq_job_descriptor multi_animation_signal_jqCallback;
extern int32_t multi_animation_signal_job_type;  // -1 when not registered
void register_multi_animation_signal_job_type();
void unregister_multi_animation_signal_job_type();

extern jq_job_descriptor animation_pose_jqCallback;
extern int32_t animation_pose_job_type;  // -1 when not registered
void register_animation_pose_job_type();
void unregister_animation_pose_job_type();

extern jq_job_descriptor als_jqCallback;
extern int32_t als_job_type;  // -1 when not registered
void register_als_job_type();
void unregister_als_job_type();

extern jq_job_descriptor als_mocomp_jqCallback;
extern int32_t als_mocomp_job_type;  // -1 when not registered
void register_als_mocomp_job_type();
void unregister_als_mocomp_job_type();

extern jq_job_descriptor multi_als_mocomp_jqCallback;
extern int32_t multi_als_mocomp_job_type;  // -1 when not registered
void register_multi_als_mocomp_job_type();
void unregister_multi_als_mocomp_job_type();
