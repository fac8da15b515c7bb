#pragma once
// A fakir's view tests: the renderer's frustum, culling and fade answers and
// the hero's focus on a member; the removal puts the whole table back.

void install_fakir_view_services();
void remove_fakir_view_services();
