#pragma once
// The traffic layer's frame steps, its session end and the hero placement
// override.
//
// The traffic frame itself is traffic_frame_advance (pool/traffic_pool.h);
// spawning, density and placement are spawn/, the render passes render/.

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

// Created by the traffic layer (as the identity); while it exists the world
// frame pins the hero to it. Null otherwise.
extern matrix4x4* hero_placement_override;

void traffic_density_update();

// The road graph's and the traffic's ends of a session: the road graph's
// releases the traffic lanes, then the road network; the traffic's shuts
// the traffic pool down.
void road_graph_end_session();
void traffic_end_session();

// The frame render's traffic steps: the light vehicle pass, then the
// headlights.
void traffic_render_update(const vector3d& camera_position);
void traffic_draw();
