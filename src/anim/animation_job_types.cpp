/*
 * Defines the job types of the animation work, each pairing a callback's name with a function or
 * with null. The two controller entries and the pose entry carry a function here. The controller
 * functions read their handles from the job's payload, so whoever fills a job has to match the
 * form that its function expects.
 */
#include "anim/animation_job_types.h"

#include "anim/controller/animation_controller.h"
#include "anim/nal/nal_pose_job.h"

// State machines' events and pre-events.
job_type animation_event_signal_job_type{"animation_event_signal_jqCallback", nullptr};
job_type multi_animation_event_signal_job_type{"multi_animation_event_signal_jqCallback", nullptr};
job_type pre_animation_event_signal_job_type{"pre_animation_event_signal_jqCallback", nullptr};
job_type multi_pre_animation_event_signal_job_type{"multi_pre_animation_event_signal_jqCallback", nullptr};

// Controllers, their layers' signals and their poses.
job_type animation_controller_job_type{"animation_controller_jqCallback", animation_controller_job};
// Takes an array of handles and its count in the payload, where the single form takes one handle.
job_type multi_animation_controller_job_type{"multi_animation_controller_jqCallback",
                                              multi_animation_controller_job};
job_type animation_signal_job_type{"animation_signal_jqCallback", nullptr};
job_type multi_animation_signal_job_type{"multi_animation_signal_jqCallback", nullptr};
job_type animation_pose_job_type{"animation_pose_jqCallback", nal_animation_pose_job};

// Logic systems and their motion compensators.
job_type als_job_type{"als_jqCallback", nullptr};
job_type als_mocomp_job_type{"als_mocomp_jqCallback", nullptr};
job_type multi_als_mocomp_job_type{"multi_als_mocomp_jqCallback", nullptr};
