#pragma once
// Hands district streaming what it asks of the game and its world
// (world/streaming/district_streaming.h) and puts the streaming-suspended
// set into the entity model's world services. The game installs both when it
// is constructed and takes them back when it is destroyed.

void install_district_streaming_services();
void remove_district_streaming_services();
