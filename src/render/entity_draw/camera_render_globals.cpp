#include "render/entity_draw/camera_render_globals.h"

namespace {
camera_render_globals make_identity() {
  camera_render_globals g;
  g.world.set_identity();
  g.view.set_identity();
  g.projection.set_identity();
  return g;
}
camera_render_globals globals = make_identity();
}  // namespace

camera_render_globals& camera_globals() { return globals; }
void camera_globals_reset() { globals = make_identity(); }
