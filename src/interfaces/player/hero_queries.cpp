/*
 * Holds the hero's answer table, constant-initialised with do-nothing defaults.
 */
#include "interfaces/player/hero_queries.h"

constinit service_table<hero_query_services> hero_queries{answering_nothing<hero_query_services>()};
