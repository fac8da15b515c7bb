/*
 * Starts the table with empty answers, so check_line reports no hit.
 */
#include "anim/mocomp/combat/combat_line_check.h"

constinit service_table<combat_collision_services> combat_collision{answering_nothing<combat_collision_services>()};
