#include "render/city/view/world_view.h"

#include "render/ngl/frame/ngl_view.h"

// Until the first camera update: an identity camera looking down +z, the
// narrow-screen aspect, no frustum (it contains everything) and the near
// entity reach; the view set-up fills in the rest.
world_view g_world_view = [] {
  world_view v{};
  v.camera.set_identity();
  v.projection_to_screen.set_identity();
  v.view.set_identity();
  v.world_to_screen.set_identity();
  v.override_view.set_identity();
  v.aspect = 0.75f;
  v.entity_reach = 250.0f;
  v.distance_fade_enabled = true;
  v.pyramid_count = 0;
  v.frustum.count = 0;
  return v;
}();

nglScene* world_scene_get() {
  nglScene* scene = g_world_view.culling_scene;
  if (scene != nullptr) nglSceneUpdateMatricesIfDirty(scene);
  return scene;
}
