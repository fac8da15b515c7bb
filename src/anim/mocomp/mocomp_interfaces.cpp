#include "anim/mocomp/mocomp_interfaces.h"
#include "anim/mocomp/mocomp_controllers.h"

constinit service_table<mocomp_interface_services> mocomp_interfaces{
    answering_nothing<mocomp_interface_services>()};
constinit service_table<mocomp_controller_services> mocomp_controllers{
    answering_nothing<mocomp_controller_services>()};
