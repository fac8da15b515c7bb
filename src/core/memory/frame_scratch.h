// The frame's scratch memory: 64 KB handed out front to back and taken back
// all at once when the next frame starts. For arrays that live only while one
// frame pass runs; the world thread owns it.
#pragma once

#include <cstdint>

inline constexpr uint32_t frame_scratch_size = 64 * 1024;

// size bytes, 16-aligned, from the region; null when they do not fit what is
// left this frame (the caller keeps its own memory then).
void* frame_scratch_alloc(uint32_t size);
// Takes back everything handed out; the world frame calls it first thing.
void frame_scratch_reset();
// The bytes handed out since the last reset.
uint32_t frame_scratch_used();
