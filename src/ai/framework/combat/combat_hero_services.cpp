#include "ai/framework/combat/combat_hero_services.h"

constinit service_table<combat_hero_services> combat_hero{answering_nothing<combat_hero_services>()};
