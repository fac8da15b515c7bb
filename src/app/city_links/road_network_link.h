#pragma once
// Hands the traffic lanes the world's regions (by their index in the world's
// region table), the road queries the current camera and the intersection
// signals the world clock and the regions' lights (road_world_answers: the
// AI world link installs them with the rest of ai_world), and the traffic
// and the car module the vehicles' answers (ai_world). Also the run
// summary's line on what the sessions built of the road network.

#include <cstddef>

struct ai_world_services;

void road_world_answers(ai_world_services& regions);
// The vehicles' answers, filled in beside the regions' by the AI world link.
void road_vehicle_answers(ai_world_services& vehicles);

// "road network built N times: S segments, D nodes, L lanes, K lane
// successors; vehicle depot: M models, G groups" (the last build's and the
// last session's depot's figures); the length written.
int road_network_report_line(char* out, size_t size);
// "traffic pool ran F frames: S records set up, at most N at once, M moving
// at the end, C lane changes, D m driven (L m in the last minute); spawned
// ..., P promoted, ..., E light entities pooled; N engine sounds played,
// full vehicles drove V m" (since the process started; E the most the
// light pool held at once, N the engine loops the sound engine started, V
// what vehicles with their physics on moved); the length written.
int traffic_report_line(char* out, size_t size);
