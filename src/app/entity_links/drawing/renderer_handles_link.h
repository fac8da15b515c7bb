#pragma once
// The renderer's handles that the resource lookups hand out: the default
// texture answered for a missing "TEX" resource. Lent once the renderer has
// set up (its built-in resources are loaded), taken back before it goes.

void install_renderer_handles();
void remove_renderer_handles();
