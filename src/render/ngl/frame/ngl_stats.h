#pragma once
// The frame statistics display: a text block in the top right corner
// (frames per second and timings of the last frame) and a bar graph of the
// frame time against the display's frame period, both added to the frame's
// root scene by the present when switched on (nglSetStatsTextMode,
// nglSetStatsGraph in ngl_send.h).

#include <cstdint>

struct nglFont;
struct ngl_frame_statistics;

// The renderer start-up's reset: both statistics blocks and the display
// settings cleared, the drawing window's last node 100000.
void nglStatsInit();
// The present's step: the FPS text (with the system font) and the frame
// graph into the root scene, as the active settings ask.
void nglStatsOverlay();

// The same with a given font for the text (tests draw with their own).
void ngl_stats_overlay(nglFont* font);
// The parts, each from the statistics given into the current scene: the
// FPS text of a mode, the text measured with the font and a dark quad
// behind it; the frame graph's quads.
void ngl_stats_format_fps_text(char* out, uint32_t size, int32_t mode, const ngl_frame_statistics& statistics);
void ngl_stats_add_fps_text(nglFont* font, int32_t mode, const ngl_frame_statistics& statistics);
void ngl_stats_add_frame_graph(const ngl_frame_statistics& statistics);
