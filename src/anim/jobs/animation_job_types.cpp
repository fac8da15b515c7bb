/*
 * Binds the animation callbacks to job types that share one registration hook. For steps with a
 * multi_ twin, animation_submit_jobs picks the type by list length, and each step's jobs finish
 * before the next step begins.
 */
#include "anim/jobs/animation_job_types.h"

#include "anim/als/frame/als_frame_registry.h"
#include "anim/controller/animation_controller.h"
#include "anim/jobs/animation_job_module.h"
#include "anim/jobs/animation_jobs.h"
#include "anim/nal/nal_pose_job.h"

// Every type's module starts afresh when the type takes its id.

// State machines' events and pre-events.
job_type animation_event_signal_job_type{"animation_event_signal_jqCallback", animation_event_signal_job,
                                         job_module_registered};
// Word 0 points into the work list itself and word 1 is the count, so the list must stay untouched
// until the batch ends. With three workers, 45 machines go out as runs of 10, 10, 10, 10 and 5.
job_type multi_animation_event_signal_job_type{"multi_animation_event_signal_jqCallback",
                                               multi_animation_event_signal_job, job_module_registered};
job_type pre_animation_event_signal_job_type{"pre_animation_event_signal_jqCallback", pre_animation_event_signal_job,
                                             job_module_registered};
job_type multi_pre_animation_event_signal_job_type{"multi_pre_animation_event_signal_jqCallback",
                                                   multi_pre_animation_event_signal_job, job_module_registered};

// Controllers, their layers' signals and their poses.
job_type animation_controller_job_type{"animation_controller_jqCallback", animation_controller_job,
                                       job_module_registered};
job_type multi_animation_controller_job_type{"multi_animation_controller_jqCallback", multi_animation_controller_job,
                                             job_module_registered};
job_type animation_signal_job_type{"animation_signal_jqCallback", animation_signal_job, job_module_registered};
job_type multi_animation_signal_job_type{"multi_animation_signal_jqCallback", multi_animation_signal_job,
                                         job_module_registered};
// Each job points at the controller's own pose record, so pose_step waits before it reuses the
// arena or poses that controller again.
job_type animation_pose_job_type{"animation_pose_jqCallback", nal_animation_pose_job, job_module_registered};

// Logic systems (a run of the registry's walked list each) and their motion
// compensators.
job_type als_job_type{"als_jqCallback", als::als_frame_job, job_module_registered};
// The payload is an index, not a pointer, so an entry forgotten meanwhile is found null and
// skipped.
job_type als_mocomp_job_type{"als_mocomp_jqCallback", als_mocomp_job, job_module_registered};
job_type multi_als_mocomp_job_type{"multi_als_mocomp_jqCallback", multi_als_mocomp_job, job_module_registered};
