#pragma once
// The frame's end: nglPresent sorts every list of the scene tree, sends the
// tree depth-first (a scene's children before its own lists), copies the
// off-screen back buffer to the device, presents, takes the frame's
// statistics and opens the next frame.

#include <cstdint>

struct nglScene;
class nglRenderNode;

void nglPresent();
void nglRenderSort(nglScene* scene);
void nglListSend();
// Opens a new frame: arena reset, default light context, root "NGL Root".
void ngliListInit();
// Presentation mode 0-6; answers the previous request.
int nglSetPresentInterval(int mode);
// Binds a scene's targets.
struct nglTexture;
void ngliSetRenderTarget(nglTexture* colour, nglTexture* depth, uint32_t level, uint32_t face);
// Draws one node list under a performance-marker name.
void ngliRenderList(nglRenderNode* head, const char* name);

// The list cursor shared with nodes that draw the nodes after them.
void nglListCursorBegin(nglRenderNode* head);
void nglListCursorNext();
nglRenderNode* nglListCursor();
nglRenderNode* nglListCursorPrevious();

// The drawing window (debugging): nodes numbered below first are skipped,
// drawing stops after last; defaults 0 and 100000.
void nglSetDrawWindow(int32_t first, int32_t last);
int32_t ngl_node_number();

// The frame's 24 statistics words and the previous frame's copy.
struct ngl_frame_statistics {
  uint32_t arena_bytes;
  uint32_t dynamic_bytes;
  uint32_t dynamic_bytes_peak;
  float fps;
  float accumulated_ms;
  float accumulated_seconds;
  float frame_ms[3];
  float build_ms;
  float submit_ms;
  uint32_t polygons;
  uint32_t nodes;
  uint32_t spare[11];
};
static_assert(sizeof(ngl_frame_statistics) == 24 * 4, "24 words");
const ngl_frame_statistics& ngl_statistics();
const ngl_frame_statistics& ngl_previous_statistics();
void ngl_add_polygons(uint32_t count);
// Requests a screenshot at the end of the next send.
void ngl_request_screenshot();
