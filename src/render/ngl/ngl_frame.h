#pragma once
// The renderer's own end-of-frame steps, run by the present and the
// shut-down; not for callers outside the renderer.

// Runs the frame's scene callbacks (slot 0, then slot 4, scene by scene) and
// releases the frame's scenes; the next frame starts with a fresh root.
void ngl_finish_frame_scenes();
// Drops the frame's scenes without running their callbacks.
void ngl_drop_frame_scenes();
// Every scene, the kept ones too (shut-down).
void ngl_release_all_scenes();
// The frame's arena cursor back to 0; the arena itself freed at shut-down.
void ngl_release_frame_arena();
void ngl_free_frame_arena();
// The frame's record becomes the last frame's.
void ngl_end_frame_record();
