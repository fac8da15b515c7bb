#pragma once
// Hands the traffic lanes the world's regions (by their index in the world's
// region table). The game installs it when it is constructed and takes it
// back when it is destroyed.

void install_road_region_services();
void remove_road_region_services();
