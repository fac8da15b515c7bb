#pragma once
// The field-of-view step the camera switch runs on the current camera each
// frame: it eases the camera's field-of-view scale towards the wanted value
// and shows both numbers in the debug text.

class camera;

// The wanted field-of-view scale (1 = the base field of view) and the time
// each blend towards it takes, seconds.
extern float camera_fov_target;
extern float camera_fov_blend_time;

// Within 0.001 of the wanted value the scale snaps to it; otherwise a blend
// (slow at both ends) starts from the scale to the wanted value when the last
// one has ended, or goes on. dt is the raw frame time.
void camera_fov_debug_step(camera* current, float dt);

// The script and hero-camera setters of the field of view: the scale now,
// and the wanted value with it (no blend); or the wanted value, with a blend
// from the scale to it over the time (slow at both ends).
void camera_set_fov_scale(camera* c, float scale);
void camera_blend_fov_scale(camera* c, float target, float duration);
