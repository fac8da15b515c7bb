#pragma once
// What entity drawing reads of the game (render_game, render/
// render_game_services.h), filled into the app's install of it: the lighting environments, the zoom map and the
// sense view's glow of the UI, the mission manager's time of day, what the
// hero's player interface says of his target, highlight range and suit, the
// game's cameras, the districts' boxes, and the paint of traffic vehicles and
// vehicles (their models' tints), and the entity interfaces' drawing fields
// (variant, card and morph, answered by their links). The regions' light sets and data blocks
// stay at their declared defaults: a district record carries neither.

struct render_game_services;
void entity_draw_answers(render_game_services& s);
