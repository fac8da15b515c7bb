#include "anim/als/computed/als_computed_sources.h"

constinit service_table<als_player_source_services> als_player_source{
    answering_nothing<als_player_source_services>()};
constinit service_table<als_ai_source_services> als_ai_source{answering_nothing<als_ai_source_services>()};
// Nothing in the game keeps what these answer: their defaults are its answer.
const service_default_declared als_ai_source_vehicle_variant_name_declared{
    als_ai_source, "vehicle_variant_name", "vehicles keep no variant-name record"};
constinit service_table<als_game_source_services> als_game_source{answering_nothing<als_game_source_services>()};
