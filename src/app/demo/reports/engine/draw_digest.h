#pragma once
// A digest of what the renderer handed the device in the first 300 frames
// it presented once the world was drawing: per draw its primitive and
// counts, the bound programs, the vertex strides and offsets, the viewport
// and scissor, the render states it changed, the vertices of an immediate
// draw and every float constant register of both stages, bit for bit.
// Objects count only as present or absent (their addresses differ between
// runs). Two runs of one executable that draw the same frames agree on it;
// a single constant a bit off changes it.
//
//   draw digest: 0x5c1b8e0f2a7d4413 over 300 presented frames, 41800 draws
//
// Like the state checksum, it is for comparing runs, not for pinning.

#include <cstddef>
#include <cstdint>

struct d3d9_frame_log;

inline constexpr uint32_t draw_digest_frame_limit = 300;

// Folds a frame's draws into a digest (FNV-1a, 64 bits), starting from
// `digest`.
uint64_t draw_digest_fold(uint64_t digest, const d3d9_frame_log& frame);

// Once the world has been drawn: folds the last presented frame in, when
// it is one not yet folded and fewer than the limit have been.
void draw_digest_frame();
uint64_t draw_digest_value();
uint32_t draw_digest_frames();
// The summary line (no newline); answers the characters written.
int draw_digest_line(char* out, size_t size);
void draw_digest_reset();
