#include "ai/traffic/traffic.h"

#include "core/base/stub_log.h"

matrix4x4* hero_placement_override = nullptr;

void traffic_density_update() { frame_trace("traffic_density_update"); }
void vehicle_lod_update(float dt) { frame_trace("vehicle_lod_update", dt); }
void road_graph_end_session() { stub_call("road_graph_end_session"); }
void traffic_end_session() { stub_call("traffic_end_session"); }
