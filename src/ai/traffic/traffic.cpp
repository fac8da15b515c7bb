/*
 * Session and frame entry points that forward to the traffic pool, the lanes, the road network and
 * the render passes; the only state kept here is the hero placement pointer.
 */
#include "ai/traffic/traffic.h"

#include "ai/traffic/pool/traffic_pool.h"
#include "ai/traffic/traffic_render.h"
#include "ai/traffic/road/road_network.h"
#include "ai/traffic/road/traffic_lanes.h"

#include "core/base/stub_log.h"
#include "render/ngl/frame/ngl_record.h"

matrix4x4* hero_placement_override = nullptr;

void traffic_density_update() { frame_trace("traffic_density_update"); }
void road_graph_end_session() {
  stub_call("road_graph_end_session");
  // The lanes go before the network whose segments hold their lists.
  release_traffic_lanes();
  unload_road_network();
}
void traffic_end_session() {
  stub_call("traffic_end_session");
  traffic_shutdown();
}

// The camera position is not used: the pass culls against the current scene's frustum.
void traffic_render_update(const vector3d&) {
  ngl_record_call("traffic_render_update");
  traffic_render_frame();
}
void traffic_draw() {
  ngl_record_call("traffic_draw");
  render_vehicle_headlights();
}
