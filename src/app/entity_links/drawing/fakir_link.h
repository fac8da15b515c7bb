#pragma once
// A fakir's view tests: the renderer's frustum, culling and fade answers, the
// hero's focus on a member and the game camera's position.

void install_fakir_view_services();
