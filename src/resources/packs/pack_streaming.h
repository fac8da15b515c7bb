#pragma once
// One step of pack streaming per tick under a time budget.
//
// TODO(resources): the budget rule (raised while the screen is black or the
// world has not started), the mission memory step and the partitions'
// streamer steps.

// dt: the frame time; budget: seconds of work allowed this step.
void pack_streaming_step(float dt, float budget);
