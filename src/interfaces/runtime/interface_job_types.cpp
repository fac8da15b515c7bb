/*
 * Defines three job types, each tying the name a job goes by to the callback that does its work.
 */
#include "interfaces/runtime/interface_job_types.h"

#include "interfaces/damage/damage_frame.h"
#include "interfaces/physical/physical_interface_frame.h"

job_type standing_job_type{"standing_jqCallback", standing_jqCallback};
job_type damage_interface_job_type{"damage_interface_jqCallback", damage_interface_jqCallback};
job_type physical_interface_job_type{"physical_interface_jqCallback", physical_interface_jqCallback};
