#pragma once
// The renderer's own frame steps around the present and the shut-down; not
// for callers outside the renderer. The present itself (sort, send, the
// next frame's start) is ngl_send.h.

// Drops the frame's scenes without running their callbacks.
void ngl_drop_frame_scenes();
// Every scene, the kept ones too (shut-down).
void ngl_release_all_scenes();
// The frame's arena cursor back to 0; the arena itself freed at shut-down.
void ngl_release_frame_arena();
void ngl_free_frame_arena();
// The frame's record becomes the last frame's (each present).
void ngl_end_frame_record();
// Both statistics blocks zero and the display settings at their defaults,
// requested and active (the drawing window 0 to 100000).
void ngl_reset_statistics();
