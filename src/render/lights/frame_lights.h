#pragma once
// The frame's dynamic point lights as the material shaders read them: a
// table of at most 255 lights rebuilt once per frame, a spatial grid per
// light group, and the nearest lights chosen for each drawn instance.
//
// The game's render step installs both callbacks on the frame's scene: the
// rebuild in slot 0 (before the scene is drawn), the release in slot 4
// (after it).

// Resets and refills the light table and gives every light group a new grid.
void frame_light_rebuild(void* data);
// Destroys every light group's grid.
void light_grids_release(void* data);
