#pragma once
// Hands the cameras what they ask of the game and its world
// (hero/cameras/camera_game_services.h): the fields the camera switch reads
// and writes, the hero teleport and the hero's resets. The game installs it
// when it is constructed and resets the table when it is destroyed.

void install_camera_game_services();
