#pragma once
// What a recorded scene asks of the game as it takes its members and gives
// them back: the world's free camera as the scene camera, the game camera
// placed where the scene ends, and the AI of the actors it moves held off
// meanwhile. Also whether the game's current camera is the animated one, for
// the animation logic of the actors a scene or a script animates.

// Each set in the table of the area that answers it, which that table's one
// installer fills: the game's (lights, cameras, world list, scene byte), the
// entity interfaces' (the standing parent) and the AI's.
struct als_game_source_services;
struct als_owner_services;
struct als_ai_source_services;
void scene_anim_game_answers(als_game_source_services& h);
void scene_anim_owner_answers(als_owner_services& o);
void scene_anim_ai_answers(als_ai_source_services& s);
