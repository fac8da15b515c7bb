/*
 * Defines the HUD's service table with its default answers, set by constant initialisation and so
 * ready before dynamic initialisers run.
 */
#include "ui/hud/hud_links.h"

constinit service_table<hud_game_services> hud_game_links{answering_nothing<hud_game_services>()};
