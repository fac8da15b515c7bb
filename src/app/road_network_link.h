#pragma once
// Hands the traffic lanes the world's regions (by their index in the world's
// region table). The game installs it when it is constructed and takes it
// back when it is destroyed. Also the run summary's line on what the
// sessions built of the road network.

#include <cstddef>

void install_road_region_services();
void remove_road_region_services();

// "road network built N times: S segments, D nodes, L lanes, K lane
// successors" (the last build's figures); the length written.
int road_network_report_line(char* out, size_t size);
// "traffic pool ran F frames: S records set up, at most N at once, M moving
// at the end, C lane changes, D m driven" (since the process started); the
// length written.
int traffic_report_line(char* out, size_t size);
