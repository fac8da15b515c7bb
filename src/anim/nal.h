#pragma once
// Start of the animation library, once at process start-up in every mode:
// the package loader's handlers of skeletons, animations and scene
// animations.
void nal_init();
