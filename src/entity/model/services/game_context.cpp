#include "entity/model/services/game_context.h"

#include "entity/model/entity.h"

constinit service_table<game_context_services> game_context{answering_nothing<game_context_services>()};

// Only entities are ever made the hero, so the downcast is safe.
entity* game_hero_entity() { return static_cast<entity*>(game_context().hero()); }
