#pragma once
// Where a headless run's real time goes, for measuring the frame (not for
// comparing runs: the figures are the machine's). Timed between the frame's
// observer points with the machine's steady clock, never the game clock:
//
//   frame times: 2697 world frames after 300, world frame 1.234 ms (steps 0-8 0.40, 9-18 0.30, 19-43 0.50,
//   44-48 0.03), whole frame 3.456 ms, so the rest (render, device, pump) 2.222 ms
//
// The world frame runs from its begin point to its end point; its four parts
// are the spans between the points after steps 8, 18 and 43, each without
// the other observers at those points (the run's samples and drives, which
// are not the game's work): the report's marks go first and last at each
// point. The whole frame
// runs from one world drawing's end to the next, so it holds the world frame,
// the render with the stand-in device's own work, and the message pump. The
// first frame_time_report_warm_up world frames (the city streaming in, the
// pools filling) are left out. Installing the marks turns the frame's own
// step timers on (app/world_frame/world_frame_step_times.h); removing them
// turns the timers off. The world frame's median is read from a fixed table
// of frame lengths, so a run of any length holds the same memory: exact to
// the microsecond up to 16.384 ms, within 1/2048 of itself above.

#include <cstddef>
#include <cstdint>

#include "core/jobs/job_queue.h"

inline constexpr uint32_t frame_time_report_warm_up = 300;
inline constexpr uint32_t frame_time_report_parts = 4;

// Hangs the report's observers on the frame: the marks that end a part
// before any other observer is added, those that begin one after all the
// others. frame_time_report_remove takes them all off.
void frame_time_report_install_first();
void frame_time_report_install_last();
void frame_time_report_remove();
void frame_time_report_reset();

// The tally's step: one world frame's parts, in seconds, the whole frame's
// time that ended with it (negative: none yet) and, when the frame's step
// timers ran, each numbered step's seconds (world_frame_step_count of them).
void frame_time_report_observe(const double (&parts)[frame_time_report_parts], double whole,
                               const double* steps = nullptr);
// A run that alternates a setting frame by frame keeps a tally for each half
// of its frames: the frames observed from now on, and the lines written, are
// those of `half` (0 or 1; 0 until told otherwise, and after a reset). The
// warm-up counts the frames of both.
inline constexpr uint32_t frame_time_report_halves = 2;
void frame_time_report_use_half(uint32_t half);

// The summary line (no newline); the characters written.
int frame_time_report_line(char* out, size_t size);
// The frame's own step timers over the same frames, each step's mean in
// milliseconds (those that round to 0.000 left out and summed), no newline:
//
//   step times: 2697 world frames after 300, ms a frame: 8 animation 0.120, 18 AI 0.210, 27 physics 0.400;
//   the other 46 steps 0.015
int frame_time_report_step_line(char* out, size_t size);

// With the job queue's callback times on (jq_callback_times_enable), the
// world thread's share of the frame spent in job callbacks, over the same
// frames: with no workers that is every job the frame runs, so the rest is
// the world thread's own work, which no count of workers shares out.
//
//   job times: 2697 world frames after 300, ms a frame in job callbacks on the world thread 0.950 of the
//   world frame's 1.700 (55.9%); by type: ai_core_jqCallback 0.300, prop_collisions_jqCallback 0.280, ...
//
// `name_of` names a type id (null or "" for none: the id is shown; jobs of
// no type or past the counted ids are "others"). The
// tally's step takes the counts at each frame's end and forgets those
// counted between frames.
void frame_time_report_observe_jobs(const double (&per_type)[jq_timed_types + 1]);
int frame_time_report_job_line(char* out, size_t size, const char* (*name_of)(int32_t type_id));
// The name of the type with the id as the frames last saw it registered
// (null for none), for `name_of`.
const char* frame_time_report_job_name(int32_t type_id);
