#include "anim/mocomp/mocomp_interfaces.h"

constinit service_table<mocomp_interface_services> mocomp_interfaces{
    answering_nothing<mocomp_interface_services>()};
