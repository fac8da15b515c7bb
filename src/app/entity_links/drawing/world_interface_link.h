#pragma once
// Hands the world frame's interface step (render/city/world_render_update.h)
// the managers it updates: their members of the renderer's game services,
// which the app's world hooks install at start-up and reset at shut-down.
//
// The beams and the thrown weapons stay at their declared defaults: the
// world frame advances the beam list itself (step 12), and the grenades a
// thrown weapon launches fly in the grenade step. TODO(world): the entity
// effect and vehicle interface managers' frame updates run in this step,
// but what either manager keeps and advances is not known, so both stay at
// their declared defaults.

struct render_game_services;
void world_interface_answers(render_game_services& s);
