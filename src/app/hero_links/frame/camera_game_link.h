#pragma once
// Hands the cameras what they ask of the game and its world
// (hero/cameras/camera_game_services.h): the fields the camera switch reads
// and writes, the hero teleport and the hero's resets. The app installs it
// at start-up and resets the whole table at shut-down.

void install_camera_game_services();
void remove_camera_game_services();
