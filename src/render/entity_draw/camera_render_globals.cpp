/*
 * Holds the one view and projection pair, identity until written and shared by reference; the
 * reset also restores the camera matrix kept in g_world_view.
 */
#include "render/entity_draw/camera_render_globals.h"
#include "render/city/view/world_view.h"

namespace {
camera_view_matrices make_identity() {
  camera_view_matrices g;
  g.view.set_identity();
  g.projection.set_identity();
  return g;
}
camera_view_matrices matrices = make_identity();
}  // namespace

camera_view_matrices& camera_view() { return matrices; }

void camera_globals_reset() {
  matrices = make_identity();
  g_world_view.camera.set_identity();
}
