/*
 * Turns the last frame's statistics into overlay text and a bar graph, built from ordinary quads
 * and strings. ngl_stats_overlay reads the active settings, makes the root scene current for as
 * long as it adds, and calls the two builders, which add to whatever scene is current. Both
 * builders lay themselves out from the virtual screen size. Where quads and text share a depth,
 * the order of adding decides what lies on top.
 */
#include "render/ngl/frame/ngl_stats.h"

#include <cstdio>

#include "render/ngl/device/ngl_device.h"
#include "render/ngl/frame/ngl_frame.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/textures/ngl_quad.h"
#include "render/ngl/dictionaries/ngl_resources.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/frame/ngl_send.h"
#include "render/ngl/textures/ngl_text.h"

namespace {

constexpr float overlay_z = -9999.0f;
constexpr float graph_z = -1e19f;
// The graph is this many frame periods wide, and longer times are cut off at its right end.
constexpr int graph_periods = 3;
constexpr float tick_width = 1.25f;

// The detailed block: a title at scale 1.1, then white lines at scale 1.
constexpr const char* detailed_format =
    "\x01[802020FF]\x02[1.1]NGL 3.1.0-pre\x02[1]\x01[FFFFFFFF]\n%7.2f FPS\n%5.2fms CPU\n%5.2fms GPU\n"
    "%5.2fms SCENE BUILD\n%5.2fms SCENE SUBMIT\n% 7d POLYS\n% 7d NODES\nLIST % 6d/% 6d\nGEOM % 6d(% 6d)\n";
constexpr const char* short_format = "%.2f FPS\n%.2fms\n";

// The system font the resource start-up looked up once.
nglFont* system_font() { return ngl_system_font; }

void add_rect(float x0, float y0, float x1, float y1, uint32_t colour, float z) {
  nglQuad quad;
  nglInitQuad(&quad);
  nglSetQuadRect(&quad, x0, y0, x1, y1);
  nglSetQuadColor(&quad, ngl_color32(colour));
  nglSetQuadZ(&quad, z);
  nglListAddQuad(&quad);
}

}  // namespace

void nglStatsInit() { ngl_reset_statistics(); }

// Mode 1 gives the detailed block with frame_ms[1] as CPU and frame_ms[2] as GPU time; every other
// mode gives the short form with frame_ms[0]. Text longer than size is cut off but still
// terminated.
void ngl_stats_format_fps_text(char* out, uint32_t size, int32_t mode, const ngl_frame_statistics& s) {
  if (mode == 1) {
    std::snprintf(out, size, detailed_format, s.fps, s.frame_ms[1], s.frame_ms[2], s.build_ms, s.submit_ms,
                  static_cast<int>(s.polygons), static_cast<int>(s.nodes), static_cast<int>(s.arena_bytes),
                  static_cast<int>(ngl_frame_arena_reserved()), static_cast<int>(s.dynamic_bytes),
                  static_cast<int>(s.dynamic_bytes_peak));
  } else {
    std::snprintf(out, size, short_format, s.fps, s.frame_ms[0]);
  }
}

void ngl_stats_add_fps_text(nglFont* font, int32_t mode, const ngl_frame_statistics& s) {
  char text[ngl_string_format_buffer_size];
  ngl_stats_format_fps_text(text, sizeof text, mode, s);
  int32_t w = 0, h = 0;
  // The box is fitted to the text, so the text has to be formatted and measured first. On a 640
  // wide screen it spans 590 - w to 610, with the text starting at 600 - w.
  nglGetTextExtent(font, text, &w, &h, 1.0f, 1.0f);
  const float screen = static_cast<float>(virtual_screen_width());
  add_rect(screen - 50.0f - static_cast<float>(w), 20.0f, screen - 30.0f, static_cast<float>(h) + 20.0f, 0xc0000000u,
           overlay_z);
  nglListAddString(font, text, screen - 40.0f - static_cast<float>(w), 30.0f, overlay_z, 0xffffffffu, 1.0f, 1.0f);
}

void ngl_stats_add_frame_graph(const ngl_frame_statistics& s) {
  const float width = static_cast<float>(virtual_screen_width());
  // On a 640 by 480 screen the margins are 40 and 32, which leaves 560 for the graph and about
  // 186.67 for each period.
  const float mx = width * 0.05f + 8.0f;
  const float my = static_cast<float>(virtual_screen_height()) * 0.05f + 8.0f;
  const float w = width - 2.0f * mx;
  const float period_width = w / graph_periods;
  const float period = nglGetFramePeriod();
  auto bar = [&](float ms) {
    // At a period of 20 ms, 25 ms is 1.25 periods or about 233 units, while 100 ms would be 933
    // and is held at 560.
    const float length = ms / period * period_width;
    return length < w ? length : w;
  };

  // Background, bars and ticks share one depth, so they are added from back to front.
  add_rect(mx - 3.0f, my - 3.0f, mx + w + 3.0f, my + 13.0f, 0xe0001020u, graph_z);
  add_rect(mx, my, mx + bar(s.frame_ms[2]), my + 5.0f, 0xffffff80u, graph_z);        // GPU
  add_rect(mx, my + 5.0f, mx + bar(s.frame_ms[1]), my + 10.0f, 0xff8080ffu, graph_z);  // CPU
  // Ticks hang from the graph's top edge: a full one at each period's
  // start, half at its middle, short ones at its quarters, and a last full
  // one at the right end.
  auto tick = [&](float x, float height) { add_rect(x, my, x + tick_width, my + height, 0xffffffffu, graph_z); };
  for (int i = 0; i < graph_periods; ++i) {
    const float start = mx + static_cast<float>(i) * period_width;
    tick(start, 10.0f);
    tick(start + period_width * 0.25f, 2.5f);
    tick(start + period_width * 0.5f, 5.0f);
    tick(start + period_width * 0.75f, 2.5f);
  }
  tick(mx + w, 10.0f);
}

void ngl_stats_overlay(nglFont* font) {
  const int32_t mode = ngl_stats_text_mode();
  const bool graph = ngl_stats_graph();
  // Leaves before any scene is touched when both displays are off.
  if (mode == 0 && !graph) return;
  nglScene* root = nglGetRootScene();
  if (root == nullptr) return;
  // The present finds the root current; only a frame left with a scene
  // open needs the switch.
  nglScene* was = nglGetCurrentScene();
  if (was != root) nglSetCurrentScene(root);
  // The figures are those of the frame before, since the current one is still being put together.
  if (mode != 0) ngl_stats_add_fps_text(font, mode, ngl_previous_statistics());
  if (graph) ngl_stats_add_frame_graph(ngl_previous_statistics());
  if (was != root) nglSetCurrentScene(was);
}

void nglStatsOverlay() { ngl_stats_overlay(system_font()); }
