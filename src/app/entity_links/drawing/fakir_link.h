#pragma once
// A fakir's view tests: the renderer's frustum, culling and fade answers and
// the hero's focus on a member, set into the table the game installs once
// its world exists.

struct entity_world_services;
void fakir_view_answers(entity_world_services& s);
