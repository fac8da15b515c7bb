#pragma once
// Job types of the animation library and the animation logic system.
//
// Their callbacks and the frame's submission: anim/jobs/animation_jobs.h.

#include <cstdint>

#include "core/jobs/job_type.h"

// One state machine a job, or (multi_) an array and its count: its
// animation events, and the pre-events of the phase its layer will reach.
extern job_type animation_event_signal_job_type;
extern job_type multi_animation_event_signal_job_type;
extern job_type pre_animation_event_signal_job_type;
extern job_type multi_pre_animation_event_signal_job_type;
// One controller (or a controller layer) a job, or (multi_) up to 10 and a
// count: the controller's update, its newest tracks' signals; and the poses.
extern job_type animation_controller_job_type;
extern job_type multi_animation_controller_job_type;
extern job_type animation_signal_job_type;
extern job_type multi_animation_signal_job_type;
extern job_type animation_pose_job_type;
// A run of logic systems' frame updates; one motion compensator of the
// frame's list, or (multi_) a run of them.
extern job_type als_job_type;
extern job_type als_mocomp_job_type;
extern job_type multi_als_mocomp_job_type;
