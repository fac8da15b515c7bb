#pragma once
// The frame's end: nglPresent sorts every list of the scene tree, sends the
// tree depth-first (a scene's children before its own lists), copies the
// off-screen back buffer to the device, presents, takes the frame's
// statistics and opens the next frame.

#include <cstdint>

struct nglScene;
class nglRenderNode;
struct nglTexture;

void nglPresent();
// Sorts every list of a scene tree, children first. The temporary arrays
// come from the frame arena and go back to it at once; a list the arena
// cannot hold keeps its order.
void nglRenderSort(nglScene* scene);
void nglListSend();
// Opens a new frame: timer snapshot, light contexts, arena reset, default
// light context, the display settings of the last frame, root "NGL Root".
void ngliListInit();
// The renderer timer's tick count taken when the frame opened.
uint32_t ngl_frame_timer_ticks();
// Records presentation mode 0-6 (table below); a request equal to the last
// one returns at once. Answers the previous applied mode. The mode is kept
// only: the device takes its interval at creation and reset.
int nglSetPresentInterval(int mode);
// The last request (-1 before any) and the Direct3D interval of the
// applied mode (mode 1 before any request).
int ngl_present_mode_requested();
uint32_t ngl_present_interval();
// Binds a scene's targets: the colour texture's level (or cube face) as
// render target 0 and the depth texture's surface (else the colour
// texture's companion depth) as the depth-stencil surface.
void ngliSetRenderTarget(nglTexture* colour, nglTexture* depth, uint32_t level, uint32_t face);
// Draws one node list under a performance-marker name.
void ngliRenderList(nglRenderNode* head, const char* name);

// The list cursor shared with nodes that draw the nodes after them: such a
// node moves the cursor with nglListCursorNext and leaves it on the last
// node it drew; the list's loop then steps past it.
void nglListCursorBegin(nglRenderNode* head);
void nglListCursorNext();
nglRenderNode* nglListCursor();
nglRenderNode* nglListCursorPrevious();

// The drawing window (debugging): nodes numbered below first are skipped,
// drawing stops after last; defaults 0 and 100000. Like the other display
// settings it is requested at any time and takes effect at the next frame's
// start.
void nglSetDrawWindow(int32_t first, int32_t last);
// The statistics display (ngl_stats.h draws it), requested and taken over
// like the drawing window: the FPS text mode (0 off, 1 the detailed block,
// any other value the two-line form) and the frame-time graph. The getters
// answer the frame's active settings.
void nglSetStatsTextMode(int32_t mode);
void nglSetStatsGraph(bool on);
int32_t ngl_stats_text_mode();
bool ngl_stats_graph();
// Nodes visited by list drawing in this frame (0 at the send's start).
int32_t ngl_node_number();

// The frame's 24 statistics words and the previous frame's copy.
struct ngl_frame_statistics {
  uint32_t arena_bytes;
  uint32_t dynamic_bytes;
  uint32_t dynamic_bytes_peak;
  float fps;
  float accumulated_ms;
  float accumulated_seconds;
  float frame_ms[3];  // the frame time, shown as frame, CPU and GPU time
  float build_ms;     // frame start to the start of the send
  float submit_ms;    // send start to the end of the frame's EndScene
  uint32_t polygons;
  uint32_t nodes;
  uint32_t spare[11];
};
static_assert(sizeof(ngl_frame_statistics) == 24 * 4, "24 words");
const ngl_frame_statistics& ngl_statistics();
const ngl_frame_statistics& ngl_previous_statistics();
void ngl_add_polygons(uint32_t count);
// Requests a screenshot, taken at the end of the next frame's send.
void ngl_request_screenshot();
