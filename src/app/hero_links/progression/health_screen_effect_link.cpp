/*
 * Answers the hero's running time from the game's play time, or 0 while no game exists.
 */
#include "app/hero_links/progression/health_screen_effect_link.h"

#include "app/game/game.h"
#include "hero/progression/health_screen_effect.h"

namespace {

float game_running_time() { return g_game != nullptr ? g_game->play_time : 0.0f; }

}  // namespace

void health_screen_effect_answers(hero_world_services& s) { s.running_time = &game_running_time; }
