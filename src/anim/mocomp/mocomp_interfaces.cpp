/*
 * Defines the hero's answer table, constant-initialised so that start-up code can already call it.
 */
#include "anim/mocomp/mocomp_controllers.h"

constinit service_table<mocomp_controller_services> mocomp_controllers{
    answering_nothing<mocomp_controller_services>()};
